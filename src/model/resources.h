// The resource pool and the resource use table. A model has one pool of named resources with
// token counts; every process has a needs list in the same record form. The document owns both
// the pool and the usage table (one row per pool resource, one cell per time block of the cycle).
// Taking and giving back tokens during a run belongs to the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// One resource (34 bytes in a file). In a needs list: the pool resource's name and the tokens
// needed per job in both Total and Current; InUse 0, Consumable false.
struct tResource {
    std::string Name; // at most 20 characters, upper case
    std::int32_t Total = 0;
    std::int32_t Current = 0;
    std::int32_t InUse = 0;
    bool Consumable = false;
};

// Resource disposition of a block.
enum tDisposition : std::uint8_t { dispUse = 0, dispLock = 1, dispUnlock = 2, dispModify = 3 };
// "USE", "LOCK", "UNLOCK", "MODIFY"; empty for other values.
const char *DispositionName(int disposition);

class tResourceList {
public:
    // Name cut to 20 characters and upper-cased; inserted before the first greater name.
    // Raises DuplicateResource (message: the upper-case name) when the name exists.
    void Add(std::string_view name, std::int32_t count, bool consumable);
    // Raises InvalidResource (message: the upper-case name) when there is no such record.
    void Remove(std::string_view name);
    // Position of the record whose name equals the first 20 characters of name exactly, or -1.
    int IndexOf(std::string_view name) const;
    // The name at a position, empty outside the list.
    std::string NameAt(int position) const;
    void Clear() { Items.clear(); }
    tResourceList Copy() const { return *this; }
    void ResetPool();
    int CountConsumable() const;
    int LongestName() const;
    // Names joined with ", "; stops with "..." before a name that would reach 247 characters.
    std::string ListText() const;
    // "NAME : 12" and " *" for a consumable.
    std::string DisplayText(int position) const;
    // The part before the first " : ", or the whole text.
    static std::string NameFromDisplay(std::string_view text);

    int Count() const { return static_cast<int>(Items.size()); }
    bool Empty() const { return Items.empty(); }
    tResource &operator[](int i) { return Items[static_cast<std::size_t>(i)]; }
    const tResource &operator[](int i) const { return Items[static_cast<std::size_t>(i)]; }

    std::vector<tResource> Items;
};

// One cell of the usage table: sums over the ticks of one time block of the current cycle.
struct tUseCell {
    std::int32_t Used = 0;      // in-use tokens
    std::int32_t Available = 0; // current tokens
};

class tPoolUse {
public:
    // Frees the old rows; one row per pool resource with blocksPerCycle zero cells; previous
    // block index 0.
    void RebuildUsage(const tResourceList &pool, int blocksPerCycle);

    std::int16_t RowSize = 0; // bytes per row: blocks per cycle x 8
    std::vector<std::vector<tUseCell>> Rows;
    std::int16_t PreviousBlock = 0; // time block of the previous accounting
};

} // namespace fv
