/*
 * Keeps two positions in one list of commands: how many are done, and where the document is clean.
 * Pushing, dropping, undoing and redoing shift both together, and each change ends in Tell so that
 * a listener sees the finished state.
 */
#include "session/undo_stack.h"

namespace fv {

void tUndoStack::Tell() const {
    if (Changed)
        Changed();
}

void tUndoStack::Push(std::unique_ptr<tCommand> command) {
    command->Do();
    PushDone(std::move(command));
}

void tUndoStack::PushDone(std::unique_ptr<tCommand> command) {
    // A clean state among the undone steps goes with them: clean at 3, pushing at 1, leaves no way
    // back.
    if (Current < Count()) {
        Commands.erase(Commands.begin() + Current, Commands.end());
        if (CleanAt > Current)
            CleanAt = -1;
    }
    if (Current > 0 && Current != CleanAt && command->Id() >= 0) {
        tCommand &last = *Commands[static_cast<std::size_t>(Current - 1)];
        if (last.Id() == command->Id() && last.MergeWith(*command)) {
            Tell();
            return;
        }
    }
    // Read before the push, which empties command and moves Current off the clean position.
    const bool follow = IsClean() && command->KeepsClean();
    Commands.push_back(std::move(command));
    ++Current;
    if (follow)
        CleanAt = Current;
    if (Count() > MaxSteps)
        DropOldest();
    std::size_t bytes = 0;
    for (const auto &c : Commands)
        bytes += c->Bytes();
    // The newest command stays whatever its size. With a limit of 100, steps of 60, 30 and 50 lose
    // only the 60.
    while (bytes > MaxBytes && Count() > 1) {
        bytes -= Commands.front()->Bytes();
        DropOldest();
    }
    Tell();
}

void tUndoStack::DropOldest() {
    Commands.erase(Commands.begin());
    --Current;
    // A clean position of 0 needed the dropped step undone, so it becomes -1.
    CleanAt = CleanAt > 0 ? CleanAt - 1 : -1;
}

void tUndoStack::Undo() {
    if (!CanUndo())
        return;
    tCommand &command = *Commands[static_cast<std::size_t>(Current - 1)];
    const bool follow = IsClean() && command.KeepsClean();
    --Current;
    command.Undo();
    if (follow)
        CleanAt = Current;
    Tell();
}

void tUndoStack::Redo() {
    if (!CanRedo())
        return;
    tCommand &command = *Commands[static_cast<std::size_t>(Current)];
    const bool follow = IsClean() && command.KeepsClean();
    command.Do();
    ++Current;
    if (follow)
        CleanAt = Current;
    Tell();
}

std::string tUndoStack::UndoText() const {
    return CanUndo() ? "Undo " + At(Current - 1).Text() : "Undo";
}

std::string tUndoStack::RedoText() const {
    return CanRedo() ? "Redo " + At(Current).Text() : "Redo";
}

void tUndoStack::SetClean() {
    CleanAt = Current;
    Tell();
}

void tUndoStack::SetUnreachableClean() {
    CleanAt = -1;
    Tell();
}

void tUndoStack::Clear() {
    // Must be worked out before Current is reset.
    CleanAt = IsClean() ? 0 : -1;
    Commands.clear();
    Current = 0;
    Tell();
}

} // namespace fv
