/*
 * Stores and loads default blocks, one template file per kind, and keeps rings of clones with
 * shared parameters. SaveAsDefault writes a block as if placed at the origin; ReadDefault puts it
 * at the requested point without ring links. A ring runs through CloneLink from block to block and
 * back to the first. CloneIndex holds the same link as a document position, so LinksToIndexes has
 * to follow a change of order before IndexesToLinks can restore the pointers.
 */
#include "model/defaults.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/file_io.h"
#include "model/geometry.h"
#include "model/model_file.h"
#include "model/settings.h"

namespace fv {

namespace {

bool IsTemplateKind(tKind kind) {
    return kind == kindStart || kind == kindProcess || kind == kindSync || kind == kindAssemble ||
           kind == kindStop;
}

void RemoveFile(const std::string &name) {
    std::error_code ec;
    std::filesystem::remove(name, ec);
}

// Position and ring links of the target stay untouched, so PropagateToClones can step on from it
// afterwards.
void CopyParameters(const tBlock &from, tBlock &to) {
    const tNode &e = from.Node();
    tNode &m = to.Node();
    to.Name = from.Name;
    m.Name = e.Name;
    m.Needs = e.Needs.Copy();
    m.NextQueue = e.NextQueue;
    m.SpillCount = e.SpillCount;
    m.Distribution = e.Distribution;
    m.Mean = e.Mean;
    m.Variance = e.Variance;
    m.FirstFire = e.FirstFire;
    m.AlwaysAccept = e.AlwaysAccept;
    m.FinishWork = e.FinishWork;
    m.CanInterrupt = e.CanInterrupt;
    m.NoQueue = e.NoQueue;
    m.Disposition = e.Disposition;
    m.InChart = e.InChart;
    m.TransactionValue = e.TransactionValue;
    m.Reserved = e.Reserved;
}

} // namespace

bool SaveAsDefault(const tDirectories &dirs, tBlock &block, MessageSink &sink) {
    tNode &node = block.Node();
    if (node.CloneLink) {
        sink.Show("Default node cannot be a clone", "Error", tIcon::Error);
        return false;
    }
    if (!node.Needs.Empty()) {
        sink.Show("Default node cannot use resources", "Error", tIcon::Error);
        return false;
    }
    const tKind kind = RecordKind(block);
    const std::string question =
        std::string("Are you sure you want to change the defaults for \"") + KindName(kind) +
        "\" blocks?";
    if (sink.Ask(question, "Confirmation", tIcon::Question, tButtons::YesNo) != tAnswer::Yes)
        return false;

    node.CloneIndex = -1; // no link, so no ring position to keep
    const int dx = block.Left;
    const int dy = block.Top;
    tBinaryWriter w;
    StoreHeader(w);
    // A block at 120, 80 is written at 0, 0 and then moved back, also when storing throws.
    // ReadDefault's Move(x, y) relies on this to put the corner at x, y.
    block.Move(-dx, -dy);
    try {
        StoreElement(w, block, nullptr, false);
    } catch (...) {
        block.Move(dx, dy);
        throw;
    }
    block.Move(dx, dy);

    const std::string fileName = TemplateFileName(dirs, kind);
    std::string reason;
    tWriteResult result = WriteFileReplacing(fileName, w.Data(), reason, tLinks::Refuse);
    if (result == tWriteResult::Written)
        return true;
    sink.Show(WriteFailureText(result, fileName, reason), "File Error", tIcon::Error);
    return false;
}

bool ReadDefault(const tDirectories &dirs, tKind kind, int x, int y, tScreen &doc,
                 MessageSink &sink) {
    if (!IsTemplateKind(kind))
        return false;
    const std::string fileName = TemplateFileName(dirs, kind);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec))
        return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, tLinks::Refuse))
        return false;

    std::unique_ptr<tElement> e;
    tBinaryReader r(bytes);
    try {
        // An outdated header leaves e empty and a read error resets it; both lead to the file's
        // removal below. A file that could not be read at all, above, is kept.
        if (LoadHeader(r).IsCurrent())
            e = LoadElement(r, kind, ModelFileVersion, doc);
    } catch (const tReadError &) {
        e.reset();
    }
    if (!e || !e->AsBlock()) {
        // An unusable template would stop every new block of its kind: it goes, as
        // an old one.
        sink.Show("Obsolete default, reset to \"factory\" values.", "Version Control",
                  tIcon::Warning);
        RemoveFile(fileName);
        return false;
    }
    e->AsBlock()->Node().CloneIndex = -1;
    e->AsBlock()->Node().CloneLink = nullptr;
    e->Move(x, y);
    doc.Insert(0, std::move(e));
    return true;
}

void ClearDefaults(const tDirectories &dirs) {
    for (tKind kind : {kindStart, kindProcess, kindSplit, kindSync, kindAssemble, kindStop})
        RemoveFile(TemplateFileName(dirs, kind));
}

tProcessBlock &CloneBlock(tScreen &doc, tProcessBlock &original, const tViewState &view) {
    tNode &e = original.Node();
    // A lone original first links to itself, so the splice below works for the first clone as for
    // later ones.
    if (!e.CloneLink)
        e.CloneLink = &original;

    // At least 10: a grid of 8 shifts by 10, a grid of 16 by 16, before snapping.
    const int offset = std::max(10, static_cast<int>(view.GridSize));
    auto clone = std::make_unique<tProcessBlock>(0, 0, 0);
    tWorldRect r{original.Left + offset, original.Top + offset, original.Right + offset,
                 original.Bottom + offset};
    view.SnapToGrid(r);
    clone->Left = static_cast<std::int16_t>(r.Left);
    clone->Top = static_cast<std::int16_t>(r.Top);
    clone->Right = static_cast<std::int16_t>(r.Right);
    clone->Bottom = static_cast<std::int16_t>(r.Bottom);
    clone->Name = original.Name;
    clone->Kind = kindProcess;

    tNode &c = clone->Node();
    c.Name = e.Name;
    c.NextQueue = e.NextQueue;
    c.SpillCount = e.SpillCount;
    c.Distribution = e.Distribution;
    c.Mean = e.Mean;
    c.Variance = e.Variance;
    c.AlwaysAccept = e.AlwaysAccept;
    c.FinishWork = e.FinishWork;
    c.CanInterrupt = e.CanInterrupt;
    c.NoQueue = e.NoQueue;
    c.Disposition = e.Disposition;
    c.Needs = e.Needs.Copy();
    c.Schedule = e.Schedule;
    // FirstFire, InChart and TransactionValue start fresh, until PropagateToClones copies them
    // from an edited ring member.
    c.FirstFire = 0.0f;
    c.InChart = false;
    c.TransactionValue = 1;
    c.CloneIndex = -1;

    // Puts the clone right after the original: A, B, back to A becomes A, clone, B, back to A. The
    // old link must be read before the next line overwrites it.
    c.CloneLink = e.CloneLink;
    e.CloneLink = clone.get();
    tProcessBlock &result = *clone;
    doc.Insert(0, std::move(clone));
    // Inserting at 0 moved the other elements one place, so the stored positions are taken anew.
    LinksToIndexes(doc);
    return result;
}

void LinksToIndexes(tScreen &doc) {
    const tPositions positions(doc);
    for (int i = 0; i < doc.Count(); ++i) {
        tBlock *b = doc.At(i)->AsBlock();
        if (!b)
            continue;
        const tBlock *link = b->Node().CloneLink;
        int position = positions.Of(link);
        // CloneIndex has 16 bits: a position above 32767 is stored as -1, which IndexesToLinks
        // reads as no link.
        b->Node().CloneIndex = static_cast<std::int16_t>(position <= INT16_MAX ? position : -1);
    }
}

// The document must have the order it had when the indexes were taken; an index outside it gives a
// null link.
void IndexesToLinks(tScreen &doc) {
    for (int i = 0; i < doc.Count(); ++i) {
        tBlock *b = doc.At(i)->AsBlock();
        if (!b)
            continue;
        int index = b->Node().CloneIndex;
        b->Node().CloneLink =
            index >= 0 && index < doc.Count() ? doc.At(index)->AsBlock() : nullptr;
    }
}

void PropagateToClones(tScreen &doc, tBlock &edited) {
    LinksToIndexes(doc);
    const tPositions positions(doc);
    tBlock *member = edited.Node().CloneLink;
    // Ends on returning to the edited block. The step limit ends chains that never do, such as A
    // to B to C to B, and the position lookup comes before a member is dereferenced.
    for (int steps = 0; member && member != &edited && steps < doc.Count(); ++steps) {
        if (positions.Of(member) < 0)
            break;
        CopyParameters(edited, *member);
        member = member->Node().CloneLink;
    }
}

void UnlinkClone(tScreen &doc, tBlock &leaving) {
    tBlock *next = leaving.Node().CloneLink;
    if (next == &leaving)
        next = nullptr;
    for (int i = 0; i < doc.Count(); ++i) {
        tBlock *b = doc.At(i)->AsBlock();
        if (!b || b == &leaving || b->Node().CloneLink != &leaving)
            continue;
        // When B leaves the ring A, B, C, A links to C. In a ring of two, the remaining block
        // would link to itself and gets null instead.
        b->Node().CloneLink = next == b ? nullptr : next;
    }
    leaving.Node().CloneLink = nullptr;
}

} // namespace fv
