/*
 * Cuts a selection out of a model as a model file of its own, and picks free names for pasted
 * elements. The selection is first closed over compound members and inner connectors, then the
 * whole model is copied through its file image and the rest is deleted from the copy.
 */
#include "session/clipboard.h"

#include <algorithm>
#include <unordered_set>

#include "model/model_file.h"
#include "model/text.h"

namespace fv {

std::vector<std::uint8_t> CopyElements(tScreen &doc, const std::vector<int> &positions) {
    std::unordered_set<const tElement *> keep;
    std::vector<const tElement *> pending;
    for (int p : positions)
        if (p >= 0 && p < doc.Count())
            pending.push_back(doc.At(p));
    while (!pending.empty()) {
        const tElement *e = pending.back();
        pending.pop_back();
        // An element selected twice, or reached again through a compound, is expanded only once.
        if (!keep.insert(e).second)
            continue;
        if (const auto *compound = dynamic_cast<const tCompound *>(e))
            pending.insert(pending.end(), compound->Members.begin(), compound->Members.end());
    }
    if (keep.empty())
        return {};
    for (int i = 0; i < doc.Count(); ++i)
        if (const auto *c = dynamic_cast<const tConnector *>(doc.At(i)))
            if (keep.contains(c->Source) && keep.contains(c->Target))
                keep.insert(c);

    // A copy of the whole model, from which everything else leaves.
    std::vector<int> kept;
    for (int i = 0; i < doc.Count(); ++i)
        if (keep.contains(doc.At(i)))
            kept.push_back(i);
    // Positions in the original are used to find the same elements in the copy, so this relies on
    // the file keeping list order.
    tScreen copy;
    tRecordingSink quiet;
    LoadModelFromBytes(copy, ModelImage(doc), doc.FileName, quiet);
    std::unordered_set<const tElement *> keepCopy;
    for (int i : kept)
        if (i < copy.Count())
            keepCopy.insert(copy.At(i));
    for (int i = 0; i < copy.Count(); ++i)
        if (tBlock *b = copy.At(i)->AsBlock()) {
            b->Node().CloneLink = nullptr;
            b->Node().CloneIndex = -1;
        }
    // Going backwards keeps the positions still to visit valid; the Count test covers a DestroyAt
    // that removes more than one element.
    for (int i = copy.Count() - 1; i >= 0; --i)
        if (i < copy.Count() && !keepCopy.contains(copy.At(i)))
            copy.DestroyAt(i);
    return ModelImage(copy);
}

std::string PastedName(const tScreen &doc, const std::string &name) {
    auto taken = [&](const std::string &candidate) {
        for (int i = 0; i < doc.Count(); ++i)
            if (doc.At(i)->Name == candidate)
                return true;
        return false;
    };
    if (name.empty() || !taken(name))
        return name;
    // The suffix is never cut, only the name: " (2)" leaves it 16 characters, " (10)" leaves 15.
    // Suffixes differ, so a free name turns up.
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        const std::size_t room = suffix.size() < 20 ? 20 - suffix.size() : 0;
        const std::string candidate = Left(name, room) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace fv
