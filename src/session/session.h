// One open model and the commands both front ends perform on it. A tSession owns the document
// (tScreen) and its run control; the front end lends it the message sink (message boxes, the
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
// The document-level rules (the six connect refusals, the block factory) are also available on
// a bare document, for the editor's tests and tools that have no session.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"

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
// source to the centre of target is appended and selected, and the document is modified. The
// network build is the caller's.
tConnectResult ConnectElements(tScreen &doc, tElement &source, tElement &target, MessageSink &sink);

// A new block of the kind (kindStart, kindProcess, kindSync, kindAssemble, kindStop) with its
// top-left corner at (x, y): from the kind's template when there is a current one, else the
// factory block; inserted at position 0 with a fresh schedule of the document's cycle length,
// and the document is modified. Returns the block.
tBlock &InsertNewBlock(tScreen &doc, int kind, int x, int y, MessageSink &sink);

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
    // loader left.
    tOpenOutcome Open(const std::string &fileName);
    tOpenOutcome Open(const std::string &fileName, MessageSink &messages);
    // Writes the document under the given name (Save: its own name; Save As: a new one, with
    // the created and saved dates set to now). A saved model's run can no longer be continued.
    bool Save(const std::string &fileName);
    bool SaveAs(const std::string &fileName);

    // ---- Editing commands (each builds the network where the shape changed and tells the
    // observers).

    tConnectResult Connect(tElement &source, tElement &target);
    tBlock &NewBlock(int kind, int x, int y);
    // The element at the position leaves the document (a clone leaves its ring first); the
    // selection is cleared.
    void Delete(int position);
    // Moves the element by (dx, dy) world units and snaps it to the grid when the grid is on.
    void Move(tElement &element, int dx, int dy);
    tProcessBlock &Clone(tProcessBlock &original);

    // ---- Run commands.

    tRunOutcome Run();
    tRunOutcome Continue();
    void Reset();
    void ForgetRun(tRunControl::tForget clock);

private:
    template<class F> void Tell(F &&hook);

    MessageSink &Messages;
    std::unique_ptr<tScreen> OwnDocument; // empty when the document is lent
    tScreen &Document;
    std::unique_ptr<tRunControl> Controller;
    std::vector<tSessionObserver *> Observers;
};

} // namespace fv
