#include "model/schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace fv {

Schedule::Schedule(int length)
    : CreatedLength(static_cast<long double>(length > 0 ? length : 0))
    , Marks(static_cast<std::size_t>(length > 0 ? length : 0), '*') {}

char Schedule::MarkAt(int position) const {
    if (position < 0 || position >= Length())
        return ' ';
    return Marks[static_cast<std::size_t>(position)];
}

bool Schedule::IsOn(int position) const {
    return MarkAt(position) == '*';
}

void Schedule::ToggleBlock(int position) {
    if (position < 0 || position >= Length())
        return;
    char &m = Marks[static_cast<std::size_t>(position)];
    m = m == '*' ? '-' : '*';
}

void Schedule::SetBlock(int position, bool on, int blocksPerCycle) {
    if (position < 0)
        return;
    if (blocksPerCycle <= 0) {
        // No cycle to lengthen by: grow just enough to reach the position.
        if (position >= Length())
            Resize(position + 1);
    } else if (position >= Length()) {
        // Whole cycles at a time, as many as the position needs, in one step.
        long long cycles = (position - Length()) / blocksPerCycle + 1;
        long long length = Length() + cycles * blocksPerCycle;
        if (length > std::numeric_limits<int>::max())
            throw std::length_error("time line row too long");
        Resize(static_cast<int>(length));
    }
    Marks[static_cast<std::size_t>(position)] = on ? '*' : '-';
}

void Schedule::CopyFirstToAll() {
    if (!Marks.empty())
        Marks.assign(Marks.size(), Marks.front());
}

void Schedule::Resize(int length) {
    std::string marks(static_cast<std::size_t>(length > 0 ? length : 0), '*');
    marks.replace(0, std::min(marks.size(), Marks.size()), Marks, 0,
                  std::min(marks.size(), Marks.size()));
    Marks = std::move(marks);
}

bool Schedule::TimeTest(long double t, int blockLength, bool ignoreTimeLine) const {
    if (ignoreTimeLine || Length() == 0 || blockLength <= 0)
        return true;
    const long double blocks = TruncReal(t / static_cast<long double>(blockLength));
    // A whole number of 63 bits: its integer remainder is exactly what fmod gives.
    if (blocks > -9223372036854775808.0L && blocks < 9223372036854775808.0L && Length() > 0)
        return IsOnInTimeBlock(static_cast<std::int64_t>(blocks));
    // The block index grows without bound with t; fmod keeps it exact and in range.
    long double k = std::fmod(blocks, static_cast<long double>(Length()));
    if (std::isnan(k))
        return true;
    if (k < 0)
        k += Length();
    int index = static_cast<int>(k);
    if (index < 0 || index >= Length())
        index = 0;
    return Marks[static_cast<std::size_t>(index)] == '*';
}

} // namespace fv
