/*
 * Carries out the commands on one open model and keeps the document, its run and its undo history
 * in step. Most edits pass through Edit, which takes a snapshot before and after the change,
 * rebuilds the network where asked and pushes a step only if the two differ; moves take a lighter
 * path that records rectangles. Restore and RestorePlaces bring such states back. Opening a model
 * or starting a run clears the steps, and the modified flag follows the stack's clean state.
 * Observers hear of document and run changes after the state has settled.
 */
#include "session/session.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/network.h"
#include "model/defaults.h"
#include "model/errors.h"
#include "model/geometry.h"
#include "model/settings.h"
#include "model/text.h"
#include "session/clipboard.h"

namespace fv {

namespace {

bool IsBox(const tElement &e) {
    return IsListedBlock(e);
}

bool IsBoxOfKind(const tElement &e, tKind kind) {
    return IsBox(e) && e.Kind == kind;
}

bool IsCompound(const tElement &e) {
    return dynamic_cast<const tCompound *>(&e) != nullptr;
}

} // namespace

// Connected has no message and yields an empty text; ConnectElements asks for a text only after
// ruling it out.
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
    return "";
}

namespace {

// The tests run in a fixed order and the first that fails decides the message. A Start block
// joined to itself is reported as TargetIsStart, not Itself, and an element that is neither box
// nor compound node gives NotABox even when the other end is a compound node.
tConnectResult CheckConnection(const tScreen &doc, const tElement &source, const tElement &target) {
    if (IsBoxOfKind(target, kindStart))
        return tConnectResult::TargetIsStart;
    if (IsBoxOfKind(source, kindStop))
        return tConnectResult::SourceIsStop;
    auto connectable = [](const tElement &e) { return IsBox(e) || IsCompound(e); };
    if (!connectable(source) || !connectable(target))
        return tConnectResult::NotABox;
    if (IsCompound(source) || IsCompound(target))
        return tConnectResult::Compound;
    if (&source == &target)
        return tConnectResult::Itself;
    // Direction is ignored: with a connector from A to B in place, both A to B and B to A are
    // refused.
    for (int i = 0; i < doc.Count(); ++i) {
        const auto *c = dynamic_cast<const tConnector *>(doc.At(i));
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
    // Read before the append, the count is the index the connector will get: with 4 elements at 0
    // to 3, the new one lands at 4 and is already selected.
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
    return result;
}

tBlock &InsertNewBlock(tScreen &doc, const tDirectories &dirs, const tViewState &view, tKind kind,
                       int x, int y, MessageSink &sink) {
    // A true result means the template's block is already in the document at position 0, which the
    // lookup after this branch relies on.
    if (!ReadDefault(dirs, kind, x, y, doc, sink)) {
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
        // kindStop has no case of its own, so a kind not listed above makes a Stop block too.
        default:
            block = std::make_unique<tStopBlock>(x, y, length);
            break;
        }
        SnapElement(*block, view);
        doc.Insert(0, std::move(block));
    }
    // Both paths leave the new block at position 0. Its schedule is replaced even when it came
    // from a template, so that it has this document's cycle length and not the template's.
    tBlock &b = *doc.At(0)->AsBlock();
    b.Node().Schedule = Schedule(doc.BlocksPerCycle);
    return b;
}

// Members are initialised in the order the class declares them: OwnDocument first, so that the
// reference Document binds to a live object, and the controller after both, as it takes that
// reference.
tSession::tSession(MessageSink &sink, tRunEnvironment &env)
    : Messages(sink)
    , OwnDocument(std::make_unique<tScreen>())
    , Document(*OwnDocument)
    , Controller(std::make_unique<tRunControl>(Document, sink, env)) {
    // The run context points into this session's own preferences, so it sees later changes of the
    // view without being told. The session cannot be copied, which keeps the address valid.
    Controller->Ctx.View = &Prefs.View;
    StartHistory();
}

tSession::tSession(tScreen &doc, MessageSink &sink, tRunEnvironment &env)
    : Messages(sink)
    , Document(doc)
    , Controller(std::make_unique<tRunControl>(Document, sink, env)) {
    Controller->Ctx.View = &Prefs.View;
    StartHistory();
}

tSession::~tSession() = default;

// A lent document may arrive already modified. Making the clean state unreachable keeps it so
// whatever is undone, and this happens before Changed is set, so HistoryMoved does not run for it.
void tSession::StartHistory() {
    if (Document.Modified)
        Stack.SetUnreachableClean();
    Stack.Changed = [this] { HistoryMoved(); };
}

// The modified flag is derived from the stack here, so a value written to it directly is lost at
// the next change of the history. Code that wants the document modified goes through the stack, as
// MarkModified does.
void tSession::HistoryMoved() {
    Document.Modified = !Stack.IsClean();
    Tell([](tSessionObserver &o) { o.HistoryChanged(); });
}

void tSession::AddObserver(tSessionObserver &observer) {
    Observers.push_back(&observer);
}

// Erases each entry of the observer, so one that was added twice, and told twice, is gone after a
// single call.
void tSession::RemoveObserver(tSessionObserver &observer) {
    std::erase(Observers, &observer);
}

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
    Controller->ForgetRun(tRunControl::tForget::RewindClock);
    // Set after the rewind above, so that TickNotSet is the value that remains.
    doc.ClockTick = TickNotSet;
    PictureCache.clear();
    // Clear first, then mark: the empty history becomes the clean state.
    Stack.Clear();
    Stack.SetClean();
    Tell([](tSessionObserver &o) { o.DocumentReplaced(); });
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

tOpenOutcome tSession::Open(const std::string &fileName) {
    return Open(fileName, Messages);
}

tOpenOutcome tSession::Open(const std::string &fileName, MessageSink &messages) {
    return OpenWith([&](tScreen &doc) { return LoadModel(doc, fileName, messages); }, messages);
}

tOpenOutcome tSession::Open(std::span<const std::uint8_t> bytes, const std::string &fileName,
                            MessageSink &messages) {
    return OpenWith(
        [&](tScreen &doc) { return LoadModelFromBytes(doc, bytes, fileName, messages); }, messages);
}

tOpenOutcome tSession::OpenWith(const std::function<tLoadOutcome(tScreen &)> &load,
                                MessageSink &messages) {
    tScreen &doc = Document;
    // Run and pictures belong to the old elements, so both go before the loader replaces them. The
    // stack is cleared after the load whether or not it succeeded, because its snapshots and
    // positions describe the old document.
    Controller->ForgetRun(tRunControl::tForget::RewindClock);
    PictureCache.clear();
    tOpenOutcome outcome;
    outcome.Load = load(doc);
    Stack.Clear();
    if (!outcome.Ok()) {
        // The loader has reported all but a faulty record; the views show what it left.
        if (outcome.Load.Result == tLoadResult::ReadError)
            messages.Show(outcome.Load.Message.empty() ? "Cannot read model" : outcome.Load.Message,
                          "Error", tIcon::Error);
        // A temporary tScreen supplies the default name, so that it is not spelled out a second
        // time here.
        doc.FileName = tScreen().FileName;
        Stack.SetClean();
        Tell([](tSessionObserver &o) { o.DocumentReplaced(); });
        Tell([](tSessionObserver &o) { o.RunStateChanged(); });
        return outcome;
    }
    Controller->NetworkBuild();
    Stack.SetClean();
    // The clean state is made unreachable after SetClean, so a converted document counts as
    // modified and no undo can make it look saved.
    if (outcome.Load.Header.Version() != ModelFileVersion) {
        outcome.Converted = true;
        Stack.SetUnreachableClean();
        messages.Show("Converting old model to current format.", "Version Control", tIcon::Warning);
    }
    Tell([](tSessionObserver &o) { o.DocumentReplaced(); });
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    return outcome;
}

void tSession::Close() {
    Document.Clear();
    Controller->ForgetRun(tRunControl::tForget::RewindClock);
    PictureCache.clear();
    Stack.Clear();
    Stack.SetClean();
}

// The clean state is read first, since the stack is cleared before the change and marked again
// after it. A clean document stays clean when its seed is set, a modified one stays modified.
// Neither CanEdit nor a network build is involved, so both are the caller's concern.
void tSession::Settle(const std::function<void(tScreen &)> &change) {
    const bool clean = Stack.IsClean();
    Stack.Clear();
    change(Document);
    if (clean)
        Stack.SetClean();
    else
        Stack.SetUnreachableClean();
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
}

// A failed write returns before the history or the run is touched. A successful one does not clear
// the steps but marks the current one clean, so undoing past a save makes the document modified
// and redoing up to it makes it clean again.
bool tSession::Save(const std::string &fileName) {
    if (!SaveModel(Document, fileName, Messages))
        return false;
    Stack.SetClean();
    Controller->ForgetRun(tRunControl::tForget::KeepClock);
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    return true;
}

bool tSession::SaveAs(const std::string &fileName) {
    // The dates are set before the write so that the new file can carry them.
    Document.Created = Document.Saved = DateNow();
    return Save(fileName);
}

// ---- Editing

bool tSession::CanEdit() const {
    return !Controller->Running();
}

// The model is kept as the bytes of its file image. When these equal LastImage the older buffer is
// shared and the new one dropped, so the end of one step and the start of the next hold one copy
// between them.
tSnapshot tSession::Take() {
    tSnapshot s;
    auto image = std::make_shared<const std::vector<std::uint8_t>>(ModelImage(Document));
    if (LastImage && *LastImage == *image)
        image = LastImage;
    s.Model = std::move(image);
    s.Scheme = Prefs.Scheme;
    s.GridSnap = Prefs.View.GridSnap;
    s.GridSize = Prefs.View.GridSize;
    s.Overlay = Prefs.View.Overlay;
    s.Frames = Prefs.View.Frames;
    s.Shadows = Prefs.View.Shadows;
    s.Selected = Document.Selected;
    return s;
}

void tSession::Restore(const tSnapshot &snapshot) {
    tScreen &doc = Document;
    // Loaded pictures are put aside by file name before the load replaces the elements, and
    // GivePictures hands them back below. A name already in the cache gets the newer picture.
    for (int i = 0; i < doc.Count(); ++i) {
        const tElement &e = *doc.At(i);
        if (!e.PictureLoaded || e.PictureFile.empty())
            continue;
        auto kept = std::find_if(PictureCache.begin(), PictureCache.end(),
                                 [&](const auto &p) { return p.first == e.PictureFile; });
        if (kept == PictureCache.end())
            PictureCache.emplace_back(e.PictureFile, e.Picture);
        else
            kept->second = e.Picture;
    }
    // A copy, not a reference, because the load works on the very document whose name is being
    // kept.
    const std::string fileName = doc.FileName;
    const tLoadOutcome load = LoadModelFromBytes(doc, *snapshot.Model, fileName, Messages);
    LastImage = snapshot.Model;
    if (!load.Ok())
        Messages.Show(load.Message.empty() ? "Cannot read model" : load.Message, "Error",
                      tIcon::Error);
    doc.FileName = fileName;
    // A selection beyond the last element becomes -1: with 3 elements, 2 is kept and 3 is dropped.
    doc.Selected = snapshot.Selected < doc.Count() ? snapshot.Selected : std::int16_t{-1};
    for (int i = 0; i < doc.Count(); ++i)
        GivePictures(*doc.At(i));
    Prefs.Scheme = snapshot.Scheme;
    Prefs.View.GridSnap = snapshot.GridSnap;
    Prefs.View.GridSize = snapshot.GridSize;
    Prefs.View.Overlay = snapshot.Overlay;
    Prefs.View.Frames = snapshot.Frames;
    Prefs.View.Shadows = snapshot.Shadows;
    // The records a run filled are new ones now: that run can no longer go on. The build gives
    // each record its block's name; the step gives back the names it holds.
    Controller->ForgetRun(tRunControl::tForget::KeepClock);
    // Both passes visit the blocks in the same order, so the n-th name collected goes back to the
    // n-th block. This holds only while NetworkBuild neither adds, removes nor reorders elements.
    std::vector<std::string> names;
    for (int i = 0; i < doc.Count(); ++i)
        if (const tBlock *b = doc.At(i)->AsBlock())
            names.push_back(b->Node().Name);
    Controller->NetworkBuild();
    auto name = names.begin();
    for (int i = 0; i < doc.Count(); ++i)
        if (tBlock *b = doc.At(i)->AsBlock())
            b->Node().Name = *name++;
}

// An element without a picture file, or with one the cache does not hold, stays as it is. Paste
// uses this too, for the elements it brings in.
void tSession::GivePictures(tElement &e) {
    if (e.PictureFile.empty())
        return;
    auto kept = std::find_if(PictureCache.begin(), PictureCache.end(),
                             [&](const auto &p) { return p.first == e.PictureFile; });
    if (kept != PictureCache.end()) {
        e.Picture = kept->second;
        e.PictureLoaded = true;
    }
}

// One rectangle per element in document order: the index is the position, so the list fits only
// while no element is added, removed or reordered.
tPlaces tSession::Places() const {
    tPlaces places;
    places.reserve(static_cast<std::size_t>(Document.Count()));
    for (int i = 0; i < Document.Count(); ++i) {
        const tElement &e = *Document.At(i);
        places.push_back({e.Left, e.Top, e.Right, e.Bottom});
    }
    return places;
}

void tSession::RestorePlaces(const tPlaces &places) {
    // The smaller count bounds the loop, so a list taken at another document size cannot be read
    // past either end.
    const int n = std::min(Document.Count(), static_cast<int>(places.size()));
    for (int i = 0; i < n; ++i) {
        tElement &e = *Document.At(i);
        const auto &p = places[static_cast<std::size_t>(i)];
        e.Left = p[0];
        e.Top = p[1];
        e.Right = p[2];
        e.Bottom = p[3];
    }
}

bool tSession::Edit(const std::string &what, const std::function<void(tScreen &)> &change,
                    tRebuild rebuild) {
    // A nested call takes no snapshot, builds no network and ignores its own rebuild argument, and
    // it returns true even if nothing changed. The outer call must therefore ask for the build
    // when an inner change needs one.
    if (Editing) {
        change(Document);
        return true;
    }
    if (!CanEdit())
        return false;
    tSnapshot before = Take();
    Editing = true;
    // Editing has to be cleared on both ways out, or later edits would pass for nested ones and
    // record no step. The states are compared before restoring because Restore makes the elements
    // anew and forgets the run, which is needless when the change threw before altering anything.
    try {
        change(Document);
    } catch (...) {
        Editing = false;
        if (!Take().SameState(before)) {
            Restore(before);
            Tell([](tSessionObserver &o) { o.DocumentChanged(); });
            Tell([](tSessionObserver &o) { o.RunStateChanged(); });
        }
        throw;
    }
    Editing = false;
    tSnapshot after = Take();
    LastImage = after.Model;
    if (after.SameState(before)) {
        // A new selection alone makes no step and still returns false, but the observers are told
        // so that the views can show it.
        if (after.Selected != before.Selected)
            Tell([](tSessionObserver &o) { o.DocumentChanged(); });
        return false;
    }
    // The build is part of the step (it names the records), so the state is kept after it.
    if (rebuild == tRebuild::Network) {
        Controller->NetworkBuild();
        after = Take();
        LastImage = after.Model;
    }
    Stack.PushDone(std::make_unique<tSnapshotCommand>(
        *this, what, std::move(before), std::move(after), rebuild == tRebuild::Layout));
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    return true;
}

void tSession::MarkModified() {
    if (Stack.IsClean())
        Stack.SetUnreachableClean();
}

tConnectResult tSession::Connect(tElement &source, tElement &target) {
    tConnectResult result = tConnectResult::Connected;
    // A refused connection leaves the document unchanged, so Edit finds equal states and pushes no
    // step; result carries the reason out of the lambda.
    Edit("Connect", [&](tScreen &doc) { result = ConnectElements(doc, source, target, Messages); });
    return result;
}

tBlock &tSession::NewBlock(tKind kind, int x, int y) {
    tBlock *block = nullptr;
    Edit(std::string("New ") + KindName(kind), [&](tScreen &doc) {
        block = &InsertNewBlock(doc, Dirs, Prefs.View, kind, x, y, Messages);
    });
    // The pointer stays null when Edit refused to run the change. The reference returned otherwise
    // lasts only until the elements are made anew, as when an undo reads a snapshot back.
    if (block == nullptr)
        throw HalvernError("The model cannot be edited while it runs");
    return *block;
}

void tSession::AddElement(const std::string &what, std::unique_ptr<tElement> element) {
    Edit(
        what,
        [&](tScreen &doc) {
            if (dynamic_cast<const tCompound *>(element.get()) == nullptr) {
                doc.Insert(0, std::move(element));
                return;
            }
            // FirstConnector equal to the count means there is no connector. The compound node
            // then goes before the last element: with 5 elements to position 4, and in an empty
            // document to 0, where the bound keeps -1 out.
            int position = doc.FirstConnector();
            if (position == doc.Count())
                position = std::max(doc.Count() - 1, 0);
            doc.Insert(position, std::move(element));
        },
        tRebuild::None);
}

void tSession::Delete(int position) {
    DeleteElements({position});
}

void tSession::DeleteElements(std::vector<int> positions, const std::string &what) {
    tScreen &doc = Document;
    // Positions outside the document are dropped and repeated ones merged: with 6 elements, {2, 5,
    // 5, -1} becomes {5, 2}. The sort has to precede unique, which removes only neighbouring
    // duplicates.
    std::erase_if(positions, [&](int p) { return p < 0 || p >= doc.Count(); });
    if (positions.empty())
        return;
    // From the highest position down: the lower ones stay where they are.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // Pointers are kept instead of positions, because destroying an element can take its
    // connectors along, and a position noted beforehand would then name another element.
    std::vector<const tElement *> doomed;
    for (int p : positions)
        doomed.push_back(doc.At(p));
    Edit(what, [&](tScreen &d) {
        for (const tElement *e : doomed) {
            // A connector of an element deleted before it has gone already.
            const int at = d.IndexOf(e);
            if (at < 0)
                continue;
            tElement *element = d.At(at);
            // The clone leaves its ring while it still exists, so that no remaining clone links to
            // a destroyed block.
            if (IsBoxOfKind(*element, kindProcess) &&
                element->AsBlock()->Node().CloneLink != nullptr)
                UnlinkClone(d, *element->AsBlock());
            d.DestroyAt(at);
        }
        d.Selected = -1;
    });
}

void tSession::Move(tElement &element, int dx, int dy) {
    const int position = Document.IndexOf(&element);
    if (position >= 0)
        MoveElements({position}, dx, dy);
}

// Works without Edit: the step holds rectangles rather than model images, and no network is built.
// The places of the whole document are compared, so a shift of elements beyond those listed is
// recorded too.
void tSession::MoveElements(const std::vector<int> &positions, int dx, int dy) {
    if (!CanEdit())
        return;
    tPlaces before = Places();
    std::vector<int> moved;
    for (int p : positions) {
        if (p < 0 || p >= Document.Count())
            continue;
        tElement &e = *Document.At(p);
        e.Move(dx, dy);
        SnapElement(e, Prefs.View);
        moved.push_back(p);
    }
    tPlaces after = Places();
    // Equal places mean that no position was valid or that snapping took the move back; neither
    // makes a step.
    if (after == before)
        return;
    Stack.PushDone(std::make_unique<tMoveCommand>(*this, std::move(moved), std::move(before),
                                                  std::move(after)));
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
}

std::vector<int> tSession::Paste(std::span<const std::uint8_t> clip,
                                 std::optional<std::array<int, 2>> at) {
    // The clip is read into a separate document with a recording sink, so bytes that are not a
    // model leave the open document alone and show no message.
    tScreen incoming;
    tRecordingSink quiet;
    if (!LoadModelFromBytes(incoming, clip, Document.FileName, quiet).Ok() || incoming.Count() == 0)
        return {};
    // Finds the top-left corner of the clip, leaving out connectors and elements that have an
    // owner. The first flag is needed because a start value of 0 would win over positive
    // coordinates: lefts of 40 and 70 must give 40, not 0.
    int left = 0, top = 0;
    bool first = true;
    for (int i = 0; i < incoming.Count(); ++i) {
        const tElement &e = *incoming.At(i);
        if (e.Owner != nullptr || dynamic_cast<const tConnector *>(&e) != nullptr)
            continue;
        const tWorldRect b = e.Bounds();
        const int l = std::min(b.Left, b.Right), t = std::min(b.Top, b.Bottom);
        left = first ? l : std::min(left, l);
        top = first ? t : std::min(top, t);
        first = false;
    }
    // Without a point the shift is the grid size but at least 10: a grid of 4 gives 10, one of 25
    // gives 25. With a point, a corner at 40 pasted at 100 shifts by 60. The point is snapped
    // rather than each element, so the distances within the clip are kept.
    int dx = std::max(10, static_cast<int>(Prefs.View.GridSize)), dy = dx;
    if (at) {
        int x = (*at)[0], y = (*at)[1];
        if (Prefs.View.GridSnap && Prefs.View.GridSize > 0) {
            x = SnapValue(x, Prefs.View.GridSize);
            y = SnapValue(y, Prefs.View.GridSize);
        }
        dx = x - left;
        dy = y - top;
    }
    std::vector<const tElement *> pasted;
    Edit("Paste", [&](tScreen &doc) {
        std::vector<std::unique_ptr<tElement>> items;
        while (incoming.Count() > 0)
            items.push_back(incoming.Delete(0));
        // Blocks and labels go on top in their order, compound nodes before the connectors,
        // connectors last: every connector still comes after both of its ends.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            tElement &e = **it;
            e.Move(dx, dy);
            GivePictures(e);
        }
        // Runs backwards because each item goes in at 0: A, B, C are inserted C first and end up
        // as A, B, C. A moved item leaves a null pointer in the list, which the later passes skip.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (dynamic_cast<tConnector *>(it->get()) == nullptr &&
                dynamic_cast<tCompound *>(it->get()) == nullptr) {
                if (tBlock *b = (*it)->AsBlock()) {
                    // The name is chosen before the insertion, against a document that already
                    // holds the blocks pasted before this one.
                    b->Name = PastedName(doc, b->Name);
                    b->Node().Name = b->Name;
                }
                pasted.push_back(it->get());
                doc.Insert(0, std::move(*it));
            }
        for (auto &item : items)
            if (item && dynamic_cast<tCompound *>(item.get()) != nullptr) {
                pasted.push_back(item.get());
                // Looked up again for each node, since each insertion pushes the first connector
                // one place down; the nodes thus keep their order.
                doc.Insert(doc.FirstConnector(), std::move(item));
            }
        for (auto &item : items)
            if (item) {
                pasted.push_back(item.get());
                doc.Append(std::move(item));
            }
        // There is a front element here: an empty clip returned early, and each item passes
        // through exactly one of the three loops that fill the list.
        doc.Selected = static_cast<std::int16_t>(doc.IndexOf(pasted.front()));
    });
    // Positions are read only now, since later insertions shifted the elements placed earlier.
    // When Edit refused, the list is empty and so is the result.
    std::vector<int> positions;
    for (const tElement *e : pasted)
        if (const int p = Document.IndexOf(e); p >= 0)
            positions.push_back(p);
    std::sort(positions.begin(), positions.end());
    return positions;
}

tProcessBlock &tSession::Clone(tProcessBlock &original) {
    tProcessBlock *copy = nullptr;
    Edit("Clone", [&](tScreen &doc) { copy = &CloneBlock(doc, original, Prefs.View); });
    // As in NewBlock, null means that Edit did not run the change.
    if (copy == nullptr)
        throw HalvernError("The model cannot be edited while it runs");
    return *copy;
}

// A position outside the document clears the selection instead of being clamped: with 3 elements,
// 3 gives -1. No observer is told.
void tSession::Select(int position) {
    Document.Selected =
        position >= 0 && position < Document.Count() ? static_cast<std::int16_t>(position) : -1;
}

void tSession::Undo() {
    if (CanEdit() && Stack.CanUndo())
        Step([this] { Stack.Undo(); });
}

void tSession::Redo() {
    if (CanEdit() && Stack.CanRedo())
        Step([this] { Stack.Redo(); });
}

// Both hooks are sent after either kind of step, because nothing here tells whether a snapshot or
// only rectangles were given back.
void tSession::Step(const std::function<void()> &move) {
    move();
    // A step read back made the elements anew and forgot the run.
    Tell([](tSessionObserver &o) { o.DocumentChanged(); });
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

// ---- Running

tRunOutcome tSession::Run() {
    // Cleared before the run starts, because reading a snapshot back afterwards would replace the
    // elements whose records the run filled. The observers are told once the controller returns.
    Stack.Clear();
    const tRunOutcome outcome = Controller->Run();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    return outcome;
}

tRunOutcome tSession::Continue() {
    Stack.Clear();
    const tRunOutcome outcome = Controller->Continue();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
    return outcome;
}

void tSession::Reset() {
    // Asked before the controller resets. Without a run there is nothing an undo could cross, so
    // the steps stay.
    if (Controller->RunExists())
        Stack.Clear();
    Controller->Reset();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

void tSession::ForgetRun(tRunControl::tForget clock) {
    Controller->ForgetRun(clock);
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

// Sets the flag without a step and without telling the observers, so a repaint is up to the
// caller.
void tSession::SetHidePictures(bool hide) {
    Document.HidePictures = hide;
}

void tSession::SetEventSink(tEventSink *sink) {
    // Only the pointer is stored here: the listener stays the caller's and must live as long as a
    // run may report to it.
    Controller->Ctx.Events = sink;
}

void tSession::SetNoVariance(bool on) {
    Controller->SetNoVariance(on);
}

void tSession::SetAnimate(bool on) {
    Controller->SetAnimate(on);
}

void tSession::ClearStatistics() {
    Controller->ClearStatistics();
    Tell([](tSessionObserver &o) { o.RunStateChanged(); });
}

} // namespace fv
