// The commands of the session's undo stack. Two kinds serve every edit:
//
// - A snapshot command keeps the document's file image (the model file's bytes, written to
//   memory), the appearance scheme, its drawing options and the grid from before and after the
//   edit; Undo and Redo read the image back into the document. The file image is everything a model
//   is, so this is exact for every edit, whatever it touched, and costs a write and a read of the
//   model.
// - A move command keeps the rectangle of every element before and after: moves are frequent,
//   cheap to keep and merge while they move the same elements (dragging or the arrow keys).
//
// Commands refer to elements by position in the document, never by address: a snapshot read
// back makes new elements.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/appearance.h"
#include "session/undo_stack.h"

namespace fv {

class tSession;

// What a snapshot keeps. The state after one step is the state before the next: the image is
// shared between them rather than kept twice.
struct tSnapshot {
    std::shared_ptr<const std::vector<std::uint8_t>> Model;
    tAppearance Scheme{};
    bool GridSnap = true;
    std::uint8_t GridSize = 32;
    bool Overlay = false, Frames = false, Shadows = false;
    std::int16_t Selected = -1; // given back, not compared
    bool SameState(const tSnapshot &other) const {
        return *Model == *other.Model && Scheme == other.Scheme && GridSnap == other.GridSnap &&
               GridSize == other.GridSize && Overlay == other.Overlay && Frames == other.Frames &&
               Shadows == other.Shadows;
    }
};

class tSnapshotCommand : public tCommand {
public:
    // layout: the step arranges the drawing and leaves the modified flag as it is.
    tSnapshotCommand(tSession &session, std::string what, tSnapshot before, tSnapshot after,
                     bool layout = false);
    void Do() override;
    void Undo() override;
    bool KeepsClean() const override { return Layout; }
    std::size_t Bytes() const override { return Before.Model->size() + After.Model->size(); }

private:
    tSession &Session;
    tSnapshot Before;
    tSnapshot After;
    bool Layout;
};

// Every element's Left, Top, Right, Bottom, in list order.
using tPlaces = std::vector<std::array<std::int16_t, 4>>;

class tMoveCommand : public tCommand {
public:
    static constexpr int MoveId = 1;
    // moved: the positions the user moved (what decides whether two moves merge).
    tMoveCommand(tSession &session, std::vector<int> moved, tPlaces before, tPlaces after);
    void Do() override;
    void Undo() override;
    int Id() const override { return MoveId; }
    bool MergeWith(const tCommand &next) override;
    std::size_t Bytes() const override { return 8 * (Before.size() + After.size()); }

private:
    tSession &Session;
    std::vector<int> Moved;
    tPlaces Before;
    tPlaces After;
};

} // namespace fv
