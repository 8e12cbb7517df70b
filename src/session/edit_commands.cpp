/*
 * Carries out undo and redo by handing the session a stored state, After for Do and Before for
 * Undo, so neither command computes a change itself.
 */
#include "session/edit_commands.h"

#include <utility>

#include "session/session.h"

namespace fv {

tSnapshotCommand::tSnapshotCommand(tSession &session, std::string what, tSnapshot before,
                                   tSnapshot after, bool layout)
    : tCommand(std::move(what))
    , Session(session)
    , Before(std::move(before))
    , After(std::move(after))
    , Layout(layout) {}

void tSnapshotCommand::Do() {
    Session.Restore(After);
}

void tSnapshotCommand::Undo() {
    Session.Restore(Before);
}

tMoveCommand::tMoveCommand(tSession &session, std::vector<int> moved, tPlaces before, tPlaces after)
    : tCommand("Move")
    , Session(session)
    , Moved(std::move(moved))
    , Before(std::move(before))
    , After(std::move(after)) {}

void tMoveCommand::Do() {
    Session.RestorePlaces(After);
}

void tMoveCommand::Undo() {
    Session.RestorePlaces(Before);
}

// Only the end places are taken over and Before stays, so one Undo takes back a whole run of
// moves. The same positions must have moved and the element count must match.
bool tMoveCommand::MergeWith(const tCommand &next) {
    const auto *move = dynamic_cast<const tMoveCommand *>(&next);
    if (move == nullptr || move->Moved != Moved || move->Before.size() != After.size())
        return false;
    After = move->After;
    return true;
}

} // namespace fv
