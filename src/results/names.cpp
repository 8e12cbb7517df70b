/*
 * Turns coded settings and node kinds into the words printed in results, and finds the block a
 * user names by text. The setting names come from tables read through one bounds check, so a code
 * outside its table prints as nothing. The block search converts the typed text to the model's
 * character set, tries it as a name, and only when no block matches reads it as an element
 * position.
 */
#include "results/names.h"

#include <vector>

#include "model/text.h"

namespace fv {

namespace {

// N is deduced from the table, so the accepted range follows its length.
template<std::size_t N> const char *Entry(const char *const (&names)[N], int i) {
    return i >= 0 && static_cast<std::size_t>(i) < N ? names[i] : "";
}

// A name typed on the command line (UTF-8) in the model's Latin-1, when it can
// be written so; else as typed.
std::string TypedToLatin1(std::string_view typed) {
    std::string out;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto c = static_cast<unsigned char>(typed[i]);
        if (c < 0x80) {
            out += typed[i];
            continue;
        }
        // Lead bytes C2 and C3 cover U+0080 to U+00FF, the part of Latin-1 above ASCII. For é, the
        // bytes C3 A9 give C0 | 29 = E9 (hex).
        if ((c == 0xC2 || c == 0xC3) && i + 1 < typed.size() &&
            (static_cast<unsigned char>(typed[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) |
                                     (static_cast<unsigned char>(typed[i + 1]) & 0x3F));
            ++i;
            continue;
        }
        // One character outside Latin-1 or one broken sequence gives up the whole conversion, so
        // the result is never half converted.
        return std::string(typed);
    }
    return out;
}

// Empty text is refused; otherwise it would be read as position 0.
bool AllDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

const char *NextQueueName(tNextQueue nextQueue) {
    static const char *const names[] = {"Shortest", "Wait",     "All", "Random",
                                        "Spill",    "Rotation", "Name"};
    return Entry(names, nextQueue);
}

const char *DistributionName(tDistribution distribution) {
    static const char *const names[] = {"Flat", "Normal", "OneShot", "Exp"};
    return Entry(names, distribution);
}

const char *NodeKindName(tNodeKind kind) {
    switch (kind) {
    case tNodeKind::Process:
        return "Process";
    case tNodeKind::StartPoint:
        return "Start";
    case tNodeKind::EndPoint:
        return "Stop";
    case tNodeKind::SyncPoint:
        return "Sync";
    case tNodeKind::AssemblePoint:
        return "Assemble";
    }
    return "";
}

const tBlock *FindReportBlock(const tScreen &doc, std::string_view text, std::string &error) {
    std::vector<const tBlock *> named;
    const std::string name = TypedToLatin1(text);
    for (int i = 0; i < doc.Count(); ++i) {
        const tBlock *b = doc.At(i)->AsBlock();
        if (b && SameText(b->Name, name))
            named.push_back(b);
    }
    // A name wins over a position: a single block named 7 is found by "7" whatever element stands
    // at position 7.
    if (named.size() == 1)
        return named.front();
    if (named.size() > 1) {
        error = std::to_string(named.size()) + " blocks are named " + Quoted(text) + " (positions";
        for (std::size_t i = 0; i < named.size(); ++i)
            error += (i ? ", " : " ") + std::to_string(doc.IndexOf(named[i]));
        error += "); give the position of the one you mean";
        return nullptr;
    }
    if (!AllDigits(text)) {
        error = "No block is named " + Quoted(text);
        return nullptr;
    }
    // Stopping once the value passes Count keeps a long digit string from overflowing: with 50
    // elements, "99999" stops at 99 and the test below refuses it.
    long long position = 0;
    for (char c : text) {
        position = position * 10 + (c - '0');
        if (position > doc.Count())
            break;
    }
    if (position >= doc.Count()) {
        error = "No block is named " + Quoted(text) + " and there is no element at position " +
                std::string(text) + " (the model has " + std::to_string(doc.Count()) + " elements)";
        return nullptr;
    }
    const tElement *e = doc.At(static_cast<int>(position));
    const tBlock *b = e->AsBlock();
    if (!b) {
        error = "The element at position " + std::string(text) + " is a " +
                (*KindName(e->Kind) ? KindName(e->Kind) : "element") + ", not a block";
        return nullptr;
    }
    return b;
}

const char *ResourceKindName(bool consumable) {
    return consumable ? "consumable" : "normal";
}

} // namespace fv
