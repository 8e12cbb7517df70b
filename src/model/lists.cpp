/*
 * Adds segments without duplicates and edits integer cells by position, checking the position
 * before using it. An invalid one ends in RaiseIndex, which puts it in the error's text.
 */
#include "model/lists.h"

#include <string>

namespace fv {

namespace {

[[noreturn]] void RaiseIndex(int position) {
    throw ListIndexError("List index out of bounds (" + std::to_string(position) + ")");
}

} // namespace

void tRectList::AddUnique(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    tSegment s{x1, y1, x2, y2};
    // Equality is by field, so the same line drawn from its other end counts as a second item.
    if (IndexOf(s) < 0)
        Append(s);
}

void tIntegerList::InsertValue(int position, std::int32_t value) {
    // A position equal to Count() is valid here and appends, unlike in the other methods.
    if (position < 0 || position > Count()) {
        Cells.clear();
        RaiseIndex(position);
    }
    Cells.insert(Cells.begin() + position, value);
}

void tIntegerList::AddTo(int position, std::int32_t delta) {
    if (position < 0 || position >= Count())
        RaiseIndex(position);
    // 32-bit cells wrap as the stored integers do, without undefined overflow.
    auto &cell = Cells[static_cast<std::size_t>(position)];
    // 2147483647 plus 1 becomes -2147483648.
    cell = static_cast<std::int32_t>(static_cast<std::uint32_t>(cell) +
                                     static_cast<std::uint32_t>(delta));
}

std::int32_t tIntegerList::ValueAt(int position) const {
    if (position < 0 || position >= Count())
        RaiseIndex(position);
    return Cells[static_cast<std::size_t>(position)];
}

void tIntegerList::DeleteAt(int position) {
    if (position < 0 || position >= Count())
        RaiseIndex(position);
    Cells.erase(Cells.begin() + position);
}

} // namespace fv
