// One open model and the commands both front ends perform on it. A tSession owns the document
// (tScreen) and its run control, the program directories, the preferences of the settings file
// (view state, appearance scheme, window placements), the text extents kept for painting and the
// picture hooks; the front end lends it the message sink (message boxes, the
// command line's recorder, a test's tRecordingSink) and the run environment (pause query,
// refresh, recovery copies). Sessions share nothing: two of them may open, edit and run
// different models side by side, one per thread.
//
// Who calls what: the front end (the main window and the Graph window, flowvantage-cli, the
// experiment runner) calls the commands; windows read Doc() and Control() and are told of
// changes through tSessionObserver (the Qt layer turns them into signals). A command that
// refuses (a connection between the wrong elements) tells the user through the sink and leaves
// the document as it was. Commands run on the session's own thread; a session is not shared
// between threads.
//
// Every change to the document goes through the session: the named editing commands below, and
// Edit for the rest (a dialog's OK, a time line cell, New Project's settings). Each change that
// alters the model is one step of the undo stack (session/undo_stack.h, the commands in
// session/edit_commands.h); the document's modified flag is the stack's clean state. Undo never
// crosses a run: Run, Continue, the Reset of a run, New and Open forget the steps before them.
//
// The document-level rules (the six connect refusals, the block factory) are also available on
// a bare document, for the editor's tests and tools that have no session.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/run_control.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "session/edit_commands.h"
#include "session/undo_stack.h"

namespace fv {

// Told after a command changed the session; every hook defaults to nothing.
class tSessionObserver {
public:
    virtual ~tSessionObserver() = default;
    // New or Open replaced the document's contents (the views rebuild, the zoom is 1 again).
    virtual void DocumentReplaced() {}
    // Elements were added, removed, moved or edited: the views repaint.
    virtual void DocumentChanged() {}
    // The run flags changed (a run was forgotten, started, paused, ended or reset).
    virtual void RunStateChanged() {}
    // The undo stack changed: the Undo and Redo texts and the modified flag follow.
    virtual void HistoryChanged() {}
};

// What Open did.
struct tOpenOutcome {
    tLoadOutcome Load;
    // The file was of an older format: it is converted in memory and the document is modified
    // ("Converting old model to current format." was shown).
    bool Converted = false;
    bool Ok() const { return Load.Ok(); }
};

// Why a connection was refused; each has its message (RefusalText).
enum class tConnectResult {
    Connected,
    TargetIsStart,   // "No input to Start block"
    SourceIsStop,    // "No exit from Stop block"
    NotABox,         // "Must connect to a box"
    Compound,        // "Cannot connect directly to compound node"
    Itself,          // "Cannot connect a box to itself"
    AlreadyConnected // "Nodes are already connected"
};
const char *RefusalText(tConnectResult result);

// The connect rules on a bare document: a refusal is shown (caption "Error") and nothing
// changes; otherwise a connector (weight 1, assembly count 1, no load/unload) from the centre of
// source to the centre of target is appended and selected. The network build and the undo step
// are the caller's (tSession::Connect).
tConnectResult ConnectElements(tScreen &doc, tElement &source, tElement &target, MessageSink &sink);

// A new block of the kind (kindStart, kindProcess, kindSync, kindAssemble, kindStop) with its
// top-left corner at (x, y): from the kind's template in the work directory when there is a
// current one, else the factory block snapped to the view's grid; inserted at position 0 with a
// fresh schedule of the document's cycle length. Returns the block.
tBlock &InsertNewBlock(tScreen &doc, const tDirectories &dirs, const tViewState &view, tKind kind,
                       int x, int y, MessageSink &sink);

class tSession {
public:
    // A session with its own, empty document.
    tSession(MessageSink &sink, tRunEnvironment &env);
    // A session on a document someone else owns (a model built in code); it must outlive the
    // session.
    tSession(tScreen &doc, MessageSink &sink, tRunEnvironment &env);
    tSession(const tSession &) = delete;
    tSession &operator=(const tSession &) = delete;
    ~tSession();

    tScreen &Doc() { return Document; }
    const tScreen &Doc() const { return Document; }
    tRunControl &Control() { return *Controller; }
    const tRunControl &Control() const { return *Controller; }
    MessageSink &Sink() { return Messages; }

    // The program state this session works with. The front end finds the directories at start-up
    // and reads the settings file into the preferences; a new session has the built-in ones.
    tDirectories &Directories() { return Dirs; }
    const tDirectories &Directories() const { return Dirs; }
    tPreferences &Preferences() { return Prefs; }
    const tPreferences &Preferences() const { return Prefs; }
    tViewState &View() { return Prefs.View; }
    const tViewState &View() const { return Prefs.View; }
    tAppearance &Appearance() { return Prefs.Scheme; }
    const tAppearance &Appearance() const { return Prefs.Scheme; }
    tTextCache &TextCache() { return Texts; }
    tPictureHooks &Pictures() { return PictureHooks; }
    // A paint context on this session's view state, scheme and kept extents; the run facts are
    // the caller's.
    tDrawContext DrawContext() { return tDrawContext(Prefs.View, Prefs.Scheme, Texts); }

    // Observers are not owned and must outlive the session or be removed first.
    void AddObserver(tSessionObserver &observer);
    void RemoveObserver(tSessionObserver &observer);

    // ---- File commands (the questions before them, such as saving a modified model, and the
    // choice of a file name are the front end's).

    // An empty model: network built, run forgotten, clock tick not set, not modified.
    void New();
    // Replaces the document by the file's: the load's messages go to the sink (or to the given
    // one), a faulty record shows "Cannot read model" (caption "Error") unless the loader gave
    // its own text, the network is built and the run forgotten. A failed load leaves what the
    // loader left, under no file's name ("NONAME.FVG") and not modified, so that no Save
    // writes it over the damaged file.
    tOpenOutcome Open(const std::string &fileName);
    tOpenOutcome Open(const std::string &fileName, MessageSink &messages);
    // The same on the file's bytes already in memory; fileName becomes the document's.
    tOpenOutcome Open(std::span<const std::uint8_t> bytes, const std::string &fileName,
                      MessageSink &messages);
    // The document is emptied for the program's end: not modified, no steps, nobody told.
    void Close();
    // A change that is where the document starts rather than an edit (a new model's time frame,
    // a seed given on the command line): the steps before it are forgotten and the document is as
    // modified as it was.
    void Settle(const std::function<void(tScreen &)> &change);
    // Writes the document under the given name (Save: its own name; Save As: a new one, with
    // the created and saved dates set to now). A saved model's run can no longer be continued.
    bool Save(const std::string &fileName);
    bool SaveAs(const std::string &fileName);

    // ---- Editing commands (each is one undoable step, builds the network where the shape
    // changed and tells the observers).

    // Whether the document may be edited now: not while the tick loop runs.
    bool CanEdit() const;

    // What an edit needs afterwards: the network built again, nothing, or (Layout) nothing and
    // the model counts as unchanged when it was (Fit to window arranges the drawing for the
    // window, which asks for no Save).
    enum class tRebuild { Network, None, Layout };
    // The general editing command. change runs on the document (and may change the appearance
    // scheme and the grid of the view); when the model's file image, the scheme or the grid differ
    // afterwards, that is one step named what ("Edit Node", "Colors", ...), the network is built
    // again unless rebuild says None, and the observers are told. Returns whether anything
    // changed. A change that throws leaves the document as it was and the error goes on. An Edit
    // inside a change is part of the outer step. Refused (false) while the tick loop runs.
    bool Edit(const std::string &what, const std::function<void(tScreen &)> &change,
              tRebuild rebuild = tRebuild::Network);

    tConnectResult Connect(tElement &source, tElement &target);
    tBlock &NewBlock(tKind kind, int x, int y);
    // A new label or compound node (made and measured by the window) joins the document as one
    // step named what: a label on top, a compound node before the first connector (or last but
    // one when there is none).
    void AddElement(const std::string &what, std::unique_ptr<tElement> element);
    // The element at the position leaves the document (a clone leaves its ring first); the
    // selection is cleared.
    void Delete(int position);
    // The elements at the positions leave the document as one step ("Delete"), with their
    // connectors; the selection is cleared.
    void DeleteElements(std::vector<int> positions) {
        DeleteElements(std::move(positions), "Delete");
    }
    // Moves the element by (dx, dy) world units and snaps it to the grid when the grid is on.
    void Move(tElement &element, int dx, int dy);
    // Moves the elements at the positions by (dx, dy), each snapped to the grid: one "Move" step
    // that merges with the move just before it of the same elements.
    void MoveElements(const std::vector<int> &positions, int dx, int dy);
    tProcessBlock &Clone(tProcessBlock &original);
    // Cut: the elements at the positions leave the document as one step named what.
    void DeleteElements(std::vector<int> positions, const std::string &what);
    // The elements of a clipboard model file (session/clipboard.h) join the document as one step
    // ("Paste"): their top-left corner at the point when one is given, else where they were
    // copied from, offset by the grid size. A block whose name repeats one in the document takes
    // PastedName's. The first pasted element is selected. Returns the pasted elements' positions;
    // none when the bytes hold no element or are not a model file.
    std::vector<int> Paste(std::span<const std::uint8_t> clip,
                           std::optional<std::array<int, 2>> at = std::nullopt);
    // The selected element (-1: none). Not a step of its own: Undo gives back the selection of
    // the state it returns to.
    void Select(int position);

    // ---- Undo and redo.

    const tUndoStack &History() const { return Stack; }
    void Undo();
    void Redo();

    // ---- Run commands.

    tRunOutcome Run();
    tRunOutcome Continue();
    void Reset();
    void ForgetRun(tRunControl::tForget clock);
    // The run's counters and histograms start again (the model is unchanged).
    void ClearStatistics();
    // A change the model file does not hold (the Charts window's font) still asks for a Save.
    void MarkModified();
    // "Hide Pictures": a display choice of this session, not part of the model.
    void SetHidePictures(bool hide);
    // The run options of No variance and Animate.
    void SetNoVariance(bool on);
    // The listener of the next runs' events (the event log); null for none.
    void SetEventSink(tEventSink *sink);
    void SetAnimate(bool on);

private:
    // Open with the loader given.
    tOpenOutcome OpenWith(const std::function<tLoadOutcome(tScreen &)> &load,
                          MessageSink &messages);
    friend class tSnapshotCommand;
    friend class tMoveCommand;

    template<class F> void Tell(F &&hook);
    void StartHistory();
    void Step(const std::function<void()> &move);
    void HistoryMoved();
    tSnapshot Take();
    tPlaces Places() const;
    // What Undo and Redo give back; the observers are told by the caller.
    void Restore(const tSnapshot &snapshot);
    void RestorePlaces(const tPlaces &places);
    void GivePictures(tElement &e);

    MessageSink &Messages;
    tDirectories Dirs;
    tPreferences Prefs;
    tTextCache Texts;
    tPictureHooks PictureHooks;
    std::unique_ptr<tScreen> OwnDocument; // empty when the document is lent
    tScreen &Document;
    std::unique_ptr<tRunControl> Controller;
    std::vector<tSessionObserver *> Observers;
    tUndoStack Stack;
    bool Editing = false;
    // The image of the state the last step ended in (or an Undo or Redo read back).
    std::shared_ptr<const std::vector<std::uint8_t>> LastImage;
    // Pictures by file name, given back to the elements a snapshot brings back.
    std::vector<std::pair<std::string, tBitmap>> PictureCache;
};

} // namespace fv
