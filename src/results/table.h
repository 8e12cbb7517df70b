// The Table window's three listings of the model: the Node Summary (one line
// per block with its generation parameters, delay, distribution, next-block
// choice and input flags), the resource use grouped by node and grouped by
// resource. Each is rebuilt from the document on every paint, so a run shows
// live values. The view refers to the document's blocks; it owns only its
// texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "results/text_export.h"

namespace fv {

enum class tTableContents { NodeSummary, ResourcesByNode, ResourcesByResource };

// Captions of the Table options' radio buttons.
inline constexpr const char *NodeSummaryCaption = "Node Summary";
inline constexpr const char *ResourcesByNodeCaption = "Resource use grouped by node";
inline constexpr const char *ResourcesByResourceCaption = "Resource use grouped by resource";

struct tTableView : tListing {
    tTableContents Contents = tTableContents::NodeSummary;
    // The blocks sorted by left edge (FillNodeList), as the window keeps them for
    // double-clicks.
    std::vector<tBlock *> NodeList;
};

tTableView BuildTable(const tScreen &doc, tTableContents contents);
tTableView BuildNodeSummary(const tScreen &doc);
tTableView BuildResourcesByNode(const tScreen &doc);
tTableView BuildResourcesByResource(const tScreen &doc);

// Items joined by sep into lines that start with five blanks and, once they
// hold an item, are not lengthened beyond width; every item is followed by sep,
// the last one too.
std::vector<std::string> WrapItems(const std::vector<std::string> &items, std::string_view sep,
                                   int width);

// The Node Summary block under a double-click at window y (scrolled by scrollY)
// with lines textHeight high; nullptr (beep) for the header, the empty line and
// below the last block.
tBlock *TableBlockAt(const tTableView &view, int mouseY, int scrollY, int textHeight);

} // namespace fv
