// Copy and Paste of elements between models. What the clipboard carries is a model file holding
// only the copied elements (with the connections among them and the members of a copied compound
// node), so it is read back with every check of the model loader, from this session or another
// program's. The copied blocks leave their clone rings: a pasted block is a block of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/document.h"

namespace fv {

// The clipboard format of the elements' file records.
inline constexpr const char *ElementsMimeType = "application/x-flowvantage-elements";

// The elements at the positions (a compound node with its members), the connectors among them,
// as a model file; empty when no position names an element.
std::vector<std::uint8_t> CopyElements(tScreen &doc, const std::vector<int> &positions);

// The name a pasted element takes: its own, or where that repeats a name in the document, the
// first of "name (2)", "name (3)" ... that does not, cut to fit 20 characters.
std::string PastedName(const tScreen &doc, const std::string &name);

} // namespace fv
