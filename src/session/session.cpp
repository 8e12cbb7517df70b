/*
 * Carries out the edit, file and run commands on one model document. The connect rules and the
 * block factory work on a bare tScreen; the session methods wrap them, have the run control
 * rebuild the network where that is needed, and tell the observers last, by direct calls, so that
 * these find the finished state. A refused connection or a failed save returns without telling
 * them, while a failed Open still does, since the loader may have altered the document.
 */
#include "session/session.h"

#include <algorithm>
#include <utility>

#include "engine/network.h"
#include "model/defaults.h"
#include "model/geometry.h"
#include "model/settings.h"
#include "model/text.h"

namespace fv {

namespace {

bool IsBox(const tElement &e) {
    return IsListedBlock(e);
}

bool IsBoxOfKind(const tElement &e, int kind) {
    return IsBox(e) && e.Kind == kind;
}

bool IsCompound(const tElement &e) {
    return dynamic_cast<const tCompound *>(&e) != nullptr;
}

} // namespace

const char *RefusalText(tConnectResult result) {
    switch (result) {
    case tConnectResult::Connected:
        break;
    case tConnectResult::TargetIsStart:
        return "No input to Start block";
    case tConnectResult::SourceIsStop:
        return "No exit from Stop block";
    case tConnectResult::NotABox:
        return "Must connect to a box";
    case tConnectResult::Compound:
        return "Cannot connect directly to compound node";
    case tConnectResult::Itself:
        return "Cannot connect a box to itself";
    case tConnectResult::AlreadyConnected:
        return "Nodes are already connected";
    }
    // Connected comes here through its break, so success has an empty text. The switch has no
    // default, which lets a compiler warn when a new result has no case.
    return "";
}

namespace {

// The first rule that applies decides the message, so the order matters: a Start block connected
// to itself is refused as TargetIsStart, not as Itself.
tConnectResult CheckConnection(const tScreen &doc, const tElement &source, const tElement &target) {
    if (IsBoxOfKind(target, kindStart))
        return tConnectResult::TargetIsStart;
    if (IsBoxOfKind(source, kindStop))
        return tConnectResult::SourceIsStop;
    // Compounds pass this test only so that the next one can refuse them with their own message
    // instead of NotABox.
    auto connectable = [](const tElement &e) { return IsBox(e) || IsCompound(e); };
    if (!connectable(source) || !connectable(target))
        return tConnectResult::NotABox;
    if (IsCompound(source) || IsCompound(target))
        return tConnectResult::Compound;
    if (&source == &target)
        return tConnectResult::Itself;
    for (int i = 0; i < doc.Count(); ++i) {
        const auto *c = dynamic_cast<const tConnector *>(doc.At(i));
        // A connector in either direction counts: once source leads to target, the way back is
        // refused as well.
        if (c && ((c->Source == &source && c->Target == &target) ||
                  (c->Source == &target && c->Target == &source)))
            return tConnectResult::AlreadyConnected;
    }
    return tConnectResult::Connected;
}

} // namespace

tConnectResult ConnectElements(tScreen &doc, tElement &source, tElement &target,
                               MessageSink &sink) {
    const tConnectResult result = CheckConnection(doc, source, target);
    if (result != tConnectResult::Connected) {
        sink.Show(RefusalText(result), "Error", tIcon::Error);
        return result;
    }
    // Taken before the append, the count is the index the connector is about to get: with 5
    // elements present it is 5, counting from 0.
    doc.Selected = static_cast<std::int16_t>(doc.Count());
    auto connector = std::make_unique<tConnector>(&source, &target);
    connector->Weight = 1;
    connector->AssemblyCount = 1;
    connector->LoadUnload = -1;
    connector->Left = Clamp16(source.CentreX());
    connector->Top = Clamp16(source.CentreY());
    connector->Right = Clamp16(target.CentreX());
    connector->Bottom = Clamp16(target.CentreY());
    doc.Append(std::move(connector));
    doc.Modified = true;
    return result;
}

tBlock &InsertNewBlock(tScreen &doc, int kind, int x, int y, MessageSink &sink) {
    // A true result means that the template's block is already in the document at position 0; only
    // otherwise is a factory block built here.
    if (!ReadDefault(kind, x, y, doc, sink)) {
        const int length = doc.BlocksPerCycle;
        std::unique_ptr<tElement> block;
        switch (kind) {
        case kindStart:
            block = std::make_unique<tStartBlock>(x, y, length);
            break;
        case kindProcess:
            block = std::make_unique<tProcessBlock>(x, y, length);
            break;
        case kindSync:
            block = std::make_unique<tSyncBlock>(x, y, length);
            break;
        case kindAssemble:
            block = std::make_unique<tAssembleBlock>(x, y, length);
            break;
        // kindStop has no case of its own: like any kind not listed above, it gives a Stop block.
        default:
            block = std::make_unique<tStopBlock>(x, y, length);
            break;
        }
        doc.Insert(0, std::move(block));
    }
    // Both ways leave the new block at position 0, so it is fetched from there. The schedule is
    // replaced in either case, so one that came with the template does not survive.
    tBlock &b = *doc.At(0)->AsBlock();
    b.Node().Schedule = Schedule(doc.BlocksPerCycle);
    doc.Modified = true;
    return b;
}

// Members are initialised in the order the class declares them: OwnDocument must precede Document,
// which refers to it, and Document must precede Controller, which is given it. Destruction runs
// backwards, so the run control goes before the document.
tSession::tSession(MessageSink &sink, tRunEnvironment &env)
    : Messages(sink)
    , OwnDocument(std::make_unique<tScreen>())
    , Document(*OwnDocument)
    , Controller(std::make_unique<tRunControl>(Document, sink, env)) {}

// OwnDocument stays null here, so the end of the session leaves the lent document alone.
tSession::tSession(tScreen &doc, MessageSink &sink, tRunEnvironment &env)
    : Messages(sink)
    , Document(doc)
    , Controller(std::make_unique<tRunControl>(Document, sink, env)) {}

tSession::~tSession() = default;

void tSession::AddObserver(tSessionObserver &observer) {
    Observers.push_back(&observer);
}

void tSession::RemoveObserver(tSessionObserver &observer) {
    std::erase(Observers, &observer);
}

// Calls the hook on the observers in their order of registration. One added during the round is
// not in the copy and is told from the next round on.
template<class F> void tSession::Tell(F &&hook) {
    // A copy: an observer may remove itself while it is told.
    const std::vector<tSessionObserver *> observers = Observers;
    for (tSessionObserver *o : observers)
        hook(*o);
}

void tSession::New() {
    tScreen &doc = Document;
    doc.Clear();
    Controller->NetworkBuild();
    // Cleared after Clear and the network build, so that nothing they do to the flag outlasts it;
    // ClockTick is likewise set after the clock is rewound.
    doc.Modified = false;
    Controller->ForgetRun(tRunControl::tForget::RewindClock);
    doc.ClockTick = TickNotSet;
    Tell([](tSessionObserver &o) { o.DocumentReplaced(); });
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

tOpenOutcome tSession::Open(const std::string &fileName) {
    return Open(fileName, Messages);
}

tOpenOutcome tSession::Open(const std::string &fileName, MessageSink &messages) {
    tScreen &doc = Document;
    // Done before the load, so the old model's run is forgotten even when the load fails.
    Controller->ForgetRun(tRunControl::tForget::RewindClock);
    tOpenOutcome outcome;
    outcome.Load = LoadModel(doc, fileName, messages);
    if (!outcome.Ok()) {
        // The loader has reported all but a faulty record; the views show what it left.
        if (outcome.Load.Result == tLoadResult::ReadError)
            messages.Show(outcome.Load.Message.empty() ? "Cannot read model" : outcome.Load.Message,
                          "Error", tIcon::Error);
        Tell([](tSessionObserver &o) { o.DocumentReplaced(); });
        Tell([](tSessionObserver &o) { o.RunStateChanged(); });
        return outcome;
    }
    Controller->NetworkBuild();
    doc.Modified = false;
    // Any version other than the current one counts as converted, a newer number included.
    // Modified goes back to true because the file still holds the other format.
    if (outcome.Load.Header.Version() != ModelFileVersion) {
        outcome.Converted = true;
        doc.Modified = true;
        messages.Show("Converting old model to current format.", "Version Control", tIcon::Warning);
    }
    Tell([](tSessionObserver &o) { o.DocumentReplaced(); });
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    return outcome;
}

bool tSession::Save(const std::string &fileName) {
    if (!SaveModel(Document, fileName, Messages))
        return false;
    // Reached only after a successful write; after a failed one neither the flag nor the run is
    // touched here.
    Document.Modified = false;
    Controller->ForgetRun(tRunControl::tForget::KeepClock);
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    return true;
}

bool tSession::SaveAs(const std::string &fileName) {
    // Set before Save, so the dates are already in the document when SaveModel gets it.
    Document.Created = Document.Saved = DateNow();
    return Save(fileName);
}

tConnectResult tSession::Connect(tElement &source, tElement &target) {
    const tConnectResult result = ConnectElements(Document, source, target, Messages);
    if (result == tConnectResult::Connected) {
        Controller->NetworkBuild();
        Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    }
    return result;
}

tBlock &tSession::NewBlock(int kind, int x, int y) {
    tBlock &b = InsertNewBlock(Document, kind, x, y, Messages);
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    return b;
}

void tSession::Delete(int position) {
    tScreen &doc = Document;
    if (position < 0 || position >= doc.Count())
        return;
    tElement *e = doc.At(position);
    // A clone has to leave its ring while the block still exists: after DestroyAt the ring would
    // link to a destroyed block, and e itself is no longer valid.
    if (IsBoxOfKind(*e, kindProcess) && e->AsBlock()->Node().CloneLink != nullptr)
        UnlinkClone(doc, *e->AsBlock());
    doc.DestroyAt(position);
    // Deleting shifts the positions of later elements, so a kept index could point at a different
    // one.
    doc.Selected = -1;
    doc.Modified = true;
    Controller->NetworkBuild();
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
}

void tSession::Move(tElement &element, int dx, int dy) {
    element.Move(dx, dy);
    // Snapping follows the move, so with the grid on the final shift can differ from (dx, dy).
    SnapElement(element);
    Document.Modified = true;
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
}

tProcessBlock &tSession::Clone(tProcessBlock &original) {
    tProcessBlock &copy = CloneBlock(Document, original);
    Controller->NetworkBuild();
    Document.Modified = true;
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    return copy;
}

tRunOutcome tSession::Run() {
    // The observers are told once, after the controller has returned and whatever the outcome; the
    // start of the run is not announced from here.
    const tRunOutcome outcome = Controller->Run();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    return outcome;
}

tRunOutcome tSession::Continue() {
    const tRunOutcome outcome = Controller->Continue();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    return outcome;
}

void tSession::Reset() {
    Controller->Reset();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

void tSession::ForgetRun(tRunControl::tForget clock) {
    Controller->ForgetRun(clock);
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

} // namespace fv
