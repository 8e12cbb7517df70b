// A block's row of the time line: one mark per time block, '*' on and '-' off. The engine asks
// the row whether its block works at a simulation time; the Time Line window edits it. The
// operations that change a row leave marking the document modified to their callers.
#pragma once

#include <cstdint>
#include <string>

#include "model/real.h"

namespace fv {

class Schedule {
public:
    // A new row: length marks, all on.
    explicit Schedule(int length = 0);

    tReal CreatedLength; // stored, not used otherwise
    std::string Marks;   // one character per time block

    int Length() const { return static_cast<int>(Marks.size()); }
    // The mark, or a blank outside the row.
    char MarkAt(int position) const;
    bool IsOn(int position) const;
    // In range only: '*' becomes '-', anything else '*'.
    void ToggleBlock(int position);
    // Lengthens the row by blocksPerCycle until the position is inside, then sets the mark.
    void SetBlock(int position, bool on, int blocksPerCycle);
    void CopyFirstToAll();
    // A new row of that length, all on, with the old marks copied up to the shorter length.
    void Resize(int length);
    // Whether the block works at time t: always when the time line is ignored; else the mark at
    // Trunc(t / blockLength) mod Length(). A row of length 0 or a block length of 0 or less
    // counts as on.
    bool TimeTest(long double t, int blockLength, bool ignoreTimeLine) const;
    // The time test for a time block Trunc(t / blockLength) already known: the mark at
    // timeBlock mod Length(), counted up from the end for a negative block; on for an empty row.
    bool IsOnInTimeBlock(std::int64_t timeBlock) const {
        const auto n = static_cast<std::int64_t>(Marks.size());
        if (n == 0)
            return true;
        std::int64_t k = 0;
        // A division of 32 bits is much cheaper, and time blocks stay within them in any run.
        if (static_cast<std::uint64_t>(timeBlock) <= 0xFFFFFFFFu && n <= 0xFFFFFFFF)
            k = static_cast<std::uint32_t>(timeBlock) % static_cast<std::uint32_t>(n);
        else if ((k = timeBlock % n) < 0)
            k += n;
        return Marks[static_cast<std::size_t>(k)] == '*';
    }
};

} // namespace fv
