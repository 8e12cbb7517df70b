/*
 * Carries out the edit commands of the main window through the session. Copied elements travel as
 * a byte block under ElementsMimeType, which ClipboardElements reads back for a paste. Commands
 * that change the model end the graph's current interaction before the session call, and return
 * early when there is nothing to work on or, for cut and paste, when editing is not possible.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <span>

#include "app/main_window.h"
#include "editor/graph_window.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "session/clipboard.h"
#include "session/session.h"
#include "views/result_output.h"

namespace fv {

namespace {

std::vector<std::uint8_t> ClipboardElements() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(ElementsMimeType))
        return {};
    const QByteArray bytes = data->data(ElementsMimeType);
    const auto *first = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    // Copies the range while bytes still owns the memory; an empty block gives an empty vector,
    // which PasteClick takes as nothing to paste.
    return std::vector<std::uint8_t>(first, first + bytes.size());
}

} // namespace

bool TOstrMain::ClipboardHasElements() const {
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(ElementsMimeType);
}

void TOstrMain::UndoClick() {
    Draw->CancelInteraction();
    Session->Undo();
}

void TOstrMain::RedoClick() {
    Draw->CancelInteraction();
    Session->Redo();
}

void TOstrMain::CopyClick() {
    if (ActiveWindowKind != wkGraph) {
        CopyToClipboardClick();
        return;
    }
    const std::vector<int> selection = Draw->Selection();
    if (selection.empty())
        return;
    const std::vector<std::uint8_t> bytes = CopyElements(Doc(), selection);
    // Beside the records, the picture of what was copied, as Copy to Clipboard gives it.
    tScreen copied;
    tRecordingSink quiet;
    // Loads the records into a separate model, so the picture shows the copied elements alone and
    // the document stays untouched.
    LoadModelFromBytes(copied, bytes, Doc().FileName, quiet);
    tPictureSpec picture;
    QMimeData *mime = DocumentPicture(copied, picture) ? PictureMimeData(picture) : new QMimeData;
    mime->setData(ElementsMimeType, QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
    PutOnClipboard(mime);
}

void TOstrMain::CutClick() {
    if (ActiveWindowKind != wkGraph || !Session->CanEdit())
        return;
    const std::vector<int> selection = Draw->Selection();
    if (selection.empty())
        return;
    // Copying must come before the deletion, while the elements are still in the document.
    CopyClick();
    Draw->CancelInteraction();
    Session->DeleteElements(selection, "Cut");
}

void TOstrMain::PasteClick() {
    const std::vector<std::uint8_t> bytes = ClipboardElements();
    if (bytes.empty() || !Session->CanEdit())
        return;
    Draw->CancelInteraction();
    const std::vector<int> pasted = Session->Paste(bytes, Draw->PointerWorld());
    if (pasted.empty())
        return;
    // A paste can start from any window; the Graph window comes forward only when something was
    // pasted.
    SelectWindow(wkGraph);
    Draw->SelectPasted(pasted);
}

void TOstrMain::DeleteClick() {
    if (ActiveWindowKind != wkGraph)
        return;
    const std::vector<int> selection = Draw->Selection();
    if (selection.empty())
        return;
    Draw->CancelInteraction();
    Session->DeleteElements(selection);
}

void TOstrMain::SelectAllClick() {
    SelectWindow(wkGraph);
    Draw->SelectAll();
}

} // namespace fv
