// Small lists of the model core: a list that refuses equal items, its form for screen segments
// (the move-flash lines of a tick), and a list of 32-bit integers (compound member positions while
// a file is read, histogram bins).
#pragma once

#include <cstdint>
#include <vector>

#include "model/errors.h"

namespace fv {

// Owns its items; IndexOf finds the first item the equality test calls equal to a candidate.
// The base test calls nothing equal.
template<class T> class tUniqueList {
public:
    virtual ~tUniqueList() = default;

    int Count() const { return static_cast<int>(Items.size()); }
    const T &operator[](int i) const { return Items.at(static_cast<std::size_t>(i)); }
    int IndexOf(const T &candidate) const {
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Equal(Items[i], candidate))
                return static_cast<int>(i);
        return -1;
    }
    void Append(const T &item) { Items.push_back(item); }
    void Clear() { Items.clear(); }
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }

protected:
    virtual bool Equal(const T &, const T &) const { return false; }
    std::vector<T> Items;
};

struct tSegment {
    std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const tSegment &) const = default;
};

// Screen segments, each held once.
class tRectList : public tUniqueList<tSegment> {
public:
    void AddUnique(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

protected:
    bool Equal(const tSegment &a, const tSegment &b) const override { return a == b; }
};

// 32-bit signed cells. A position outside the list raises ListIndexError.
class tIntegerList {
public:
    int Count() const { return static_cast<int>(Cells.size()); }
    // Inserts at a position from 0 to Count(); beyond that the whole list is emptied and the
    // error raised.
    void InsertValue(int position, std::int32_t value);
    void Append(std::int32_t value) { Cells.push_back(value); }
    void AddTo(int position, std::int32_t delta);
    std::int32_t ValueAt(int position) const;
    void DeleteAt(int position);
    void Clear() { Cells.clear(); }

    // Direct access for the statistics, which index within range.
    std::vector<std::int32_t> Cells;
};

} // namespace fv
