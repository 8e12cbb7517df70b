// Reuse of block settings. Default blocks: a block of each of the five kinds
// can be saved as the template for new blocks of its kind, one file per kind in
// the work directory ("start.dft", "proc.dft", "sync.dft", "asmb.dft",
// "stop.dft"): the model file header and one element body, with left and top 0,
// always of the current format version. Clones: a process block can be cloned;
// the clones form a ring through their nodes' CloneLink, and an edit of any
// member is copied to the others. In a file the ring is kept as clone indexes
// (positions in the element list), converted from and to links around saving
// and loading.
//
// A ring read from a hostile file may be broken (links that do not close, links
// to blocks of other kinds): every walk here is bounded by the number of
// elements and stays on blocks that are in the document.
#pragma once

#include "model/document.h"
#include "model/messages.h"
#include "model/settings.h"

namespace fv {

// Writes the block's template file after the checks and the question ("Default
// node cannot be a clone", "Default node cannot use resources", "Are you sure
// you want to change the defaults for "KIND" blocks?"). The block is stored
// moved by (-left, -top) and is back in place afterwards. Returns whether the
// file was written; a file that cannot be written shows "Cannot open output
// file" or "Cannot write output file" (caption "File Error") and keeps the old
// one.
bool SaveAsDefault(const tDirectories &dirs, tBlock &block, MessageSink &sink);

// When the kind (kindStart, kindProcess, kindSync, kindAssemble, kindStop) has
// a current template file: reads the block from it, inserts it at position 0 of
// the document with its top-left corner at (x, y) and returns true. A template
// of another version, or one that cannot be read, shows "Obsolete default,
// reset to "factory" values." (caption "Version Control", warning icon) and is
// deleted. Returns false whenever the caller must make the factory block. The
// new block keeps the template's schedule; the editor gives it a fresh one.
bool ReadDefault(const tDirectories &dirs, tKind kind, int x, int y, tScreen &doc,
                 MessageSink &sink);

// Deletes every template file that exists, "split.dft" included.
void ClearDefaults(const tDirectories &dirs);

// Clones a process block: the copy, offset by max(10, grid size) and snapped to the view's grid,
// follows the original in its ring (a block without ring first links to
// itself), is inserted at position 0 and the clone indexes are recomputed.
// Marking the document modified is the caller's.
tProcessBlock &CloneBlock(tScreen &doc, tProcessBlock &original, const tViewState &view);

// CloneIndex := the position of the linked block, or -1 (no link, or a block
// that is not in the document).
void LinksToIndexes(tScreen &doc);
// CloneLink := the block at CloneIndex; none for -1 and for an index that names
// no block.
void IndexesToLinks(tScreen &doc);

// After an edit of the block: recomputes the clone indexes and copies the
// block's parameters to every other member of its ring (each keeps its
// position, size, picture and schedule).
void PropagateToClones(tScreen &doc, tBlock &edited);

// Before a block leaves the document: the member whose link refers to it takes
// over its link (cleared when it would refer to the member itself) and its own
// link is cleared. Every block that links to it is mended, so a broken ring
// leaves no link to a deleted block.
void UnlinkClone(tScreen &doc, tBlock &leaving);

} // namespace fv
