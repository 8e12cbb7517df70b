/*
 * Holds the built-in colour scheme and the part of Canvas that applies and undoes appearance
 * items. ApplyItem pushes the current pen and brush state on Saved and sets the item's colours
 * through ColourOfIndex; RestoreItem pops one state, so the calls must pair up last in, first out.
 */
#include "model/appearance.h"

#include "model/canvas.h"

namespace fv {

namespace {

// Entries 0 to 7 and 12 to 19 of the platform's default 20-colour palette, as 0x00BBGGRR.
constexpr std::array<std::uint32_t, 16> ColourTable = {
    0x000000, // black
    0x000080, // dark red
    0x008000, // dark green
    0x008080, // olive
    0x800000, // navy
    0x800080, // purple
    0x808000, // teal
    0xC0C0C0, // silver
    0x808080, // grey
    0x0000FF, // red
    0x00FF00, // lime
    0x00FFFF, // yellow
    0xFF0000, // blue
    0xFF00FF, // fuchsia
    0xFFFF00, // aqua
    0xFFFFFF, // white
};

} // namespace

tAppearance BuiltInAppearance() {
    tAppearance a;
    // Items not named below keep a black pen, a white brush and width 1.
    for (auto &item : a)
        item = tAppearanceItem{0, 15, 1};
    a[apStartPoint].BrushColour = 10;
    a[apProcess].BrushColour = 15;
    a[apSyncPoint].BrushColour = 14;
    a[apAssemblyPoint].BrushColour = 11;
    a[apEndPoint].BrushColour = 9;
    a[apConnection].BrushColour = 11;
    a[apRunningNode].BrushColour = 10;
    a[apStoppedNode].BrushColour = 9;
    a[apHistogram].BrushColour = 14;
    a[apSummary].BrushColour = 14;
    a[apFiftyPercentBar].BrushColour = 11;
    a[apGauges].BrushColour = 12;
    a[apConnection].PenColour = 9;
    a[apGauges].PenColour = 11;
    return a;
}

std::uint32_t ColourOfIndex(int index) {
    if (index < 0 || index >= static_cast<int>(ColourTable.size()))
        return ColourBlack;
    return ColourTable[static_cast<std::size_t>(index)];
}

void Canvas::ApplyItem(const tAppearance &scheme, int item) {
    // at throws for an item outside 0 to 14, before anything is saved.
    ApplyItem(scheme.at(static_cast<std::size_t>(item)));
}

void Canvas::ApplyItem(const tAppearanceItem &item) {
    // Saved before the setters run, since they overwrite what is read here.
    Saved.push_back({PenColour(), BrushColour(), PenWidth()});
    SetPenColour(ColourOfIndex(item.PenColour));
    SetBrushColour(ColourOfIndex(item.BrushColour));
    SetPenWidth(item.PenWidth);
}

void Canvas::RestoreItem() {
    if (Saved.empty())
        return;
    tSavedState s = Saved.back();
    Saved.pop_back();
    SetPenColour(s.Pen);
    SetBrushColour(s.Brush);
    SetPenWidth(s.Width);
}

void Canvas::RestoreAll() {
    // The oldest state is restored last, so colours and width end as they were before the first
    // pending ApplyItem.
    while (!Saved.empty())
        RestoreItem();
}

} // namespace fv
