// The appearance scheme of a session: fifteen items of pen colour index, brush colour index and
// pen width, used by every painting of blocks, connections, bars and gauges, and kept in the
// settings file. Colour indexes name the 16 colours of the colour grid.
#pragma once

#include <array>
#include <cstdint>

namespace fv {

struct tAppearanceItem {
    std::uint8_t PenColour = 0; // colour index 0..15
    std::uint8_t BrushColour = 15;
    std::uint8_t PenWidth = 1; // 1..8
    bool operator==(const tAppearanceItem &) const = default;
};

enum tAppearanceIndex {
    apStartPoint = 0,
    apProcess = 1,
    apSyncPoint = 2,
    apAssemblyPoint = 3,
    apEndPoint = 4,
    apConnection = 5,
    apScreen = 6,
    apRunningNode = 7,
    apStoppedNode = 8,
    apHistogram = 9,
    apSummary = 10,
    apFiftyPercentBar = 11,
    apGauges = 12,
    apCompoundNode = 13,
    apUnused = 14
};

using tAppearance = std::array<tAppearanceItem, 15>;

// The built-in scheme, the one a session starts with.
tAppearance BuiltInAppearance();

// 0x00BBGGRR of a colour index (black for indexes outside 0..15).
std::uint32_t ColourOfIndex(int index);

} // namespace fv
