/*
 * Keeps a list of named token counts sorted by name, and sizes the usage table that runs beside
 * it. Adding cuts and upper-cases a name, so the stored form is what lookups compare against, and
 * the order needs no separate sort. Positions are plain vector indices, so an insertion or removal
 * shifts those behind it. Usage rows follow the same positions and must be rebuilt when the pool
 * changes.
 */
#include "model/resources.h"

#include "model/errors.h"
#include "model/text.h"

namespace fv {

namespace {

constexpr std::size_t NameCapacity = 20;

} // namespace

const char *DispositionName(int disposition) {
    switch (disposition) {
    case dispUse:
        return "USE";
    case dispLock:
        return "LOCK";
    case dispUnlock:
        return "UNLOCK";
    case dispModify:
        return "MODIFY";
    default:
        return "";
    }
}

void tResourceList::Add(std::string_view name, std::int32_t count, bool consumable) {
    std::string key = UpperCaseOf(Left(name, NameCapacity));
    // Names that differ only after the 20th character count as duplicates.
    if (IndexOf(key) >= 0)
        throw DuplicateResource(key);
    auto at = Items.begin();
    while (at != Items.end() && !(at->Name > key))
        ++at;
    Items.insert(at, tResource{key, count, count, 0, consumable});
}

void tResourceList::Remove(std::string_view name) {
    std::string key = UpperCaseOf(name);
    int i = IndexOf(key);
    if (i < 0)
        throw InvalidResource(key);
    Items.erase(Items.begin() + i);
}

int tResourceList::IndexOf(std::string_view name) const {
    // Cuts but does not change case: with "PUMP" stored, "pump" gives -1, so callers upper-case
    // first.
    std::string_view key = name.substr(0, NameCapacity);
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Name == key)
            return static_cast<int>(i);
    return -1;
}

std::string tResourceList::NameAt(int position) const {
    if (position < 0 || position >= Count())
        return {};
    return Items[static_cast<std::size_t>(position)].Name;
}

void tResourceList::ResetPool() {
    for (auto &r : Items) {
        // Consumables are refilled as well, since Total keeps the starting count.
        r.Current = r.Total;
        r.InUse = 0;
    }
}

int tResourceList::CountConsumable() const {
    int n = 0;
    for (const auto &r : Items)
        n += r.Consumable ? 1 : 0;
    return n;
}

int tResourceList::LongestName() const {
    std::size_t n = 0;
    for (const auto &r : Items)
        n = r.Name.size() > n ? r.Name.size() : n;
    return static_cast<int>(n);
}

std::string tResourceList::ListText() const {
    std::string text;
    bool first = true;
    for (const auto &r : Items) {
        // The separator is not counted: 240 characters plus a 6-character name pass as 246 and
        // become 248, so with the dots the text ends at 251 at most.
        if (r.Name.size() + text.size() >= 247) {
            text += "...";
            break;
        }
        if (!first)
            text += ", ";
        text += r.Name;
        first = false;
    }
    return text;
}

std::string tResourceList::DisplayText(int position) const {
    if (position < 0 || position >= Count())
        return {};
    const tResource &r = Items[static_cast<std::size_t>(position)];
    return r.Name + " : " + IntText(r.Current) + (r.Consumable ? " *" : "");
}

std::string tResourceList::NameFromDisplay(std::string_view text) {
    // Undoes DisplayText: "PUMP : 12 *" gives "PUMP", dropping the count and the consumable mark
    // together.
    std::size_t at = text.find(" : ");
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

void tPoolUse::RebuildUsage(const tResourceList &pool, int blocksPerCycle) {
    Rows.clear();
    int cells = blocksPerCycle > 0 ? blocksPerCycle : 0;
    RowSize = static_cast<std::int16_t>(cells * 8);
    // Row i belongs to the pool's resource i; a negative block count gives empty rows.
    Rows.assign(static_cast<std::size_t>(pool.Count()),
                std::vector<tUseCell>(static_cast<std::size_t>(cells)));
    PreviousBlock = 0;
}

} // namespace fv
