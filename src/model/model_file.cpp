/*
 * Writes a model to its binary form and reads it back, from a file or from bytes already in
 * memory. The format marks no fields: each load function must read exactly the widths its store
 * function writes, in the same order, and the version byte from the header selects the widths and
 * fields of older files. Saving builds the whole image in memory before the target file is
 * touched. Loading appends elements in file order, so a connector can refer only to elements
 * before it, while compound members and clone indexes are turned into pointers once the last
 * element is in.
 */
#include "model/model_file.h"

#include <algorithm>

#include "model/defaults.h"

namespace fv {

namespace {

constexpr std::size_t NameCapacity = 20;
constexpr std::size_t FileNameCapacity = 80;
constexpr std::size_t TextCapacity = 255;
constexpr std::size_t FaceCapacity = 31;
// Handed to CheckCount before the records are read. Three 32-bit counts take 12 of the 34 bytes;
// the name field and the flag share the other 22. It must change together with StoreResources.
constexpr std::size_t ResourceRecordSize = 34;

// Fields longer than the format allows are cut on storing rather than failing
// the save.
std::string_view Cut(std::string_view s, std::size_t capacity) {
    // The result is a view into s, so s must outlive it. A 25-character name cut to 20 loses its
    // last five characters.
    return s.substr(0, std::min(s.size(), capacity));
}

void StoreBase(tBinaryWriter &w, const tElement &e, tKind kind) {
    // The kind worked out by the caller is written, not e.Kind, so this byte agrees with the tag
    // in front of the record.
    w.U8(kind);
    w.ShortString(Cut(e.Name, NameCapacity), NameCapacity);
    w.I16(e.Left);
    w.I16(e.Top);
    w.I16(e.Right);
    w.I16(e.Bottom);
    w.U32(e.Colour);
    // Four unused bytes that LoadBase skips; without them every later field would shift.
    w.U32(0);
    w.Single(e.Magnification);
    w.ShortString(Cut(e.PictureFile, FileNameCapacity), FileNameCapacity);
}

void LoadBase(tBinaryReader &r, tElement &e, tKind kind, int version) {
    r.U8(); // the kind byte repeats the tag; the element's class decides its kind
    e.Kind = kind;
    e.Name = r.ShortString(NameCapacity);
    e.Left = r.I16();
    e.Top = r.I16();
    e.Right = r.I16();
    e.Bottom = r.I16();
    e.Colour = r.U32();
    r.Skip(4);
    // Up to version 5 this was a 6-byte real, now it is a 4-byte single. Taking the wrong branch
    // would misplace everything after it by two bytes.
    e.Magnification = version <= 5 ? static_cast<float>(r.Real48()) : r.Single();
    e.PictureFile = r.ShortString(FileNameCapacity);
    e.PictureLoaded = false;
    // ResolveCompounds takes a null Owner to mean that no compound has claimed the element yet, so
    // it has to start null.
    e.Owner = nullptr;
}

void StoreStartExtras(tBinaryWriter &w, const tStartPoint &s) {
    w.U8(s.Priority);
    w.I16(s.StartCount);
    w.I16(s.MinCargo);
    w.I16(s.MaxCargo);
}

void LoadStartExtras(tBinaryReader &r, tStartPoint &s) {
    s.Priority = r.U8();
    s.StartCount = r.I16();
    s.MinCargo = r.I16();
    s.MaxCargo = r.I16();
}

// The 16-bit position of an element. A null map or an element outside the model gives -1 and
// raises tWriteError, so a connector can be stored only with a map that holds both of its ends.
std::int16_t PositionIn(const tPositions *positions, const tElement *e) {
    int position = positions ? positions->Of(e) : -1;
    if (position < 0)
        throw tWriteError("a connector's end is not in the model");
    if (position > INT16_MAX)
        throw tWriteError("element position " + std::to_string(position) +
                          " does not fit the format");
    return static_cast<std::int16_t>(position);
}

// Reads one end of a connector. Only elements already appended count: with 5 read, positions 0 to
// 4 are accepted and 5 raises BadPosition. A connector must therefore come after both its ends in
// the file, and so in the document that was saved.
tElement *ElementAtPosition(tBinaryReader &r, const tScreen &doc) {
    // Taken before the read, so that the error names where the field starts, not where it ends.
    std::size_t at = r.Offset();
    int position = r.I16();
    if (position < 0 || position >= doc.Count())
        throw tReadError(tReadFault::BadPosition, at,
                         "connector end " + std::to_string(position) + " of " +
                             std::to_string(doc.Count()) + " elements read");
    return doc.At(position);
}

// Reads the part all block records share. The zeros given to the constructor are placeholders that
// LoadBase overwrites; fields that follow the node, such as a sync point's Gather, are left for
// the caller to read next.
template<class B> std::unique_ptr<B> LoadBlock(tBinaryReader &r, tKind kind, int version) {
    auto block = std::make_unique<B>(0, 0, 0);
    LoadBase(r, *block, kind, version);
    LoadNode(r, block->Node(), version);
    return block;
}

void Serialize(tBinaryWriter &w, tScreen &doc, double savedDate) {
    // Must come before any element is written: StoreNode writes CloneIndex as it stands and does
    // not look at CloneLink.
    LinksToIndexes(doc);
    // Positions are stored as signed 16-bit numbers, so a larger model could not be referred to
    // throughout.
    if (doc.Count() > MaxModelElements)
        throw tWriteError("the model has more than 32,767 elements");
    StoreHeader(w);
    StoreResources(w, doc.Pool);
    StoreFont(w, doc.GraphFont);
    StoreFont(w, doc.TableFont);
    StoreFont(w, doc.TimeLineFont);
    StoreFont(w, doc.SummaryFont);
    w.Double(doc.Created);
    w.Double(savedDate);
    w.Bool(doc.ReservedFlag);
    w.U8(doc.TimeUnit);
    w.I16(doc.BlockLength);
    w.I16(doc.BlocksPerCycle);
    w.Bool(doc.ComputeTick);
    w.Real48(doc.ClockTick);
    w.I16(doc.RefreshInterval);
    w.I16(doc.CyclesToRun);
    w.Bool(doc.IgnoreTimeLine);
    w.Bool(doc.Randomize);
    w.I32(doc.Seed);
    // A snapshot of the order, made once for all elements; the document must not be reordered
    // until the loop ends, or stored positions would name the wrong elements.
    const tPositions positions(doc);
    for (int i = 0; i < doc.Count(); ++i)
        StoreElement(w, *doc.At(i), &positions, true);
}

// Expects the reader just past the five header bytes. The order is that of Serialize, from the
// resources on.
void ReadModelSection(tBinaryReader &r, tScreen &doc, int version) {
    LoadResources(r, doc.Pool);
    doc.GraphFont = LoadFont(r);
    doc.TableFont = LoadFont(r);
    doc.TimeLineFont = LoadFont(r);
    doc.SummaryFont = LoadFont(r);
    doc.Created = r.Double();
    doc.Saved = r.Double();
    doc.ReservedFlag = r.Bool();
    doc.TimeUnit = r.U8();
    doc.BlockLength = r.I16();
    doc.BlocksPerCycle = r.I16();
    doc.ComputeTick = r.Bool();
    doc.ClockTick = r.Real48();
    doc.RefreshInterval = r.I16();
    doc.CyclesToRun = r.I16();
    doc.IgnoreTimeLine = r.Bool();
    // Files before version 8 lack both fields. Reading them there would swallow the start of the
    // first element, so fixed values are set instead.
    if (version >= 8) {
        doc.Randomize = r.Bool();
        doc.Seed = r.I32();
    } else {
        doc.Randomize = true;
        doc.Seed = 314159;
    }
}

void ResetToNewModel(tScreen &doc) {
    doc.Clear();
    doc.Selected = -1;
}

} // namespace

// Five bytes in all: the length byte of the string, its three letters and the version. Both load
// functions count on that size.
void StoreHeader(tBinaryWriter &w) {
    w.ShortString("FVG", 3);
    w.U8(ModelFileVersion);
}

// Nothing is tested here: a wrong signature or a later version shows only when HasSignature and
// Version of the result are asked.
tFileHeader LoadHeader(tBinaryReader &r) {
    tFileHeader h;
    r.Bytes(h.Bytes);
    return h;
}

void StoreFont(tBinaryWriter &w, const tFontRecord &font) {
    w.U32(font.Colour);
    w.I16(font.Size);
    w.FixedString(Cut(font.FaceName, FaceCapacity), FaceCapacity);
    w.I16(font.PixelsPerInch);
    w.U8(font.Style);
}

tFontRecord LoadFont(tBinaryReader &r) {
    tFontRecord font;
    font.Colour = r.U32();
    font.Size = r.I16();
    font.FaceName = r.FixedString(FaceCapacity);
    font.PixelsPerInch = r.I16();
    font.Style = r.U8();
    return font;
}

void StoreResources(tBinaryWriter &w, const tResourceList &list) {
    // The count goes first because the records have no end mark.
    w.Checked16(list.Count());
    for (const tResource &res : list.Items) {
        w.FixedString(Cut(res.Name, NameCapacity), NameCapacity);
        w.I32(res.Total);
        w.I32(res.Current);
        w.I32(res.InUse);
        w.Bool(res.Consumable);
    }
}

void LoadResources(tBinaryReader &r, tResourceList &list) {
    list.Clear();
    int count = r.I16();
    r.CheckCount(count, ResourceRecordSize);
    for (int i = 0; i < count; ++i) {
        tResource res;
        res.Name = r.FixedString(NameCapacity);
        res.Total = r.I32();
        res.Current = r.I32();
        // The stored number in use is read only to step over its four bytes; a loaded resource
        // starts with none in use, whatever the state at the save.
        r.I32();
        res.InUse = 0;
        res.Consumable = r.Bool();
        list.Items.push_back(std::move(res));
    }
}

void StoreSchedule(tBinaryWriter &w, const Schedule &row) {
    w.Real48(row.CreatedLength);
    w.Checked16(row.Length());
    // Marks are written raw, one byte each. The count above comes from Length(), so it has to
    // equal Marks.size() for LoadSchedule to stop at the right place.
    w.Bytes(std::span(reinterpret_cast<const std::uint8_t *>(row.Marks.data()), row.Marks.size()));
}

void LoadSchedule(tBinaryReader &r, Schedule &row) {
    row.CreatedLength = r.Real48();
    int count = r.I16();
    r.CheckCount(count, 1);
    // A negative count cast to size_t would become enormous, hence the floor of 0. The filler
    // marks are overwritten by the read below, which takes its length from them.
    row.Marks.assign(static_cast<std::size_t>(std::max(count, 0)), '*');
    r.Bytes(std::span(reinterpret_cast<std::uint8_t *>(row.Marks.data()), row.Marks.size()));
}

void StoreNode(tBinaryWriter &w, const tNode &node) {
    w.ShortString(Cut(node.Name, NameCapacity), NameCapacity);
    StoreResources(w, node.Needs);
    w.U8(node.Distribution);
    w.U8(node.NextQueue);
    w.I16(node.SpillCount);
    w.Single(node.Mean);
    w.Single(node.Variance);
    w.Single(node.FirstFire);
    w.Bool(node.AlwaysAccept);
    w.Bool(node.FinishWork);
    w.Bool(node.CanInterrupt);
    w.Bool(node.NoQueue);
    w.U8(node.Disposition);
    w.Bool(node.InChart);
    w.I16(node.TransactionValue);
    w.I16(node.CloneIndex);
    // Room that LoadNode skips; the two sizes must stay equal.
    w.Zeros(32);
    StoreSchedule(w, node.Schedule);
}

void LoadNode(tBinaryReader &r, tNode &node, int version) {
    node.Name = r.ShortString(NameCapacity);
    LoadResources(r, node.Needs);
    node.Distribution = static_cast<tDistribution>(r.U8());
    node.NextQueue = static_cast<tNextQueue>(r.U8());
    node.SpillCount = r.I16();
    // The limit here is version 4, not the 5 of LoadBase: a version 5 file has singles here but
    // still a 6-byte magnification.
    if (version <= 4) {
        node.Mean = static_cast<float>(r.Real48());
        node.Variance = static_cast<float>(r.Real48());
        node.FirstFire = static_cast<float>(r.Real48());
    } else {
        node.Mean = r.Single();
        node.Variance = r.Single();
        node.FirstFire = r.Single();
    }
    node.AlwaysAccept = r.Bool();
    node.FinishWork = r.Bool();
    node.CanInterrupt = r.Bool();
    node.NoQueue = r.Bool();
    node.Disposition = r.U8();
    node.InChart = r.Bool();
    // Each field is read only from the version that introduced it, and otherwise consumes no
    // bytes. A version 8 file, for example, supplies TransactionValue, while CloneIndex becomes
    // -1.
    node.TransactionValue = version >= 3 ? r.I16() : std::int16_t{1};
    node.CloneIndex = version >= 9 ? r.I16() : std::int16_t{-1};
    node.CloneLink = nullptr;
    r.Skip(32);
    node.Reserved.fill(0);
    LoadSchedule(r, node.Schedule);
}

// Decides by the object's class and node kind, not by the stored Kind field. It does not return
// kindSplit, so a split record, loaded as a process, is saved as a process.
tKind RecordKind(const tElement &e) {
    if (const tBlock *b = e.AsBlock()) {
        switch (b->Node().Kind) {
        case tNodeKind::Process:
            return kindProcess;
        case tNodeKind::SyncPoint:
            return kindSync;
        case tNodeKind::StartPoint:
            return kindStart;
        case tNodeKind::EndPoint:
            return kindStop;
        case tNodeKind::AssemblePoint:
            return kindAssemble;
        }
    }
    if (dynamic_cast<const tConnector *>(&e))
        return kindConnector;
    if (dynamic_cast<const tCompound *>(&e))
        return kindCompound;
    if (dynamic_cast<const tLabel *>(&e))
        return kindLabel;
    if (dynamic_cast<const tLine *>(&e))
        return kindLine;
    // A plain tElement, which is also what LoadElement builds for this kind.
    return kindImage;
}

tPositions::tPositions(const tScreen &doc) {
    Map.reserve(static_cast<std::size_t>(doc.Count()));
    for (int i = 0; i < doc.Count(); ++i)
        Map.emplace(doc.At(i), i);
}

// Gives -1 for an element that was not in the document when the map was built.
int tPositions::Of(const tElement *e) const {
    auto it = Map.find(e);
    return it == Map.end() ? -1 : it->second;
}

// Writes one record. Without the tag, the record still begins with the kind byte of StoreBase.
// Positions may be null for elements that refer to no others; a compound then stores no members,
// and a connector raises tWriteError.
void StoreElement(tBinaryWriter &w, const tElement &e, const tPositions *positions, bool withTag) {
    const tKind kind = RecordKind(e);
    if (withTag)
        w.U8(kind);
    StoreBase(w, e, kind);
    switch (kind) {
    case kindLabel: {
        const auto &label = static_cast<const tLabel &>(e);
        w.ShortString(Cut(label.Text, TextCapacity), TextCapacity);
        StoreFont(w, label.Font);
        break;
    }
    case kindProcess:
    case kindStop:
        StoreNode(w, e.AsBlock()->Node());
        break;
    case kindSync:
        StoreNode(w, e.AsBlock()->Node());
        w.I16(AsSync(&e.AsBlock()->Node())->Gather);
        break;
    case kindStart:
    case kindAssemble:
        StoreNode(w, e.AsBlock()->Node());
        // An assemble point carries the same extra fields as a start point, so AsStart must accept
        // both.
        StoreStartExtras(w, *AsStart(&e.AsBlock()->Node()));
        break;
    case kindConnector: {
        const auto &c = static_cast<const tConnector &>(e);
        w.I16(PositionIn(positions, c.Source));
        w.I16(PositionIn(positions, c.Target));
        w.I16(c.Weight);
        w.I16(c.AssemblyCount);
        w.I16(c.LoadUnload);
        break;
    }
    case kindCompound: {
        const auto &c = static_cast<const tCompound &>(e);
        // Collected first, because the count precedes the members and must cover only those kept.
        // A member outside the model is left out, whereas a connector's missing end fails the
        // save.
        std::vector<std::int16_t> members;
        for (const tElement *m : c.Members) {
            if (positions && positions->Of(m) >= 0)
                members.push_back(PositionIn(positions, m));
        }
        w.Checked16(static_cast<long long>(members.size()));
        for (std::int16_t p : members)
            w.I16(p);
        break;
    }
    default:
        break;
    }
}

// Expects the tag to be consumed already and the reader at the kind byte. A tag with no case below
// reads nothing and gives null.
std::unique_ptr<tElement> LoadElement(tBinaryReader &r, int tag, int version, const tScreen &doc) {
    switch (tag) {
    case kindImage: {
        auto e = std::make_unique<tElement>(0, 0, 0, 0, "");
        LoadBase(r, *e, kindImage, version);
        return e;
    }
    case kindLabel: {
        auto e = std::make_unique<tLabel>(0, 0, "");
        LoadBase(r, *e, kindLabel, version);
        e->Text = r.ShortString(TextCapacity);
        e->Font = LoadFont(r);
        return e;
    }
    case kindProcess:
    case kindSplit:
        return LoadBlock<tProcessBlock>(r, kindProcess, version);
    case kindSync: {
        auto e = LoadBlock<tSyncBlock>(r, kindSync, version);
        e->Sync().Gather = r.I16();
        return e;
    }
    case kindStart: {
        auto e = LoadBlock<tStartBlock>(r, kindStart, version);
        LoadStartExtras(r, e->Start());
        return e;
    }
    case kindStop:
        return LoadBlock<tStopBlock>(r, kindStop, version);
    case kindLine: {
        auto e = std::make_unique<tLine>(0, 0, 0, 0);
        LoadBase(r, *e, kindLine, version);
        return e;
    }
    case kindConnector: {
        auto e = std::make_unique<tConnector>(nullptr, nullptr);
        LoadBase(r, *e, kindConnector, version);
        e->Source = ElementAtPosition(r, doc);
        e->Target = ElementAtPosition(r, doc);
        e->Weight = r.I16();
        e->AssemblyCount = r.I16();
        e->LoadUnload = r.I16();
        return e;
    }
    case kindAssemble: {
        auto e = LoadBlock<tAssembleBlock>(r, kindAssemble, version);
        LoadStartExtras(r, e->Assemble());
        return e;
    }
    case kindCompound: {
        auto e = std::make_unique<tCompound>(0, 0);
        LoadBase(r, *e, kindCompound, version);
        // Members may stand later in the file than their compound, so only their positions are
        // kept here; ResolveCompounds turns them into pointers.
        int count = r.I16();
        r.CheckCount(count, 2);
        e->MemberPositions.clear();
        for (int i = 0; i < count; ++i)
            e->MemberPositions.push_back(r.I16());
        return e;
    }
    default:
        return nullptr;
    }
}

// Needs every element appended and every Owner null at first. Compounds are taken in document
// order, so when two list the same element, the earlier one gets it.
void ResolveCompounds(tScreen &doc) {
    for (int i = 0; i < doc.Count(); ++i) {
        auto *compound = dynamic_cast<tCompound *>(doc.At(i));
        if (!compound)
            continue;
        for (std::int16_t position : compound->MemberPositions) {
            // A position outside the model is dropped without failing the load.
            if (position < 0 || position >= doc.Count())
                continue;
            tElement *member = doc.At(position);
            // This also drops a repeated position in one list: the first mention has already set
            // Owner.
            if (member->Owner)
                continue;
            // Walks from the compound up through its owners; if the member is among them, adding
            // it would close a ring. When compounds 0 and 1 list each other, 0 takes 1 first;
            // then, for 1, the walk 1, 0 meets 0 and it is skipped. A compound listing itself is
            // caught at the first step. As no ring is ever made, the walk ends.
            bool cycle = false;
            for (const tElement *o = compound; o; o = o->Owner)
                cycle = cycle || o == member;
            if (cycle)
                continue;
            compound->Members.push_back(member);
            member->Owner = compound;
        }
        compound->MemberPositions.clear();
    }
}

namespace {

// The common path of both load functions; r must already stand past the header, and size counts
// the whole file. The document is emptied before any test, so a refused file does not leave the
// previous model in place.
tLoadOutcome LoadFrom(tScreen &doc, std::span<const std::uint8_t> header, tBinaryReader &r,
                      std::uint64_t size, const std::string &fileName, MessageSink &sink) {
    tLoadOutcome out;
    ResetToNewModel(doc);

    tFileHeader h;
    h.Bytes.fill(0);
    // A shorter header leaves zeros in the remaining bytes; the size test below then refuses it.
    std::copy_n(header.begin(), std::min<std::size_t>(header.size(), 5), h.Bytes.begin());
    out.Header = h;

    // Empties the document again, since it may hold part of a model by the time this is called.
    auto notDataFile = [&](const std::string &detail) {
        ResetToNewModel(doc);
        out.Result = tLoadResult::NotDataFile;
        out.Message = "File is not a valid data file";
        out.Detail = detail;
        sink.Show(out.Message, "Error", tIcon::Error);
        return out;
    };

    if (header.size() < 5 || !h.HasSignature())
        return notDataFile("no model file signature");
    // Tested before any field is read, because the layout of a later version is not known here.
    if (h.Version() > ModelFileVersion) {
        out.Result = tLoadResult::LaterVersion;
        out.Message = "This model was built using a later version of Flowvantage.";
        sink.Show(out.Message, "Version Control", tIcon::Error);
        return out;
    }
    if (size > MaxModelFileBytes)
        return notDataFile(std::to_string(size) + " bytes; a model file holds at most " +
                           std::to_string(MaxModelFileBytes));
    const int version = h.Version();
    doc.FileName = fileName;
    out.OlderVersion = version < ModelFileVersion;

    try {
        ReadModelSection(r, doc, version);
        // The file holds no element count; records simply run to the end.
        while (!r.AtEnd()) {
            int tag = r.U8();
            // A byte above the highest tag is passed over singly, and the next byte is tried as a
            // tag.
            if (tag > kindCompound)
                continue;
            if (doc.Count() == MaxModelElements)
                return notDataFile("more than 32,767 elements");
            // Appended only after its record is complete, so a connector cannot name itself as an
            // end.
            doc.Append(LoadElement(r, tag, version, doc));
        }
    } catch (const tReadError &e) {
        // These two faults are taken as a sign that the bytes are not model data, and the document
        // is emptied.
        if (e.Fault == tReadFault::StringTooLong || e.Fault == tReadFault::NotFinite)
            return notDataFile(e.what());
        // Other faults, such as a bad connector position, keep the elements read so far and show
        // no message here; the caller learns of them only from the outcome.
        out.Result = tLoadResult::ReadError;
        out.Message = "Cannot read model";
        out.Detail = e.what();
        return out;
    }
    ResolveCompounds(doc);
    IndexesToLinks(doc);
    return out;
}

tLoadOutcome OutOfMemory(tScreen &doc, MessageSink &sink) {
    ResetToNewModel(doc);
    tLoadOutcome out;
    out.Result = tLoadResult::OutOfMemory;
    out.Message = "Not enough memory to open the model";
    sink.Show(out.Message, "Error", tIcon::Error);
    return out;
}

} // namespace

tLoadOutcome LoadModel(tScreen &doc, const std::string &fileName, MessageSink &sink) {
    tInputFile file(fileName);
    std::vector<std::uint8_t> header;
    // On this failure the document is not touched, so the model that was open stays.
    if (!file.IsOpen() || !file.Read(5, header)) {
        tLoadOutcome out;
        out.Result = tLoadResult::CannotOpen;
        out.Message = "Cannot open input file";
        out.Detail = file.Reason();
        sink.Show(out.Message, "File Error", tIcon::Error);
        return out;
    }
    try {
        tBinaryReader r(file, header.size());
        return LoadFrom(doc, header, r, file.Size(), fileName, sink);
    } catch (const std::bad_alloc &) {
        return OutOfMemory(doc, sink);
    }
}

tLoadOutcome LoadModelFromBytes(tScreen &doc, std::span<const std::uint8_t> bytes,
                                const std::string &fileName, MessageSink &sink) {
    try {
        tBinaryReader r(bytes);
        // Shorter input is left unskipped: LoadFrom refuses it by the header's size before it uses
        // the reader.
        if (bytes.size() >= 5)
            r.Skip(5);
        return LoadFrom(doc, bytes.first(std::min<std::size_t>(bytes.size(), 5)), r, bytes.size(),
                        fileName, sink);
    } catch (const std::bad_alloc &) {
        return OutOfMemory(doc, sink);
    }
}

// Passes the existing Saved date, so taking an image does not itself alter the date bytes. The
// document is not const because Serialize runs LinksToIndexes on it; tWriteError is passed on to
// the caller.
std::vector<std::uint8_t> ModelImage(tScreen &doc) {
    tBinaryWriter w;
    Serialize(w, doc, doc.Saved);
    return w.Data();
}

bool SaveModel(tScreen &doc, const std::string &fileName, MessageSink &sink, tSaveMode mode) {
    // Kept so that a failed save can put the name and date back.
    const std::string oldName = doc.FileName;
    const double oldSaved = doc.Saved;
    tWriteResult result = tWriteResult::WriteFailed;
    std::string reason;
    try {
        tBinaryWriter w;
        double saved = doc.Saved;
        // Only a save of the model itself renames and redates the document, and it does so before
        // Serialize, so that the date in the file equals doc.Saved. Other modes write a copy under
        // the old date.
        if (mode == tSaveMode::Model) {
            doc.FileName = fileName;
            saved = doc.Saved = DateNow();
        }
        // If this throws, WriteFileReplacing has not run and an existing file keeps its contents.
        Serialize(w, doc, saved);
        // The diagnosis copy has a fixed name in the work directory: a link there is refused.
        result =
            WriteFileReplacing(fileName, w.Data(), reason,
                               mode == tSaveMode::DiagnosisCopy ? tLinks::Refuse : tLinks::Follow);
    } catch (const tWriteError &) {
        result = tWriteResult::WriteFailed;
    }
    if (result == tWriteResult::Written)
        return true;
    // In the other modes nothing was changed, so this restores the same values.
    doc.FileName = oldName;
    doc.Saved = oldSaved;
    sink.Show(WriteFailureText(result, fileName, reason), "File Error", tIcon::Error);
    return false;
}

} // namespace fv
