// A block's row of the time line: one mark per time block, '*' on and '-' off. The engine asks
// the row whether its block works at a simulation time; the Time Line window edits it. The
// operations that change a row leave marking the document modified to their callers.
#pragma once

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
};

} // namespace fv
