// The main window (TOstrMain): a multiple-document frame with the six child windows (Graph, Table,
// Time Line, Summary, Resource Use, Charts), the main menu, the speed bar, the hint bar with the
// progress gauge, and the commands that create, open and save models and start and control runs. It
// owns the program's one model document, its run control, the GUI side of a run and the message
// sink, and gives every child window the session's adapter, through which the windows ask it for
// the program-wide requests (repaint all, command states, hint, automatic edit).
//
// Command states (Continue, Reset, Control, Copy) follow the run flags and the active window kind;
// they are set again after every command that changes either. Dialogs that tests must drive without
// a modal loop go through the replaceable hooks below.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>

#include "model/appearance.h"
#include "model/file_io.h"
#include "model/settings.h"
#include "session/event_log.h"

class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace fv {

class MessageSink;
class tDraw;
class TScript;
class tGuiRun;
class tRunControl;
class tSession;
class tSessionSignals;
class tScreen;
class tResultWindows;
class tWindowLayout;
struct tFontRecord;
struct tPictureSpec;

// The pie-shaped progress gauge at the right end of the hint bar.
class tPieGauge : public QWidget {
public:
    explicit tPieGauge(QWidget *parent = nullptr);
    void SetMax(int max);
    void SetPosition(int position);
    int Max() const { return MaxValue; }
    int Position() const { return PositionValue; }
    // The scheme whose Gauges item it is painted in (the session's); none: the built-in one.
    const tAppearance *Scheme = nullptr;
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int MaxValue = 100;
    int PositionValue = 0;
};

// The save dialog of an event log's file: with eitherForm the filters "Event log, csv (*.csv)"
// and "Event log, OCEL 2.0 (*.json)" (the extension, else the filter, sets format), without it
// only the filter of format. A name without the form's extension gets it. It opens in the
// directory of near (the log recorded last) when given. Empty when cancelled.
std::string AskEventLogFile(QWidget *parent, tEventFormat &format, bool eitherForm,
                            const std::string &near);

class TOstrMain : public QMainWindow {
    Q_OBJECT
public:
    // Without a sink the program's messages are message boxes.
    explicit TOstrMain(MessageSink *sink = nullptr, QWidget *parent = nullptr);
    ~TOstrMain() override;

    // After creation: the settings file, the default window fonts, the caption, and the child
    // windows restored from the settings or cascaded.
    void StartUp();

    tScreen &Doc() { return *Document; }
    tRunControl &Run() { return *Control; }
    tGuiRun &RunEnvironment() { return *Environment; }
    MessageSink &Sink() { return *Messages; }
    // The open model and its notifications, for the windows that follow it.
    tSession &Model() { return *Session; }
    tSessionSignals &ModelSignals() { return *Signals; }

    // The frame and the child window of each window kind.
    QMdiSubWindow *SubWindow(tWindowKind kind) const;
    QWidget *ChildWindow(tWindowKind kind) const;
    tDraw *Graph() const { return Draw; }
    TScript *TimeLine() const { return Script; }
    QMdiArea *Area() const { return Mdi; }
    tWindowKind ActiveKind() const { return ActiveWindowKind; }
    // The Window menu's Graph ... Charts: normal state, in front, active.
    void SelectWindow(tWindowKind kind);

    // Menu items and speed buttons by object name (the speed buttons' names are SpeedNewFile ...
    // StopRun).
    QAction *Action(const QString &objectName) const;
    QMenu *Menu(const QString &title) const;
    QToolBar *SpeedBar = nullptr;
    QLabel *HintPanel = nullptr;
    tPieGauge *SimProgress = nullptr;

    // Commands.
    void NewClick();
    void OpenClick();
    // Open from the loading on, for a file already chosen. False when it could not be read.
    bool OpenModel(const std::string &fileName);
    // Whether the model was written.
    bool SaveClick();
    bool SaveAsClick();
    void ExitClick();
    void RunClick();
    void ContinueClick();
    // Simulation > "Record events ...": on, it asks for the event log's file (csv or OCEL by the
    // filter or the extension); while on, every run records its events there, a continued run
    // appending to its run's log. Off stops recording.
    void RecordEventsClick();
    // File > "Export event log ...": the log recorded last, written to another file.
    void ExportEventLogClick();
    // The file the runs' events go to; empty when not recording.
    const std::string &EventLogFile() const { return EventFile; }
    void ResetClick();
    void ClearStatisticsClick();
    void ControlClick();
    void SetNoVariance(bool on);
    void SetAnimate(bool on);
    void SetHidePictures(bool on);
    void SetPresentationGraphics(bool on);
    void SetAutomaticEdit(bool on);
    bool NoVariance() const;
    bool Animate() const;
    bool HidePictures() const;
    bool PresentationGraphics() const;
    bool AutomaticEdit() const;
    void ZoomInClick();
    void ZoomOutClick();
    void FitToWindowClick();
    void SetZoomToOneClick();
    void FitBoxesToTextClick();
    void ChangeFontClick();
    void SetColorsClick();
    void GridClick();
    void ClearDefaultsClick();
    void EditResourceClick();
    void TileHorizontal();
    void TileVertical();
    void Tile(bool strips);
    void Cascade();
    void CopyToClipboardClick();
    void CriticalPathClick();
    // The Edit menu: Undo and Redo of the session's steps; Cut, Copy, Paste, Delete and Select
    // All of the Graph window's selection (the area shown, else the selected element). Copy in
    // another window copies that window, as Copy to Clipboard does.
    void UndoClick();
    void RedoClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void DeleteClick();
    void SelectAllClick();
    // The result windows with their options, Setup dialogs and copies.
    tResultWindows &ResultWindows() { return *Results; }
    // The Graph window's clipboard picture: the whole model at zoom 1 from its bounds' corner;
    // false for an empty model.
    bool GraphPicture(tPictureSpec &picture);
    // The same of any document (the copied elements).
    bool DocumentPicture(tScreen &doc, tPictureSpec &picture);
    // For the program's pictures of its windows (--window): the child window named (graph,
    // table, timeline, summary, resource-use, charts, critical-path) in front, or the
    // dialog of a block (statistics:BLOCK, parts:BLOCK, resource-list:BLOCK) shown beside it;
    // what to take the picture of, nullptr for a name that names nothing.
    QWidget *ShowForPicture(const std::string &what);

    // "Save current project?" when the model is modified; false when the user cancels.
    bool CloseQuery();
    void UpdateCommands();
    void RefreshAll();
    void ApplyDefaultWindowFonts();
    void SetHint(const QString &text);
    // The window kinds for which the Copy speed button is disabled.
    const std::set<tWindowKind> &CopyMask() const { return CopyDisabled; }

    // Hooks the tests replace. The file dialogs return the chosen name, empty when cancelled.
    std::function<std::string()> AskOpenFileName;
    std::function<std::string()> AskSaveFileName;
    // The event log's file and its form (Record events: either form, the filter or extension
    // chosen sets it; Export event log: the form recorded).
    std::function<std::string(tEventFormat &, bool eitherForm)> AskEventLogName;
    // The modal show of the New Project and Control Parameters dialogs (ShowDialogGuarded).
    std::function<int(QDialog &)> ShowModal;
    // The font dialog: false when cancelled.
    std::function<bool(QFont &)> AskFont;
    // The end of the program after a fatal error in a run.
    std::function<void()> EndProgram;

    // Set by the program's shell: the close sequence (false keeps the program running) and the
    // help opened at a context number (the dialogs' Help buttons).
    std::function<bool()> CloseSequence;
    std::function<void(int)> ShowHelp;
    // Each child window's placement recorded for the settings file.
    void SaveWindowPlacements();
    // The child windows where a first start puts them (FirstStartLayout), the Graph in front; the
    // layout follows the main window's size until the user moves a child window.
    void LayOutFirstStart();
    const tWindowLayout &Layout() const { return *Arrangement; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The name of a model not yet saved, and the hint bar's text where nothing has a hint.
    static constexpr const char *NoName = "NONAME.FVG";
    static constexpr const char *MainHint = "Press F1 at any time for help on the active window";

    void CreateWindows();
    void CreateResultWindows();
    void CreateMenus();
    void CreateSpeedBar();
    QAction *MenuItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint,
                      const std::function<void()> &action);
    QAction *SpeedButton(const QString &name, const QString &hint, int glyph,
                         const std::function<void()> &action);
    void SubWindowActivated(QMdiSubWindow *window);
    // A refresh of the run: the windows show it once the events flow, one time for any number of
    // refreshes since the last (a run refreshes far more often than the screen shows it), from
    // the run's values of that moment.
    void ShowRefresh();
    void ShowRefreshNow();
    bool RefreshPending = false;
    void ApplyFont(const QFont &font, tFontRecord &record);
    void UpdateSimulationMenu();
    // A Run or Continue command, with its events recorded when recording is on.
    void RecordedRun(bool continued, const std::function<void()> &run);
    void ShowWriteFailure(const tWriteFailure &failure);
    void CreateEditMenu(QMenu *edit);
    // showing: the Edit menu opens (Cut, Copy, Delete and Paste follow the selection and the
    // clipboard); else only Undo and Redo follow the session's steps.
    void UpdateEditMenu(bool showing);
    bool ClipboardHasElements() const;
    void UpdateWindowMenu();
    void ShowPauseState();
    void ForgetHints();

    std::unique_ptr<MessageSink> OwnSink;
    MessageSink *Messages = nullptr;
    std::unique_ptr<tScreen> Document;
    std::unique_ptr<tGuiRun> Environment;
    std::unique_ptr<tSession> Session;
    std::string EventFile;
    tEventFormat EventFormat = tEventFormat::Csv;
    // The log of the run last recorded, of the document it was recorded from; RecordedFile is
    // where it was put.
    std::unique_ptr<tEventLog> EventLog;
    const tScreen *EventLogDoc = nullptr;
    std::string RecordedFile;
    tEventFormat EventLogFormat = tEventFormat::Csv;
    tRunControl *Control = nullptr; // the session's
    class tMainRequests;
    std::unique_ptr<tMainRequests> Requests;
    std::unique_ptr<tSessionSignals> Signals;

    QMdiArea *Mdi = nullptr;
    tDraw *Draw = nullptr;
    TScript *Script = nullptr;
    std::unique_ptr<tResultWindows> Results;
    tWindowLayout *Arrangement = nullptr; // owned by the frame area
    std::array<QWidget *, 6> Children{};
    std::array<QMdiSubWindow *, 6> Frames{};
    tWindowKind ActiveWindowKind = wkGraph;
    std::set<tWindowKind> CopyDisabled{wkCharts};
    QFont ChartsFont;
    std::map<QString, QAction *> Actions;
    bool PresentationOn = false;
    bool AutoEditOn = false;
    bool ControlAfterRun = false;
};

} // namespace fv
