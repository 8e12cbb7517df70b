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
#include "app/new_project.h"
#include "app/run_params_dialog.h"
#include "app/shell_menus.h"
#include "app/window_layout.h"
#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/graph_window.h"
#include "editor/mnemonics.h"
#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/defaults.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/geometry.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "model/text.h"
#include "session/session.h"
#include "views/charts_window.h"
#include "views/resource_windows.h"
#include "views/result_output.h"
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

constexpr const char *NoName = "NONAME.FVG";
constexpr const char *MainHint = "Press F1 at any time for help on the active window";
constexpr const char *ModelFilter = "Flowvantage Model (*.FVG *.fvg)";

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
        event->ignore();
        showMinimized();
    }
};

// The speed bar's and the windows' pictures: one icon file each in the program's resources
// (src/app/icons), in this order.
enum tGlyph {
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

QIcon GlyphIcon(int glyph) {
    // The icons are compiled into this library, which the program links statically.
    static const bool registered = RegisterIcons();
    (void)registered;
    static constexpr const char *Files[] = {
        "new",      "open",          "save",     "save_as", "zoom_in", "zoom_out", "fit",
        "copy",     "program",       "summary",  "chart",   "table",   "font",     "colours",
        "grid",     "hide_pictures", "resource", "control", "lock",    "animate",  "play",
        "continue", "clear_stats",   "stop",     "undo",    "redo"};
    if (glyph < 0 || glyph >= static_cast<int>(std::size(Files)))
        return QIcon();
    return QIcon(QString(":/icons/") + Files[glyph] + ".svg");
}

// The hint as the speed bar shows it: the part before "|" as the tool tip, the part after it in the
// hint bar; a hint without "|" serves as both.
void SetSplitHint(QAction *action, const QString &hint) {
    const int bar = hint.indexOf('|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

tFontRecord RecordOfFont(const QFont &font, const tFontRecord &old) {
    tFontRecord r = old;
    r.FaceName = FromQString(font.family().left(31));
    int points = font.pointSize();
    if (points <= 0)
        points = static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
    r.Size = static_cast<std::int16_t>(std::clamp(points, 1, 32767));
    r.PixelsPerInch = 96;
    r.Style = static_cast<std::uint8_t>((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                                        (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
    return r;
}

QFont DialogFontOf(const tFontRecord &r) {
    QFont f(ToQString(r.FaceName));
    f.setPointSize(std::max<int>(1, r.Size));
    f.setBold((r.Style & 1) != 0);
    f.setItalic((r.Style & 2) != 0);
    f.setUnderline((r.Style & 4) != 0);
    f.setStrikeOut((r.Style & 8) != 0);
    return f;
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
    if (position == PositionValue)
        return;
    PositionValue = position;
    update();
}

void tPieGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const tAppearanceItem gauges = Scheme ? (*Scheme)[apGauges] : BuiltInAppearance()[apGauges];
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(ColourOf(ColourOfIndex(gauges.BrushColour)));
    p.drawEllipse(r);
    if (MaxValue > 0 && PositionValue > 0) {
        const double part = std::min(1.0, static_cast<double>(PositionValue) / MaxValue);
        p.setBrush(ColourOf(ColourOfIndex(gauges.PenColour)));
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
    Environment->Session = Session.get();
    Signals = std::make_unique<tSessionSignals>(*Session, *Requests);
    if (auto *boxes = dynamic_cast<tMessageBoxSink *>(Messages))
        boxes->MainWindow = this;

    ShowModal = [this](QDialog &dialog) { return ShowDialogGuarded(dialog, *Messages); };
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
        dialog.setDirectory(QString::fromStdString(Session->Directories().Work()));
        dialog.setNameFilter(ModelFilter);
        dialog.setDefaultSuffix("FVG");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    AskSaveFileName = [this] {
        QFileDialog dialog(this, "Save As");
        dialog.setOption(QFileDialog::ReadOnly);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(ModelFilter);
        dialog.setDefaultSuffix("FVG");
        const QString current = QString::fromStdString(Doc().FileName);
        if (current != NoName)
            dialog.selectFile(current);
        else
            dialog.setDirectory(QString::fromStdString(Session->Directories().Work()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    EndProgram = [] { QCoreApplication::exit(1); };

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
    hooks.EndProgram = [this] {
        if (EndProgram)
            EndProgram();
    };

    CreateWindows();
    Arrangement = new tWindowLayout(*Mdi, Frames);
    CreateMenus();
    CreateSpeedBar();

    HintPanel = new QLabel("Flowvantage", this);
    HintPanel->setObjectName("HintPanel");
    HintPanel->setStatusTip("Hint bar -- Look here for quick tips");
    SimProgress = new tPieGauge(this);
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
    delete takeCentralWidget();
    Mdi = nullptr;
    Draw = nullptr;
    Script = nullptr;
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
    CreateResultWindows();
    Children = {Draw,           Results->Table, Script, Results->Summary, Results->ResourceUse,
                Results->Charts};
    const QSize sizes[] = {{560, 380}, {480, 260}, {520, 260}, {420, 260}, {420, 260}, {420, 260}};
    const int glyphs[] = {glFit, glTable, glControl, glSummary, glResource, glChart};
    for (int kind = 0; kind < WindowKinds; ++kind) {
        auto *frame = new tChildFrame;
        frame->setWidget(Children[static_cast<std::size_t>(kind)]);
        frame->setWindowIcon(GlyphIcon(glyphs[kind]));
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        Mdi->addSubWindow(frame);
        frame->resize(sizes[kind]);
        frame->show();
        Frames[static_cast<std::size_t>(kind)] = frame;
    }
}

QAction *TOstrMain::MenuItem(QMenu *menu, const QString &name, const QString &caption,
                             const QString &hint, const std::function<void()> &action) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    Actions[name] = a;
    a->setStatusTip(hint);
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
    connect(simulation, &QMenu::aboutToShow, this, [this] { UpdateSimulationMenu(); });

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
    for (int kind = 0; kind < WindowKinds; ++kind)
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
    addAction(menuKey);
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
    QAction *lock = SpeedButton("LockVariance", "Lock|Consider all variances to be zero", glLock,
                                [this] { SetNoVariance(!NoVariance()); });
    lock->setCheckable(true);
    QAction *animate =
        SpeedButton("SpeedAnimate", "Animate|Hilite connector when a transaction moves", glAnimate,
                    [this] { SetAnimate(!Animate()); });
    animate->setCheckable(true);
    SpeedButton("Play", "Run, click in any window to pause", glPlay, [this] { RunClick(); });
    SpeedButton("ContinueRun", "Continue run, click in any window to pause", glContinue,
                [this] { ContinueClick(); });
    SpeedButton("ClearStats",
                "Clear statistics|Clear statistics to get away from startup conditions",
                glClearStats, [this] { ClearStatisticsClick(); });
    SpeedButton("StopRun", "Reset|Reset model, restore design mode display", glStop,
                [this] { ResetClick(); });
}

void TOstrMain::StartUp() {
    const bool restored = ReadSettings(Session->Directories(), Session->Preferences(), *Messages);
    ApplyDefaultWindowFonts();
    setWindowTitle(QString("Flowvantage ") + VersionText);
    if (restored) {
        // The most recently active window ends on top and active; minimising a window on the
        // way activates it, which is no use of it.
        const auto order = Session->Preferences().Program.WindowOrder;
        for (int i = WindowKinds - 1; i >= 0; --i) {
            const int kind = order[static_cast<std::size_t>(i)];
            QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
            frame->show();
            frame->raise();
            Mdi->setActiveSubWindow(frame);
        }
        for (int kind = 0; kind < WindowKinds; ++kind) {
            const tWindowPlacement p = RestoreWindowPlacement(Session->Preferences(), kind);
            QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
            if (p.Width > 0 && p.Height > 0)
                frame->setGeometry(p.Left, p.Top, p.Width, p.Height);
            if (p.State == 1)
                frame->showMinimized();
            else if (p.State == 2)
                frame->showMaximized();
        }
        Mdi->setActiveSubWindow(Frames[order[0]]);
        Session->Preferences().Program.WindowOrder = order;
        ActiveWindowKind = order[0];
    } else {
        LayOutFirstStart();
    }
    RefreshAll();
    UpdateCommands();
}

// ---- Windows

// No placements saved: the Graph window large and in front, every other one readable.
void TOstrMain::LayOutFirstStart() {
    Arrangement->ArrangeAsAtStart();
    SelectWindow(wkGraph);
}

QMdiSubWindow *TOstrMain::SubWindow(int kind) const {
    return kind >= 0 && kind < WindowKinds ? Frames[static_cast<std::size_t>(kind)] : nullptr;
}

QWidget *TOstrMain::ChildWindow(int kind) const {
    return kind >= 0 && kind < WindowKinds ? Children[static_cast<std::size_t>(kind)] : nullptr;
}

void TOstrMain::SelectWindow(int kind) {
    QMdiSubWindow *frame = SubWindow(kind);
    if (!frame)
        return;
    frame->show();
    frame->showNormal();
    // A window shrunk too small to read gets its first-start place back.
    if (frame->width() < 240 || frame->height() < 140)
        frame->setGeometry(
            FirstStartLayout(Mdi->viewport()->size())[static_cast<std::size_t>(kind)]);
    frame->raise();
    Mdi->setActiveSubWindow(frame);
}

void TOstrMain::SubWindowActivated(QMdiSubWindow *window) {
    // Only a change between child windows counts; the frame losing and regaining the focus (a
    // dialog, another program) does not.
    const auto at = std::find(Frames.begin(), Frames.end(), window);
    if (!window || at == Frames.end())
        return;
    const int kind = static_cast<int>(at - Frames.begin());
    if (kind == ActiveWindowKind && Session->Preferences().Program.WindowOrder[0] == kind)
        return;
    ActiveWindowKind = kind;
    WindowActivated(Session->Preferences(), kind);
    if (kind == wkTimeLine)
        Script->Activated();
    if (kind == wkTable) {
        Results->Table->Activated();
        Draw->update();
    }
    UpdateCommands();
}

void TOstrMain::TileHorizontal() {
    Tile(true);
}

void TOstrMain::TileVertical() {
    Tile(false);
}

// The shown child windows tiled: wide windows stacked, or tall ones side by side (TileLayout).
void TOstrMain::Tile(bool strips) {
    std::vector<QMdiSubWindow *> shown;
    for (QMdiSubWindow *w : Mdi->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            shown.push_back(w);
    if (shown.empty())
        return;
    const std::vector<QRect> places =
        TileLayout(Mdi->viewport()->size(), static_cast<int>(shown.size()), strips);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->showNormal();
        shown[i]->setGeometry(places[i]);
    }
}

// The frame's own cascade shrinks every window to its smallest size; here each keeps the area
// less the offsets, and the most recently used window ends in front.
void TOstrMain::Cascade() {
    std::vector<QMdiSubWindow *> shown;
    const auto order = Session->Preferences().Program.WindowOrder;
    for (int i = WindowKinds - 1; i >= 0; --i) {
        QMdiSubWindow *frame = Frames[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        if (frame->isVisible() && !frame->isMinimized())
            shown.push_back(frame);
    }
    if (shown.empty())
        return;
    const QRect area = Mdi->viewport()->rect();
    const int step = std::max(20, shown.front()->height() - shown.front()->widget()->height());
    const int n = static_cast<int>(shown.size());
    const int width = std::max(area.width() - (n - 1) * step, area.width() / 2);
    const int height = std::max(area.height() - (n - 1) * step, area.height() / 2);
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *frame = shown[static_cast<std::size_t>(i)];
        frame->showNormal();
        frame->setGeometry(i * step, i * step, width, height);
        frame->raise();
    }
    Mdi->setActiveSubWindow(shown.back());
}

void TOstrMain::ShowRefresh() {
    // A run that goes on is no longer paused; the caption says so before the run's end is told.
    ShowPauseState();
    Script->RunRefresh();
    Draw->InvalidateBlocks();
    Results->RunRefresh();
}

void TOstrMain::RefreshAll() {
    if (!Draw)
        return;
    Draw->UpdateCaption();
    Draw->update();
    Script->Rebuild();
    Results->RefreshAll();
}

void TOstrMain::SetHint(const QString &text) {
    HintPanel->setText(text);
}

// The hints of the blocks of a model that goes: the graph's own hint is its window's again, and the
// hint bar shows the main window's.
void TOstrMain::ForgetHints() {
    if (Draw)
        Draw->setStatusTip(tDraw::WindowHint);
    SetHint(MainHint);
}

bool TOstrMain::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::StatusTip: {
        // Where nothing has a hint of its own the main window's hint shows.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        SetHint(tip.isEmpty() ? QString(MainHint) : tip);
        return true;
    }
    case QEvent::WindowActivate:
        Messages->Beep();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

// ---- Command states

QAction *TOstrMain::Action(const QString &objectName) const {
    const auto at = Actions.find(objectName);
    return at == Actions.end() ? nullptr : at->second;
}

QMenu *TOstrMain::Menu(const QString &title) const {
    for (QAction *a : menuBar()->actions())
        if (a->menu() && PlainCaption(a->text()) == title)
            return a->menu();
    return nullptr;
}

void TOstrMain::UpdateCommands() {
    const tRunControl &run = *Control;
    Action("ContinueRun")->setEnabled(run.CanContinue());
    Action("StopRun")->setEnabled(run.CanReset());
    Action("SpeedSimControl")->setEnabled(run.CanEditControl());
    Action("SpeedCopy")->setEnabled(CopyDisabled.count(ActiveWindowKind) == 0);
    UpdateSimulationMenu();
    UpdateWindowMenu();
    ShowPauseState();
    if (Draw)
        Draw->UpdateCaption();
}

// A paused run says so in the caption, the hint bar and the Continue hints until it goes on or is
// reset.
void TOstrMain::ShowPauseState() {
    static const QString suffix = " - Paused";
    static const QString continueHint = "Continue run, click in any window to pause";
    const bool paused = Control->CanContinue() && !Control->Running;
    QString caption = windowTitle();
    if (caption.endsWith(suffix))
        caption.chop(suffix.size());
    if (paused && !windowTitle().endsWith(suffix))
        SetHint("Paused: Continue Run goes on from here, Reset model ends the run");
    setWindowTitle(paused ? caption + suffix : caption);
    const QString hint = paused ? "Paused. " + continueHint : continueHint;
    Action("ContinueRun")->setToolTip(hint);
    Action("ContinueRun")->setStatusTip(hint);
    Action("ContinueRun1")->setStatusTip(hint);
}

void TOstrMain::UpdateSimulationMenu() {
    const tRunControl &run = *Control;
    Action("ContinueRun1")->setEnabled(run.CanContinue());
    Action("ResetModel1")->setEnabled(run.CanReset());
    Action("Control1")->setEnabled(run.CanEditControl());
}

void TOstrMain::CreateEditMenu(QMenu *edit) {
    auto item = [&](const char *name, const char *caption, const char *hint,
                    std::function<void()> action, QList<QKeySequence> keys) {
        QAction *a = MenuItem(edit, name, caption, hint, action);
        a->setShortcuts(keys);
        return a;
    };
    item("EditUndo", "Undo", "Undo the last change to the model", [this] { UndoClick(); },
         {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    item("EditRedo", "Redo", "Redo the change last undone", [this] { RedoClick(); },
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    item("EditCut", "Cut", "Move the selected elements to the clipboard", [this] { CutClick(); },
         {QKeySequence(Qt::CTRL | Qt::Key_X)});
    item("EditCopy", "Copy", "Copy the selected elements to the clipboard", [this] { CopyClick(); },
         {QKeySequence(Qt::CTRL | Qt::Key_C)});
    item("EditPaste", "Paste", "Paste elements from the clipboard at the pointer",
         [this] { PasteClick(); }, {QKeySequence(Qt::CTRL | Qt::Key_V)});
    item("EditDelete", "Delete", "Delete the selected elements", [this] { DeleteClick(); },
         {QKeySequence(Qt::Key_Delete)});
    edit->addSeparator();
    item("EditSelectAll", "Select All", "Select every element of the graph",
         [this] { SelectAllClick(); }, {QKeySequence(Qt::CTRL | Qt::Key_A)});
    // The items are enabled by what they would do when the menu shows; their keys always work
    // and do nothing when there is nothing to do.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(true); });
    connect(edit, &QMenu::aboutToHide, this, [this] { UpdateEditMenu(false); });
}

void TOstrMain::UpdateEditMenu(bool showing) {
    const tUndoStack &history = Session->History();
    const bool editable = Session->CanEdit();
    for (const char *name : {"EditUndo", "SpeedUndo"})
        Action(name)->setEnabled(editable && history.CanUndo());
    for (const char *name : {"EditRedo", "SpeedRedo"})
        Action(name)->setEnabled(editable && history.CanRedo());
    Action("EditUndo")->setText("&" + QString::fromStdString(history.UndoText()));
    Action("EditRedo")->setText("&" + QString::fromStdString(history.RedoText()));
    // The speed buttons show their pictures; the menu's names go to their tips.
    Action("SpeedUndo")->setToolTip(QString::fromStdString(history.UndoText()));
    Action("SpeedRedo")->setToolTip(QString::fromStdString(history.RedoText()));
    const bool graph = ActiveWindowKind == wkGraph;
    const bool selection = !showing || (graph && Draw && !Draw->Selection().empty());
    Action("EditCut")->setEnabled(editable && selection);
    Action("EditCopy")->setEnabled(!showing || selection || !graph);
    Action("EditDelete")->setEnabled(editable && selection);
    Action("EditPaste")->setEnabled(editable && (!showing || ClipboardHasElements()));
    Action("EditSelectAll")->setEnabled(!showing || Doc().Count() > 0);
    if (Draw)
        Draw->UpdateCaption();
}

void TOstrMain::UpdateWindowMenu() {
    Action("CopyToClipboard1")->setEnabled(ActiveWindowKind != wkCharts);
}

// ---- Toggles

namespace {

void SetChecked(QAction *a, bool on) {
    const QSignalBlocker block(a);
    a->setChecked(on);
}

} // namespace

bool TOstrMain::NoVariance() const {
    return Control->NoVariance();
}

void TOstrMain::SetNoVariance(bool on) {
    Session->SetNoVariance(on);
    SetChecked(Action("NoVariance1"), on);
    SetChecked(Action("LockVariance"), on);
}

bool TOstrMain::Animate() const {
    return Control->Animate();
}

void TOstrMain::SetAnimate(bool on) {
    Session->SetAnimate(on);
    SetChecked(Action("Animate1"), on);
    SetChecked(Action("SpeedAnimate"), on);
}

bool TOstrMain::HidePictures() const {
    return Document->HidePictures;
}

void TOstrMain::SetHidePictures(bool on) {
    SetChecked(Action("HidePictures"), on);
    SetChecked(Action("SpeedHidePictures"), on);
    Draw->SetHidePictures(on);
}

bool TOstrMain::PresentationGraphics() const {
    return PresentationOn;
}

void TOstrMain::SetPresentationGraphics(bool on) {
    PresentationOn = on;
    SetChecked(Action("PresentationGraphics1"), on);
    CopyDisabled = on ? std::set<int>{wkSummary, wkResourceUse, wkCharts} : std::set<int>{wkCharts};
    UpdateCommands();
    SetChecked(Action("SpeedGeeWiz"), on);
    Results->SetPresentationGraphics(on);
}

bool TOstrMain::AutomaticEdit() const {
    return AutoEditOn;
}

void TOstrMain::SetAutomaticEdit(bool on) {
    AutoEditOn = on;
    SetChecked(Action("AutomaticEdit1"), on);
}

// ---- File commands

void TOstrMain::ApplyDefaultWindowFonts() {
    Session->Settle([](tScreen &doc) { doc.SetNewModelFonts(); });
}

bool TOstrMain::CloseQuery() {
    if (!Document->Modified)
        return true;
    switch (
        Messages->Ask("Save current project?", "Warning", tIcon::Question, tButtons::YesNoCancel)) {
    case tAnswer::Cancel:
        return false;
    case tAnswer::Yes:
        // Proceeds even when the save falls through to a cancelled Save As.
        SaveClick();
        return true;
    default:
        return true;
    }
}

void TOstrMain::NewClick() {
    if (!CloseQuery())
        return;
    ForgetHints();
    SimProgress->SetPosition(0);
    Session->New();
    ApplyDefaultWindowFonts();
    Session->View().Zoom = 1.0f;
    Draw->SetPressWorld(0, 0);
    RefreshAll();
    // The new model's settings are where it starts: no step to undo, not modified.
    Session->Settle([this](tScreen &doc) {
        TNewProject dialog(*Signals, this);
        ShowModal(dialog);
        doc.Created = doc.Saved = DateNow();
    });
    UpdateCommands();
    RefreshAll();
}

void TOstrMain::OpenClick() {
    if (!CloseQuery())
        return;
    const std::string name = AskOpenFileName();
    if (name.empty())
        return;
    OpenModel(name);
}

bool TOstrMain::OpenModel(const std::string &fileName) {
    ForgetHints();
    ApplyDefaultWindowFonts();
    const tOpenOutcome outcome = Session->Open(fileName);
    if (!outcome.Ok()) {
        // The session has reported the failure; the windows show what the loader left, under
        // no file's name and unmodified, so that no Save can write it over the damaged file.
        SimProgress->SetPosition(0);
        RefreshAll();
        UpdateCommands();
        return false;
    }
    Session->Settle([](tScreen &d) { d.DefaultFont = d.GraphFont; });
    Draw->SetPressWorld(0, 0);
    RefreshAll();
    UpdateCommands();
    SimProgress->SetPosition(0);
    Draw->UpdateCaption();
    Draw->update();
    return true;
}

bool TOstrMain::SaveClick() {
    tScreen &doc = *Document;
    if (doc.FileName == NoName)
        return SaveAsClick();
    if (!Session->Save(doc.FileName))
        return false;
    UpdateCommands();
    RefreshAll();
    return true;
}

bool TOstrMain::SaveAsClick() {
    const std::string name = AskSaveFileName();
    if (name.empty())
        return false;
    if (!Session->SaveAs(name))
        return false;
    UpdateCommands();
    RefreshAll();
    return true;
}

void TOstrMain::ExitClick() {
    WriteSettings(Session->Preferences(), SettingsFileName(Session->Directories()));
    close();
}

void TOstrMain::closeEvent(QCloseEvent *event) {
    if (Control->Running) {
        // The tick loop runs inside a command: it pauses first, and the user closes again.
        event->ignore();
        Environment->RequestPause();
        return;
    }
    if (CloseSequence) {
        if (CloseSequence())
            event->accept();
        else
            event->ignore();
        return;
    }
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    SaveWindowPlacements();
    // A settings file that cannot be written must not keep the user from leaving.
    if (!WriteSettings(Session->Preferences(), SettingsFileName(Session->Directories())))
        Messages->Show("Cannot write output file", "File Error", tIcon::Error);
    Session->Close();
    event->accept();
}

void TOstrMain::SaveWindowPlacements() {
    // Setting a window to its normal state activates it here, which changes no window order.
    const auto order = Session->Preferences().Program.WindowOrder;
    for (int kind = 0; kind < WindowKinds; ++kind) {
        QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
        tWindowPlacement p;
        p.State = frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0;
        frame->showNormal();
        const QRect g = frame->geometry();
        p.Top = static_cast<std::int16_t>(g.top());
        p.Left = static_cast<std::int16_t>(g.left());
        p.Height = static_cast<std::int16_t>(g.height());
        p.Width = static_cast<std::int16_t>(g.width());
        SaveWindowPlacement(Session->Preferences(), kind, p);
    }
    Session->Preferences().Program.WindowOrder = order;
}

// ---- Simulation commands

void TOstrMain::RunClick() {
    ControlAfterRun = false;
    {
        tRunCommandScope scope(*Environment);
        Session->Run();
    }
    UpdateCommands();
    if (ControlAfterRun) {
        ControlAfterRun = false;
        ControlClick();
    }
}

void TOstrMain::ContinueClick() {
    UpdateCommands();
    {
        tRunCommandScope scope(*Environment);
        Session->Continue();
    }
    UpdateCommands();
}

void TOstrMain::ResetClick() {
    Session->Reset();
    UpdateCommands();
}

void TOstrMain::ClearStatisticsClick() {
    Session->ClearStatistics();
}

void TOstrMain::ControlClick() {
    TRunParams dialog(*Signals, this);
    ShowModal(dialog);
    UpdateCommands();
}

// ---- Graph commands

void TOstrMain::ZoomInClick() {
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    Draw->ZoomIn(keys & Qt::ShiftModifier, keys & Qt::AltModifier);
}

void TOstrMain::ZoomOutClick() {
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    Draw->ZoomOut(keys & Qt::ShiftModifier, keys & Qt::AltModifier);
}

void TOstrMain::FitToWindowClick() {
    Draw->FitToWindow();
}

void TOstrMain::SetZoomToOneClick() {
    Draw->SetZoomToOne();
}

void TOstrMain::FitBoxesToTextClick() {
    Draw->FitBoxesToText();
}

// ---- Result windows, Setup and Copy to Clipboard

void TOstrMain::CreateResultWindows() {
    Results =
        std::make_unique<tResultWindows>(*Document, *Control, *Messages, Session->Appearance());
    Results->ShowModal = [this](QDialog &dialog) { return ShowModal(dialog); };
    Results->DialogParent = this;
    Results->RepaintGraph = [this] { Draw->update(); };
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

bool TOstrMain::DocumentPicture(tScreen &doc, tPictureSpec &picture) {
    if (doc.Count() == 0)
        return false;
    const tWorldRect e = Extents(doc);
    picture.Extent = QSize(e.Right - e.Left, e.Bottom - e.Top);
    // The sum of the bounds, as the picture size has always been given.
    picture.Suggested = QSize(10 * (e.Left + e.Right), 10 * (e.Top + e.Bottom));
    picture.Paint = [this, e, &doc](QPainter &painter) {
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

QWidget *TOstrMain::ShowForPicture(const std::string &what) {
    const std::pair<const char *, int> windows[] = {{"graph", wkGraph},
                                                    {"table", wkTable},
                                                    {"timeline", wkTimeLine},
                                                    {"summary", wkSummary},
                                                    {"resource-use", wkResourceUse},
                                                    {"charts", wkCharts},
                                                    {"critical-path", wkGraph}};
    for (const auto &[name, kind] : windows)
        if (what == name) {
            if (what == "critical-path")
                Results->Options.Path.Show = true;
            SelectWindow(kind);
            QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
            frame->setGeometry(0, 0, kind == wkGraph ? 760 : 620, kind == wkGraph ? 480 : 400);
            frame->raise();
            return frame;
        }
    const std::size_t colon = what.find(':');
    if (colon == std::string::npos)
        return nullptr;
    const std::string view = what.substr(0, colon);
    const std::string name = what.substr(colon + 1);
    tBlock *block = nullptr;
    for (int i = 0; i < Document->Count() && !block; ++i)
        if (auto *b = dynamic_cast<tBlock *>(Document->At(i)); b && SameText(b->Name, name))
            block = b;
    if (!block)
        return nullptr;
    QDialog *dialog = Results->NewDialog(view, *block);
    if (!dialog)
        return nullptr;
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
        Results->Copy(ActiveWindowKind);
        break;
    }
}

// ---- Options

void TOstrMain::ApplyFont(const QFont &font, tFontRecord &record) {
    record = RecordOfFont(font, record);
}

void TOstrMain::ChangeFontClick() {
    tScreen &doc = *Document;
    tLabel *label = nullptr;
    if (ActiveWindowKind == wkGraph && doc.Selected >= 0 && doc.Selected < doc.Count() &&
        doc.At(doc.Selected)->Kind == kindLabel)
        label = dynamic_cast<tLabel *>(doc.At(doc.Selected));
    tFontRecord *record = nullptr;
    switch (ActiveWindowKind) {
    case wkGraph:
        record = label ? &label->Font : &doc.GraphFont;
        break;
    case wkTable:
        record = &doc.TableFont;
        break;
    case wkSummary:
        record = &doc.SummaryFont;
        break;
    case wkTimeLine:
    case wkResourceUse:
        record = &doc.TimeLineFont;
        break;
    default:
        break;
    }
    QFont font = record ? DialogFontOf(*record) : ChartsFont;
    if (!AskFont(font))
        return;
    if (record)
        Session->Edit(
            "Font", [&](tScreen &) { ApplyFont(font, *record); }, tSession::tRebuild::None);
    else
        ChartsFont = font;
    Session->MarkModified();
    RefreshAll();
}

void TOstrMain::SetColorsClick() {
    RunColorsDialog(*Signals, this);
    RefreshAll();
    SimProgress->update();
}

void TOstrMain::GridClick() {
    RunGridDialog(*Signals, this);
}

void TOstrMain::ClearDefaultsClick() {
    ClearDefaults(Session->Directories());
}

void TOstrMain::EditResourceClick() {
    RunResourcePoolDialog(*Signals, this);
    ResetClick();
    Session->Edit(
        "Resources",
        [](tScreen &doc) {
            doc.Pool.ResetPool();
            doc.PoolUse.RebuildUsage(doc.Pool, doc.BlocksPerCycle);
        },
        tSession::tRebuild::None);
    Children[wkResourceUse]->update();
}

} // namespace fv
