// The main window's result windows, their Setup dialogs, pictures and Copy to Clipboard.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include <QMdiSubWindow>
#include <QPainter>

#include "editor/dialogs.h"
#include "editor/graph_window.h"
#include "editor/qt_canvas.h"
#include "model/text.h"
#include "session/session.h"
#include "views/result_windows.h"
#include "views/table_window.h"
#include "views/timeline_window.h"

namespace fv {

// ---- Result windows, Setup and Copy to Clipboard

void TOstrMain::CreateResultWindows() {
    // Draw must exist before this runs, since its callbacks are set below. The graph and the
    // result windows reach each other only through these functions, which look up Draw and Results
    // at the time of the call.
    Results =
        std::make_unique<tResultWindows>(*Document, *Control, *Messages, Session->Appearance());
    Results->ShowModal = [this](QDialog &dialog) { return ShowModal(dialog); };
    Results->DialogParent = this;
    Results->RepaintGraph = [this] { Draw->update(); };
    // The inner ShowHelp is the main window's own handler, tested at each call: it may be set
    // later, and without one a help request does nothing.
    Results->ShowHelp = [this](int context) {
        if (ShowHelp)
            ShowHelp(context);
    };
    Results->Table->EditBlock = [this](tBlock &block) { RunEditNodeDialog(*Signals, this, block); };
    Draw->ShowStatistics = [this](tElement &e) { Results->ShowStatistics(e); };
    Draw->ShowPartsOnHand = [this](tElement &e) { Results->ShowPartsOnHand(e); };
    Draw->ShowResourceUse = [this](tElement &e) { Results->ShowResourceUse(e); };
    Draw->CriticalPath = [this] { return Results->CriticalPath(); };
}

void TOstrMain::CriticalPathClick() {
    Results->CriticalPathSetup();
}

bool TOstrMain::GraphPicture(tPictureSpec &picture) {
    return DocumentPicture(*Document, picture);
}

// Describes a picture of the given document, which need not be the open one: CopyClick passes a
// model holding just the copied elements. An empty document returns false and leaves picture as it
// was.
bool TOstrMain::DocumentPicture(tScreen &doc, tPictureSpec &picture) {
    if (doc.Count() == 0)
        return false;
    const tWorldRect e = Extents(doc);
    // With bounds from 10 to 110 across, Extent is 100 wide and Suggested is 10 * (10 + 110) =
    // 1200 wide.
    picture.Extent = QSize(e.Right - e.Left, e.Bottom - e.Top);
    // The sum of the bounds, as the picture size has always been given.
    picture.Suggested = QSize(10 * (e.Left + e.Right), 10 * (e.Top + e.Bottom));
    // Painting happens when Paint is called, not here. It holds doc by reference, so doc must
    // outlive every use of the picture; the bounds are copied.
    picture.Paint = [this, e, &doc](QPainter &painter) {
        // Run display and critical path belong to the open model, so a picture of any other
        // document is drawn without them.
        const bool model = &doc == Document.get();
        // A view of its own: the window keeps its zoom and scroll position.
        tViewState view = Session->View();
        view.Zoom = 1.0f;
        view.ScrollX = static_cast<float>(e.Left);
        view.ScrollY = static_cast<float>(e.Top);
        view.DrawingToMetafile = true;
        tQtCanvas canvas(painter);
        canvas.SetFont(CanvasFontOf(doc.GraphFont));
        tDrawContext ctx(view, Session->Appearance(), Session->TextCache());
        ctx.RunDisplay = model && Control->RunDisplay();
        ctx.Clock = Control->Ctx.Clock;
        if (model)
            ctx.CriticalPath = Results->CriticalPath();
        tRecordingSink failures;
        DrawDocument(doc, canvas, ctx, failures);
        canvas.RestoreAll();
    };
    return true;
}

// Takes either a window name from the table or "view:block name", and returns the widget shown, or
// null when nothing matches.
QWidget *TOstrMain::ShowForPicture(const std::string &what) {
    const std::pair<const char *, tWindowKind> windows[] = {{"graph", wkGraph},
                                                            {"table", wkTable},
                                                            {"timeline", wkTimeLine},
                                                            {"summary", wkSummary},
                                                            {"resource-use", wkResourceUse},
                                                            {"charts", wkCharts},
                                                            {"critical-path", wkGraph}};
    for (const auto &[name, kind] : windows)
        if (what == name) {
            // The critical path has no window of its own: it is the Graph window with the path
            // switched on, and the option stays on afterwards.
            if (what == "critical-path")
                Results->Options.Path.Show = true;
            SelectWindow(kind);
            QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
            // The fixed size must follow SelectWindow, which restores the frame and may move a
            // very small one to its first-start place.
            frame->setGeometry(0, 0, kind == wkGraph ? 760 : 620, kind == wkGraph ? 480 : 400);
            frame->raise();
            return frame;
        }
    const std::size_t colon = what.find(':');
    if (colon == std::string::npos)
        return nullptr;
    // Splits at the first colon, so a block name may hold colons itself: "a:b:c" gives view "a"
    // and name "b:c".
    const std::string view = what.substr(0, colon);
    const std::string name = what.substr(colon + 1);
    tBlock *block = nullptr;
    // The search stops at the first block whose name matches; later ones of the same name are not
    // reached.
    for (int i = 0; i < Document->Count() && !block; ++i)
        if (auto *b = dynamic_cast<tBlock *>(Document->At(i)); b && SameText(b->Name, name))
            block = b;
    if (!block)
        return nullptr;
    QDialog *dialog = Results->NewDialog(view, *block);
    if (!dialog)
        return nullptr;
    // The dialog deletes itself when closed, so the returned pointer is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void TOstrMain::CopyToClipboardClick() {
    switch (ActiveWindowKind) {
    case wkGraph:
        CopyPicture([this](tPictureSpec &p) { return GraphPicture(p); });
        break;
    case wkTimeLine:
        CopyPicture([this](tPictureSpec &p) { return Script->Picture(p); });
        break;
    default:
        // The other windows, the charts among them, leave it to Results to choose what is copied.
        Results->Copy(ActiveWindowKind);
        break;
    }
}

} // namespace fv
