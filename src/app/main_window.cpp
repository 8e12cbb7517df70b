/*
 * Builds the main window and joins the model's session to the child windows that show it. The
 * constructor first makes the message sink, document, run environment, session and signals, then
 * the child windows, menus, speed bar and status bar, since the later parts refer to the earlier
 * ones. Menu items and speed buttons call the same command methods and are kept by name in one
 * table. Changes come back through the session's signals and the run's hooks, which refresh
 * windows and command states. StartUp runs after construction, once the session's directories are
 * set, to read the settings and place the windows. The destructor removes the child windows before
 * the document goes.
 */
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include "app/about_boxes.h"
#include "app/experiment_dialog.h"
#include "app/gui_run.h"
#include "app/message_boxes.h"
#include "app/window_layout.h"
#include "editor/dialog_support.h"
#include "editor/graph_window.h"
#include "editor/mnemonics.h"
#include "editor/session_signals.h"
#include "views/charts_window.h"
#include "views/resource_windows.h"
#include "views/result_windows.h"
#include "views/summary_window.h"
#include "views/table_window.h"
#include "views/timeline_window.h"

// The resource of icons.qrc; its registration must be named outside any namespace.
static bool RegisterIcons() {
    Q_INIT_RESOURCE(icons);
    return true;
}

namespace fv {

namespace {

constexpr const char *ModelFilter = "Flowvantage Model (*.FVG *.fvg)";

// Red is in the lowest byte and blue in the third, the reverse of Qt's own order; the top byte is
// ignored. For example 0x00FF8040 gives red 64, green 128 and blue 255.
QColor ColourOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// A child window keeps existing when closed: it goes to its minimised state, as the frame's
// children always did, and the Window menu brings it back.
class tChildFrame : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;

protected:
    void closeEvent(QCloseEvent *event) override {
        // The event is ignored and the base class is not called, so the frame is neither hidden
        // nor deleted and the pointers in Frames stay good.
        event->ignore();
        showMinimized();
    }
};

// The speed bar's and the windows' pictures: one icon file each in the program's resources
// (src/app/icons), in this order.
enum tGlyph {
    // The values count up from 0 and serve as indexes into the file names in GlyphIcon, so glCopy,
    // 7, finds "copy". A glyph added or moved here needs the same change there.
    glNew,
    glOpen,
    glSave,
    glSaveAs,
    glZoomIn,
    glZoomOut,
    glFit,
    glCopy,
    glGeeWiz,
    glSummary,
    glChart,
    glTable,
    glFont,
    glColours,
    glGrid,
    glHidePictures,
    glResource,
    glControl,
    glLock,
    glAnimate,
    glPlay,
    glContinue,
    glClearStats,
    glStop,
    glUndo,
    glRedo
};

// Gives the icon of a glyph; glGeeWiz, for example, becomes ":/icons/program.svg". The static
// variable registers the resources once, at the first call and so before the first icon is looked
// up.
QIcon GlyphIcon(int glyph) {
    // The icons are compiled into this library, which the program links statically.
    static const bool registered = RegisterIcons();
    (void)registered;
    static constexpr const char *Files[] = {
        "new",      "open",          "save",     "save_as", "zoom_in", "zoom_out", "fit",
        "copy",     "program",       "summary",  "chart",   "table",   "font",     "colours",
        "grid",     "hide_pictures", "resource", "control", "lock",    "animate",  "play",
        "continue", "clear_stats",   "stop",     "undo",    "redo"};
    // A number outside the table gives an empty icon instead of a read past its end.
    if (glyph < 0 || glyph >= static_cast<int>(std::size(Files)))
        return QIcon();
    return QIcon(QString(":/icons/") + Files[glyph] + ".svg");
}

// The hint as the speed bar shows it: the part before "|" as the tool tip, the part after it in the
// hint bar; a hint without "|" serves as both.
void SetSplitHint(QAction *action, const QString &hint) {
    // For "Open|Open existing project" the bar is at 4: the tool tip gets the 4 characters before
    // it, and the hint bar gets the text from character 5 on.
    const qsizetype bar = hint.indexOf('|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

} // namespace

// ---- Gauge

tPieGauge::tPieGauge(QWidget *parent) : QWidget(parent) {
    setObjectName("SimProgress");
    setStatusTip("Simulation progress gauge");
    setFixedSize(20, 20);
}

void tPieGauge::SetMax(int max) {
    MaxValue = max;
    update();
}

void tPieGauge::SetPosition(int position) {
    // An unchanged position costs no repaint, which matters when a run reports its progress often.
    if (position == PositionValue)
        return;
    PositionValue = position;
    update();
}

void tPieGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The scheme pointer is null until the main window sets it; until then the gauge paints with
    // the built-in colours.
    const tAppearanceItem gauges = Scheme ? (*Scheme)[apGauges] : BuiltInAppearance()[apGauges];
    // The inset keeps the outline, one unit wide, inside the widget: a gauge of 20 by 20 gets a
    // circle of 17 by 17.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(ColourOf(ColourOfIndex(gauges.BrushColour)));
    p.drawEllipse(r);
    // The test also keeps the division below from a maximum of 0.
    if (MaxValue > 0 && PositionValue > 0) {
        // A position beyond the maximum is drawn as a full circle.
        const double part = std::min(1.0, static_cast<double>(PositionValue) / MaxValue);
        p.setBrush(ColourOf(ColourOfIndex(gauges.PenColour)));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The slice
        // therefore starts at 90 * 16, the top, and its negative span runs clockwise: position 25
        // of 100 gives -1440, a quarter ending at three o'clock.
        p.drawPie(r, 90 * 16, -static_cast<int>(std::lround(part * 360 * 16)));
    }
}

// ---- Creation

// What the windows ask of the program, answered by the main window.
class TOstrMain::tMainRequests : public tProgramRequests {
public:
    explicit tMainRequests(TOstrMain &main) : Main(main) {}
    void UpdateCommands() override { Main.UpdateCommands(); }
    void SetHint(const std::string &text) override { Main.SetHint(QString::fromStdString(text)); }
    bool AutomaticEdit() const override { return Main.AutomaticEdit(); }
    bool HelpAvailable() const override { return true; }
    // The main window's ShowHelp is a function that may be unset; the request then does nothing,
    // although HelpAvailable still answers true.
    void ShowHelp(int context) override {
        if (Main.ShowHelp)
            Main.ShowHelp(context);
    }

private:
    TOstrMain &Main;
};

TOstrMain::TOstrMain(MessageSink *sink, QWidget *parent) : QMainWindow(parent) {
    setObjectName("TOstrMain");
    setWindowTitle("Flowvantage");
    setStatusTip(MainHint);
    setWindowIcon(GlyphIcon(glGeeWiz));
    // Without a sink from the caller the window makes and owns one that shows message boxes. A
    // sink passed in stays the caller's and must outlive the window, because the session and the
    // run environment work with it too.
    if (!sink) {
        OwnSink = std::make_unique<tMessageBoxSink>();
        sink = OwnSink.get();
    }
    Messages = sink;
    Document = std::make_unique<tScreen>();
    Environment = std::make_unique<tGuiRun>(*Document, *Messages);
    Session = std::make_unique<tSession>(*Document, *Messages, *Environment);
    Control = &Session->Control();
    Requests = std::make_unique<tMainRequests>(*this);
    // Session and environment need each other: the session takes the environment in its
    // constructor, so the environment can get its pointer back only now.
    Environment->Session = Session.get();
    Signals = std::make_unique<tSessionSignals>(*Session, *Requests);
    // Only a message box sink is told of the main window; for another kind of sink the cast gives
    // null. The destructor takes the pointer back.
    if (auto *boxes = dynamic_cast<tMessageBoxSink *>(Messages))
        boxes->MainWindow = this;

    ShowModal = [this](QDialog &dialog) { return ShowDialogGuarded(dialog, *Messages); };
    // The caller's font changes only when the user accepts; after a cancel it keeps its value and
    // the answer is false.
    AskFont = [this](QFont &font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    AskOpenFileName = [this] {
        QFileDialog dialog(this, "Open");
        // Read-only list: its context menu and the Delete key remove no file or folder.
        dialog.setOption(QFileDialog::ReadOnly);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The work directory is read each time the dialog opens, since the session's directories
        // are filled in only after this constructor has ended.
        dialog.setDirectory(QString::fromStdString(Session->Directories().Work()));
        dialog.setNameFilter(ModelFilter);
        dialog.setDefaultSuffix("FVG");
        // An empty name tells the caller that the user chose no file.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    AskEventLogName = [this](tEventFormat &format, bool eitherForm) {
        return AskEventLogFile(this, format, eitherForm, RecordedFile);
    };
    AskSaveFileName = [this] {
        QFileDialog dialog(this, "Save As");
        dialog.setOption(QFileDialog::ReadOnly);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(ModelFilter);
        // A name typed without an ending gets this one, so "plant" is saved as "plant.FVG".
        dialog.setDefaultSuffix("FVG");
        const QString current = QString::fromStdString(Doc().FileName);
        // A model that already has a file proposes that name. One still called NoName gets no
        // proposal, and the dialog just opens in the work directory.
        if (current != NoName)
            dialog.selectFile(current);
        else
            dialog.setDirectory(QString::fromStdString(Session->Directories().Work()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    EndProgram = [] { QCoreApplication::exit(1); };

    // The hooks hold only the pointer to this window and look up its members when they are called.
    // That is why they can be set here, before the graph window and the gauge exist, but no run
    // may begin before the constructor has made both.
    tGuiRun::tHooks &hooks = Environment->Hooks;
    hooks.Refresh = [this](const tRunControl &) { ShowRefresh(); };
    hooks.RepaintWindows = [this] { RefreshAll(); };
    hooks.CommandStatesChanged = [this] { UpdateCommands(); };
    hooks.FlashMoves = [this](tRectList &moves) {
        if (Draw)
            Draw->FlashMoves(moves);
    };
    // The dialog opens once the run command has ended and the input flows again.
    hooks.ShowControlParameters = [this] { ControlAfterRun = true; };
    hooks.SetProgressMax = [this](std::int32_t max) { SimProgress->SetMax(max); };
    hooks.SetProgress = [this](std::int32_t position) { SimProgress->SetPosition(position); };
    // EndProgram is looked up at the time of the call, so a function put in its place later is the
    // one that runs, and an empty one is skipped.
    hooks.EndProgram = [this] {
        if (EndProgram)
            EndProgram();
    };

    // The child windows are built on Signals, so this comes after it. It also fills Frames, which
    // the layout on the next line is given.
    CreateWindows();
    Arrangement = new tWindowLayout(*Mdi, Frames);
    CreateMenus();
    CreateSpeedBar();

    HintPanel = new QLabel("Flowvantage", this);
    HintPanel->setObjectName("HintPanel");
    HintPanel->setStatusTip("Hint bar -- Look here for quick tips");
    SimProgress = new tPieGauge(this);
    // The gauge keeps a pointer to the session's scheme and reads it at each paint, so changed
    // colours show at the next repaint without being passed on.
    SimProgress->Scheme = &Session->Appearance();
    statusBar()->addWidget(HintPanel, 1);
    statusBar()->addPermanentWidget(SimProgress);
    statusBar()->setSizeGripEnabled(false);

    ApplyDefaultWindowFonts();
    // Every change of the model, by any window, reaches every window through the session.
    connect(Signals.get(), &tSessionSignals::DocumentChanged, this, [this] { RefreshAll(); });
    connect(Signals.get(), &tSessionSignals::DocumentReplaced, this, [this] { RefreshAll(); });
    connect(Signals.get(), &tSessionSignals::HistoryChanged, this,
            [this] { UpdateEditMenu(false); });
    // Connected after CreateWindows, so that showing the frames one by one there does not run
    // SubWindowActivated.
    connect(Mdi, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow *window) { SubWindowActivated(window); });
    Mdi->setActiveSubWindow(Frames[0]);
    // Creating the windows activated each of them in turn; that was no click.
    Control->KeepNextClick();
    UpdateEditMenu(false);
    UpdateCommands();
    resize(1024, 720);
}

TOstrMain::~TOstrMain() {
    // The child windows go first, while the document they show still exists; their going is no
    // activation.
    disconnect(Mdi, nullptr, this, nullptr);
    // Deleting the central widget deletes the MDI area with its frames and their windows. Left to
    // the base class, they would go only after this class's members, the document and the session
    // among them, had been destroyed.
    delete takeCentralWidget();
    Mdi = nullptr;
    // Cleared because a hook may still test it: FlashMoves draws only while the graph window
    // exists.
    Draw = nullptr;
    Script = nullptr;
    // The sink can live longer than this window, so it must not keep a pointer to it. A pointer
    // that by now names another main window is left alone.
    if (auto *boxes = dynamic_cast<tMessageBoxSink *>(Messages); boxes && boxes->MainWindow == this)
        boxes->MainWindow = nullptr;
}

void TOstrMain::CreateWindows() {
    Mdi = new QMdiArea(this);
    Mdi->setObjectName("MdiArea");
    Mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(Mdi);

    Draw = new tDraw(*Signals);
    Draw->setStatusTip(tDraw::WindowHint);
    Script = new TScript(*Signals);
    // This comes before the list of children, which takes four of its windows out of Results.
    CreateResultWindows();
    // The order is that of tWindowKind, whose values index this list, the sizes and glyphs below,
    // Frames, and the names, captions and hints of the Window menu. A new kind needs an entry at
    // the same place in each of them.
    Children = {Draw,           Results->Table, Script, Results->Summary, Results->ResourceUse,
                Results->Charts};
    const QSize sizes[] = {{560, 380}, {480, 260}, {520, 260}, {420, 260}, {420, 260}, {420, 260}};
    const int glyphs[] = {glFit, glTable, glControl, glSummary, glResource, glChart};
    for (const tWindowKind kind : AllWindowKinds) {
        auto *frame = new tChildFrame;
        frame->setWidget(Children[static_cast<std::size_t>(kind)]);
        frame->setWindowIcon(GlyphIcon(glyphs[kind]));
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        // The MDI area becomes the owner of the frame, and the frame owns the window set in it;
        // Frames and Children hold plain pointers only.
        Mdi->addSubWindow(frame);
        frame->resize(sizes[kind]);
        frame->show();
        Frames[static_cast<std::size_t>(kind)] = frame;
    }
}

// Adds an item to the menu and enters it in Actions under its name, by which shortcuts and enabled
// states find it later. Names must be unique across menus and speed bar, since a second use would
// replace the first entry.
QAction *TOstrMain::MenuItem(QMenu *menu, const QString &name, const QString &caption,
                             const QString &hint, const std::function<void()> &action) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    Actions[name] = a;
    a->setStatusTip(hint);
    // The function is copied into the connection because the parameter is a reference that ends
    // with this call. Setting a check mark from code does not emit triggered, so it does not run
    // the command.
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
}

QAction *TOstrMain::SpeedButton(const QString &name, const QString &hint, int glyph,
                                const std::function<void()> &action) {
    auto *a = new QAction(GlyphIcon(glyph), QString(), this);
    a->setObjectName(name);
    Actions[name] = a;
    SetSplitHint(a, hint);
    SpeedBar->addAction(a);
    // The tool bar makes the button for the action itself; it gets the same object name, so that
    // both can be found by it.
    if (QWidget *button = SpeedBar->widgetForAction(a))
        button->setObjectName(name);
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
}

void TOstrMain::CreateMenus() {
    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu("File");
    MenuItem(file, "FileNew", "New", "Start a new project", [this] { NewClick(); });
    MenuItem(file, "FileOpen", "Open ...", "Open an existing project", [this] { OpenClick(); });
    MenuItem(file, "FileSave", "Save", "Save current project", [this] { SaveClick(); });
    MenuItem(file, "FileSaveAs", "Save As ...", "Save current project with a different name",
             [this] { SaveAsClick(); });
    file->addSeparator();
    MenuItem(file, "FileExportEventLog", "Export event log ...",
             "Write the event log of the run recorded last to a file",
             [this] { ExportEventLogClick(); });
    file->addSeparator();
    MenuItem(file, "FileExit", "Exit", "Exit program", [this] { ExitClick(); });

    CreateEditMenu(bar->addMenu("Edit"));

    QMenu *graph = bar->addMenu("Graph");
    MenuItem(graph, "CriticalPath1", "Critical Path ...", "Show the longest path through the model",
             [this] { CriticalPathClick(); });
    MenuItem(graph, "ZoomIn1", "Zoom In",
             "Enlarge graph, use shift key to just stretch connectors, Alt to just stretch boxes  ",
             [this] { ZoomInClick(); });
    MenuItem(graph, "ZoomOut1", "Zoom Out",
             "Reduce graph, use shift key to just shrink connectors, Alt to just shrink boxes ",
             [this] { ZoomOutClick(); });
    MenuItem(graph, "MenuFitClient", "Fit to window", "Fit graph in window",
             [this] { FitToWindowClick(); });
    MenuItem(graph, "SetZoomto11", "Set Zoom to 1",
             "No Zoom -- This is how the graph will look when printed",
             [this] { SetZoomToOneClick(); });
    MenuItem(graph, "Fitboxestotext1", "Fit boxes to text",
             "Widen boxes to fit text. (Shift to allow narrowing) Pictures must be hidden.",
             [this] { FitBoxesToTextClick(); });
    // The item and the speed button SpeedHidePictures both pass the opposite of the program's
    // current state to the setter and do not read their own check mark. The other checkable pairs,
    // such as Animate and No variance, work the same way.
    QAction *hide =
        MenuItem(graph, "HidePictures", "Hide Pictures", "Show normal blocks instead of bitmaps",
                 [this] { SetHidePictures(!HidePictures()); });
    hide->setCheckable(true);

    QMenu *setup = bar->addMenu("Setup");
    MenuItem(setup, "SetupSummary", "Summary ...", "Set options for summary window",
             [this] { Results->SummarySetup(); });
    MenuItem(setup, "SetupChart", "Chart ...", "Set options for chart window",
             [this] { Results->ChartSetup(); });
    MenuItem(setup, "SetupTable", "Table ...", "Set options for table window",
             [this] { Results->TableSetup(); });

    QMenu *options = bar->addMenu("Options");
    MenuItem(options, "ChangeFont1", "Change Font ...", "Set typeface, type size, style",
             [this] { ChangeFontClick(); });
    MenuItem(options, "SetColors1", "Set Colors ...", "Set colors, line widths for graph",
             [this] { SetColorsClick(); });
    MenuItem(options, "Grid1", "Grid ...", "Set grid snap options", [this] { GridClick(); });
    QAction *autoEdit = MenuItem(options, "AutomaticEdit1", "Automatic Edit",
                                 "Open edit dialog when a new node is created",
                                 [this] { SetAutomaticEdit(!AutomaticEdit()); });
    autoEdit->setCheckable(true);
    QAction *geeWiz = MenuItem(options, "PresentationGraphics1", "Presentation Graphics",
                               "Use presentation graphics on Resource Use and Summary windows",
                               [this] { SetPresentationGraphics(!PresentationGraphics()); });
    geeWiz->setCheckable(true);
    MenuItem(options, "ClearDefaults1", "Clear defaults",
             "Reset all defaults to initial \"factory\" settings",
             [this] { ClearDefaultsClick(); });

    QMenu *resources = bar->addMenu("Resources");
    MenuItem(resources, "EditResource1", "Edit Resource ...",
             "Modify or delete an existing resource", [this] { EditResourceClick(); });

    QMenu *simulation = bar->addMenu("Simulation");
    MenuItem(simulation, "Control1", "Control ...", "Set screen refresh, low level clock tick",
             [this] { ControlClick(); });
    MenuItem(simulation, "Run1", "Run (click to pause)", "Run, click in any window to pause",
             [this] { RunClick(); });
    MenuItem(simulation, "ContinueRun1", "Continue Run",
             "Continue run, click in any window to pause", [this] { ContinueClick(); });
    MenuItem(simulation, "ClearStatistics1", "Clear Statistics",
             "You may want to clear the ststistics in a paused run to get away from startup "
             "conditions.",
             [this] { ClearStatisticsClick(); });
    MenuItem(simulation, "ResetModel1", "Reset model", "Reset model, restore design mode display",
             [this] { ResetClick(); });
    MenuItem(simulation, "Experiment1", "Experiment ...",
             "Run the model many times with independent seeds, for every scenario of a table of "
             "settings",
             [this] { ShowExperimentDialog(Doc(), this); });
    simulation->addSeparator();
    QAction *noVariance =
        MenuItem(simulation, "NoVariance1", "No variance", "Run model with all times set to mean",
                 [this] { SetNoVariance(!NoVariance()); });
    noVariance->setCheckable(true);
    QAction *animate = MenuItem(simulation, "Animate1", "Animate",
                                "Hilite connector when a transaction moves. Slows the simulation",
                                [this] { SetAnimate(!Animate()); });
    animate->setCheckable(true);
    QAction *record =
        MenuItem(simulation, "RecordEvents1", "Record events ...",
                 "Record the events of every run in an event log file (csv or OCEL 2.0)",
                 [this] { RecordEventsClick(); });
    record->setCheckable(true);
    // The state of these items is brought up to date each time the menu is about to open.
    connect(simulation, &QMenu::aboutToShow, this, [this] { UpdateSimulationMenu(); });
    // Export is enabled only while a recorded file is known. Checking as the menu opens is enough,
    // because the item has no shortcut and no speed button.
    connect(file, &QMenu::aboutToShow, this,
            [this] { Action("FileExportEventLog")->setEnabled(!RecordedFile.empty()); });

    QMenu *window = bar->addMenu("Window");
    MenuItem(window, "TileHorizontal1", "Tile Horizontal", "Tile horizontal if possible",
             [this] { TileHorizontal(); });
    MenuItem(window, "TileVertical1", "Tile Vertical", "Tile vertical if possible",
             [this] { TileVertical(); });
    MenuItem(window, "Cascade1", "Cascade", "Cascade windows", [this] { Cascade(); });
    MenuItem(window, "ArrangeAsAtStart", "Arrange as at start",
             "Put the windows where a first start puts them, fitted to the main window",
             [this] { LayOutFirstStart(); });
    window->addSeparator();
    const char *names[] = {"WindowGraph",   "WindowTable",       "WindowTimeLine",
                           "WindowSummary", "WindowResourceUse", "WindowCharts"};
    const char *captions[] = {"Graph", "Table", "Time Line", "Summary", "Resource Use", "Charts"};
    const char *hints[] = {"Select graph window",        "Select table window",
                           "Select timeline window",     "Select summary window",
                           "Select resource use window", "Select Chart Window"};
    // The kind is captured by value, since each item must keep its own after the loop has moved
    // on.
    for (const tWindowKind kind : AllWindowKinds)
        MenuItem(window, names[kind], captions[kind], hints[kind],
                 [this, kind] { SelectWindow(kind); });
    window->addSeparator();
    MenuItem(window, "CopyToClipboard1", "Copy to Clipboard", "Copy selected window to clipboard",
             [this] { CopyToClipboardClick(); });
    connect(window, &QMenu::aboutToShow, this, [this] { UpdateWindowMenu(); });

    // The keys of the commands used most; the Edit menu has its own.
    const std::pair<const char *, QList<QKeySequence>> keys[] = {
        {"FileNew", {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {"FileOpen", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {"FileSave", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {"FileSaveAs", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {"FileExit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        // Shift held stretches the connectors instead (Ctrl++ on most keyboards).
        {"ZoomIn1",
         {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)}},
        {"ZoomOut1", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {"SetZoomto11", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {"MenuFitClient", {QKeySequence(Qt::CTRL | Qt::Key_9)}},
        {"Run1", {QKeySequence(Qt::Key_F9)}},
        {"ContinueRun1", {QKeySequence(Qt::CTRL | Qt::Key_F9)}},
        {"ResetModel1", {QKeySequence(Qt::CTRL | Qt::Key_F2)}},
    };
    // The items must exist by now, as they are looked up by name. setShortcuts takes the whole
    // list, so Zoom In answers to both Ctrl+= and Ctrl++.
    for (const auto &[name, sequence] : keys)
        Action(name)->setShortcuts(sequence);
    // F10 opens the menu bar at its first menu, as it does in the desktop's own programs.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName("MenuBarKey");
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, [this] {
        const QList<QAction *> menus = menuBar()->actions();
        if (!menus.isEmpty()) {
            menuBar()->setFocus(Qt::ShortcutFocusReason);
            menuBar()->setActiveAction(menus.front());
        }
    });
    // This action stands in no menu; adding it to the window itself is what makes its shortcut
    // work.
    addAction(menuKey);
    // Called last, when the menus and their items are complete; an item added after this would not
    // pass through it.
    GiveMnemonics(bar);
}

void TOstrMain::CreateSpeedBar() {
    SpeedBar = addToolBar("Speed bar");
    SpeedBar->setObjectName("SpeedBar");
    SpeedBar->setMovable(false);
    SpeedBar->setFloatable(false);
    SpeedBar->setIconSize(QSize(20, 20));
    SpeedBar->setStatusTip(MainHint);
    SpeedBar->toggleViewAction()->setEnabled(false);
    // The main window's own context menu would offer to hide the speed bar. With it off and the
    // toggle action disabled, the bar stays in view.
    setContextMenuPolicy(Qt::NoContextMenu);

    SpeedButton("SpeedNewFile", "New|Create new project", glNew, [this] { NewClick(); });
    SpeedButton("SpeedOpenFile", "Open|Open existing project", glOpen, [this] { OpenClick(); });
    SpeedButton("SpeedSave", "Save|Save project", glSave, [this] { SaveClick(); });
    SpeedButton("SpeedSaveAs", "Save as|Save with different name", glSaveAs,
                [this] { SaveAsClick(); });
    SpeedBar->addSeparator();
    SpeedButton("SpeedUndo", "Undo|Undo the last change to the model", glUndo,
                [this] { UndoClick(); });
    SpeedButton("SpeedRedo", "Redo|Redo the change last undone", glRedo, [this] { RedoClick(); });
    SpeedBar->addSeparator();
    SpeedButton("SpeedButton3",
                "Zoom in|Enlarge graph, use shift key to just stretch connectors, Alt to just "
                "stretch boxes ",
                glZoomIn, [this] { ZoomInClick(); });
    SpeedButton("SpeedButton4",
                "Zoom out|Reduce graph, use shift key to just shrink connectors, Alt to just "
                "shrink boxes  ",
                glZoomOut, [this] { ZoomOutClick(); });
    SpeedButton("SpeedFitToWindow", "Make fit|Fit graph to window", glFit,
                [this] { FitToWindowClick(); });
    SpeedButton("SpeedCopy", "Copy|Copy window to clipboard", glCopy,
                [this] { CopyToClipboardClick(); });
    SpeedBar->addSeparator();
    QAction *geeWiz = SpeedButton(
        "SpeedGeeWiz", "Presentation|Use presentation graphics on Resource Use and Summary windows",
        glGeeWiz, [this] { SetPresentationGraphics(!PresentationGraphics()); });
    geeWiz->setCheckable(true);
    SpeedButton("SummarySetup", "Summary|Set summary options", glSummary,
                [this] { Results->SummarySetup(); });
    SpeedButton("ChartSetup", "Chart|Set chart options", glChart,
                [this] { Results->ChartSetup(); });
    SpeedButton("SpeedTableSetup", "Table|Set table options", glTable,
                [this] { Results->TableSetup(); });
    SpeedButton("SpeedFont", "Fonts|Change font, style, color", glFont,
                [this] { ChangeFontClick(); });
    SpeedButton("SpeedButton1",
                "Appearance|Set colors, line widths, shadows, frames, bitmap overlay", glColours,
                [this] { SetColorsClick(); });
    SpeedButton("SpeedButton2", "Grid|Use grid snap", glGrid, [this] { GridClick(); });
    QAction *hide =
        SpeedButton("SpeedHidePictures",
                    "Hide Pictures|Show normal blocks instead of bitmaps and stop loading bitmaps",
                    glHidePictures, [this] { SetHidePictures(!HidePictures()); });
    hide->setCheckable(true);
    SpeedButton("SpeedEditResource",
                "Edit resource pool|Add, modify, delete items in resource pool", glResource,
                [this] { EditResourceClick(); });
    SpeedBar->addSeparator();
    SpeedButton("SpeedSimControl", "Control|Simulation control parameters", glControl,
                [this] { ControlClick(); });
    // The same setting as No variance in the Simulation menu, under a second name in Actions.
    QAction *lock = SpeedButton("LockVariance", "Lock|Consider all variances to be zero", glLock,
                                [this] { SetNoVariance(!NoVariance()); });
    lock->setCheckable(true);
    QAction *animate =
        SpeedButton("SpeedAnimate", "Animate|Hilite connector when a transaction moves", glAnimate,
                    [this] { SetAnimate(!Animate()); });
    animate->setCheckable(true);
    // The hint has no "|", so the whole text serves as tool tip and in the hint bar.
    SpeedButton("Play", "Run, click in any window to pause", glPlay, [this] { RunClick(); });
    SpeedButton("ContinueRun", "Continue run, click in any window to pause", glContinue,
                [this] { ContinueClick(); });
    SpeedButton("ClearStats",
                "Clear statistics|Clear statistics to get away from startup conditions",
                glClearStats, [this] { ClearStatisticsClick(); });
    // Despite its name the button runs the same command as Reset model in the Simulation menu.
    SpeedButton("StopRun", "Reset|Reset model, restore design mode display", glStop,
                [this] { ResetClick(); });
}

// Call once the session's directories are set, because the settings are read from there. The
// answer of ReadSettings decides between the stored placement and the layout of a first start.
void TOstrMain::StartUp() {
    const bool restored = ReadSettings(Session->Directories(), Session->Preferences(), *Messages);
    // The constructor has applied the fonts before any settings were read; this repeats it with
    // the preferences as they are now.
    ApplyDefaultWindowFonts();
    setWindowTitle(QString("Flowvantage ") + VersionText);
    if (restored) {
        // The most recently active window ends on top and active; minimising a window on the
        // way activates it, which is no use of it.
        const auto order = Session->Preferences().Program.WindowOrder;
        // The list has the last used window first, so it is walked from its end: with 2, 0, 1 at
        // the front, window 2 is raised last and lies on top. It is a copy, because activating the
        // frames may change the stored order.
        for (int i = WindowKinds - 1; i >= 0; --i) {
            const auto kind = static_cast<tWindowKind>(order[static_cast<std::size_t>(i)]);
            QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
            frame->show();
            frame->raise();
            Mdi->setActiveSubWindow(frame);
        }
        for (const tWindowKind kind : AllWindowKinds) {
            const tWindowPlacement p = RestoreWindowPlacement(Session->Preferences(), kind);
            QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
            // A width or height of 0 or less leaves the frame at the geometry it has.
            if (p.Width > 0 && p.Height > 0)
                frame->setGeometry(p.Left, p.Top, p.Width, p.Height);
            // State 1 is minimised and 2 maximised; any other value leaves the frame as shown. The
            // geometry is set first, so that the frame has its normal size and place to return to.
            if (p.State == 1)
                frame->showMinimized();
            else if (p.State == 2)
                frame->showMaximized();
        }
        // Activated again because the minimising and maximising above may have moved the
        // activation. The order is then written back, so that opening the program does not count
        // as use of its windows.
        Mdi->setActiveSubWindow(Frames[order[0]]);
        Session->Preferences().Program.WindowOrder = order;
        ActiveWindowKind = static_cast<tWindowKind>(order[0]);
    } else {
        LayOutFirstStart();
    }
    // Done after both branches, so that the windows and commands match the settings and the
    // placement just applied.
    RefreshAll();
    UpdateCommands();
}

} // namespace fv
