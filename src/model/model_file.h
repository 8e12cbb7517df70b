// The model file: a 5-byte header ("FVG" as a short string and the format
// version byte), the model section (resource pool, four fonts, two dates, the
// reserved flag, the run settings, randomize and seed) and then one record per
// element, in list order, up to the end of the file: a tag byte (the element's
// kind) and the element's body. Blocks carry their node record (parameters,
// needs list, clone index, schedule). There is no length field and no checksum.
//
// Writing always produces version 9. Reading accepts versions 0 to 9 and
// converts older layouts on the way (6-byte reals where version 9 has singles,
// missing transaction value, clone index, randomize and seed). Positions in the
// file are zero-based positions in the element list: a connector's two ends are
// resolved as soon as it is read and must name elements read before it;
// compound members and clone rings are resolved after the last record, so they
// may point forward. Hostile input never gets further than a clear result:
// every count is checked against the bytes left before anything is allocated
// for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/document.h"
#include "model/file_io.h"
#include "model/messages.h"

namespace fv {

inline constexpr std::uint8_t ModelFileVersion = 9;

// The most elements a model file holds: positions in the element list are 16-bit.
inline constexpr int MaxModelElements = 32767;

// The largest model file the format can hold: the header, the largest model section and
// MaxModelElements of the largest record (a block with 32,767 resource needs and a schedule of
// 32,767 marks, 6-byte reals of the oldest layouts, every string at its longest). A larger file
// is not a model file, whatever its first bytes say.
inline constexpr std::uint64_t MaxElementRecordBytes =
    1 + (1 + 256 + 8 + 4 + 4 + 6 + 256) +
    (256 + 2 + 34ull * 32767 + 4 + 18 + 6 + 4 + 32 + (6 + 2 + 32767)) + (2 + 2ull * 32767);
inline constexpr std::uint64_t MaxModelFileBytes =
    5 + (2 + 34ull * 32767 + 4 * 41 + 16 + 1 + 5 + 6 + 5 + 5) +
    MaxModelElements * MaxElementRecordBytes;

// The five header bytes as read (model file, template, settings file).
struct tFileHeader {
    std::array<std::uint8_t, 5> Bytes{3, 'F', 'V', 'G', ModelFileVersion};

    // The short string "FVG" (length byte 3, case as written).
    bool HasSignature() const {
        return Bytes[0] == 3 && Bytes[1] == 'F' && Bytes[2] == 'V' && Bytes[3] == 'G';
    }
    std::uint8_t Version() const { return Bytes[4]; }
    bool IsCurrent() const { return HasSignature() && Version() == ModelFileVersion; }
    bool operator==(const tFileHeader &) const = default;
};

void StoreHeader(tBinaryWriter &w);
// Reads 5 bytes; raises tReadError(PastEnd) when there are fewer.
tFileHeader LoadHeader(tBinaryReader &r);

// Records shared by the model file and the templates. The loaders take the
// format version of the file being read; templates are always read as the
// current version.
void StoreFont(tBinaryWriter &w, const tFontRecord &font);
tFontRecord LoadFont(tBinaryReader &r);
// 16-bit count and 34-byte records. Loading replaces the list and sets every
// in-use count to 0; a count of zero or less reads no records.
void StoreResources(tBinaryWriter &w, const tResourceList &list);
void LoadResources(tBinaryReader &r, tResourceList &list);
// Created length (6-byte real), 16-bit count, marks. A count of zero or less
// reads no marks.
void StoreSchedule(tBinaryWriter &w, const Schedule &row);
void LoadSchedule(tBinaryReader &r, Schedule &row);
// The common node record (not the kind's extras).
void StoreNode(tBinaryWriter &w, const tNode &node);
void LoadNode(tBinaryReader &r, tNode &node, int version);

// The tag an element is stored with, from its class (a block's from its node's
// kind).
std::uint8_t RecordKind(const tElement &e);

// The positions of a document's elements, looked up in constant time (models are written and
// rings converted in one pass, however many elements refer to others).
class tPositions {
public:
    explicit tPositions(const tScreen &doc);
    // The element's position, or -1 when it is not in the document.
    int Of(const tElement *e) const;

private:
    std::unordered_map<const tElement *, int> Map;
};

// Writes the element: its tag when withTag, then its body. The positions are those of connector
// ends and compound members (null for the other kinds: a template); a connector whose end is
// not in the document raises tWriteError, a member that is not in it is left out.
void StoreElement(tBinaryWriter &w, const tElement &e, const tPositions *positions, bool withTag);
// Reads the body of a record whose tag (0 to 10) was consumed. Connector ends
// are resolved against the elements of doc (the elements read so far); an end
// position outside it raises tReadError(BadPosition). A compound's member
// positions are kept in MemberPositions. Tag 3 gives a Process element of
// kind 2. The element's kind is the tag's (3 gives 2), whatever the kind byte
// inside the body says. Pictures are not loaded here: PictureLoaded stays false
// and the GUI loads the picture files. Returns nullptr for a tag above 10.
std::unique_ptr<tElement> LoadElement(tBinaryReader &r, int tag, int version, const tScreen &doc);

// After the last record: every compound, in list order, takes the elements at
// its stored positions as members, in stored order (appended; the member's
// owner := the compound), and its positions are emptied. A position that names
// no element, the compound itself, an element that already has an owner or an
// element that would own the compound is ignored.
void ResolveCompounds(tScreen &doc);

enum class tLoadResult {
    Loaded,
    CannotOpen,   // "Cannot open input file" shown; the document is unchanged
    NotDataFile,  // "File is not a valid data file" shown; the document is an
                  // empty new model
    LaterVersion, // "This model was built using a later version of Flowvantage."
                  // shown; the document is an empty new model
    ReadError,    // nothing shown: the caller shows Message ("Cannot read model",
                  // caption "Error"); the document holds the elements read before the
                  // faulty record, compound members and clone rings unresolved
    OutOfMemory   // "Not enough memory to open the model" shown; the document is an empty
                  // new model
};

struct tLoadOutcome {
    tLoadResult Result = tLoadResult::Loaded;
    std::string Message;       // the user's text for this result (empty for Loaded)
    std::string Detail;        // for CannotOpen the system's reason; for NotDataFile and
                               // ReadError what was wrong and where
    tFileHeader Header;        // the header read (the current header when none was read)
    bool OlderVersion = false; // loaded from a file of a version before the current one
    bool Ok() const { return Result == tLoadResult::Loaded; }
};

// Replaces the document's contents by the file's. Only a regular file is read, its header
// first, and only as far as its records go. A string longer than its field's capacity, a
// non-finite single or double anywhere, a file larger than MaxModelFileBytes or more than
// MaxModelElements elements make the file "not a valid data file". On success the document's file
// name is the given name and its selection -1; Modified is left to the caller.
tLoadOutcome LoadModel(tScreen &doc, const std::string &fileName, MessageSink &sink);
// The same on bytes already in memory (the file's whole content).
tLoadOutcome LoadModelFromBytes(tScreen &doc, std::span<const std::uint8_t> bytes,
                                const std::string &fileName, MessageSink &sink);

enum class tSaveMode {
    Model,        // Save and Save As: the document takes the file name and the saved
                  // date
    DiagnosisCopy // "fvg.qmz": the document keeps its file name and saved date
};

// Writes the whole document in the current version: clone links become clone
// indexes first; in Model mode the saved date := now and the file name :=
// fileName. The file is written to a temporary file beside it and renamed into
// place once complete, so a failed save keeps the previous file whole. Failures
// show "Cannot open output file" (the file cannot be created) or "Cannot write
// output file" (writing failed, or the model does not fit the format), caption
// "File Error", and leave the document's file name and dates as they were.
// Returns whether the file was written.
bool SaveModel(tScreen &doc, const std::string &fileName, MessageSink &sink,
               tSaveMode mode = tSaveMode::Model);

// The bytes SaveModel writes for the document as it is (dates untouched; clone
// links are converted to indexes). Raises tWriteError when the model does not
// fit the format.
std::vector<std::uint8_t> ModelImage(tScreen &doc);

} // namespace fv
