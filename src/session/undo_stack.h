// The session's undo stack: the commands a user performed on one document, in order, with the
// position of the last one done. It works as Qt's QUndoStack does, without Qt:
//
//   commands 0 .. Index()-1 are done, Index() .. Count()-1 are undone and can be redone;
//   pushing a command drops the undone ones; a command with an id merges into the one before it
//   when both share the id and that one accepts (consecutive moves of one selection are one
//   step), unless the stack is clean there; at most Limit() steps, and steps of at most
//   ByteLimit() bytes together (but always the last one), are kept, the oldest go first.
//
// The clean index is the position at which the document equals its file (set at Save, Open and
// New); the document is modified exactly when Index() differs from it. A clean state that was
// dropped (by the limit or by a push over undone steps) is unreachable: the document stays
// modified until the next Save. Changed() is called after every change of the stack.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fv {

class tCommand {
public:
    explicit tCommand(std::string what) : What(std::move(what)) {}
    virtual ~tCommand() = default;
    tCommand(const tCommand &) = delete;
    tCommand &operator=(const tCommand &) = delete;

    // What the command does, as the Edit menu names it ("Move", "Edit Node", ...).
    const std::string &Text() const { return What; }
    // Performs the command again after an Undo (and first, when pushed with Push).
    virtual void Do() = 0;
    // Gives back the state before Do.
    virtual void Undo() = 0;
    // A step that leaves the modified flag as it is (it arranges rather than changes): the clean
    // state moves along with it.
    virtual bool KeepsClean() const { return false; }
    // The memory the command keeps, about.
    virtual std::size_t Bytes() const { return 0; }
    // Commands of one id >= 0 may merge; -1 never merges.
    virtual int Id() const { return -1; }
    // Folds next (same id, done after this one) into this command; false keeps them apart.
    virtual bool MergeWith(const tCommand &next) {
        (void)next;
        return false;
    }

private:
    std::string What;
};

class tUndoStack {
public:
    static constexpr int DefaultLimit = 200;
    static constexpr std::size_t DefaultByteLimit = std::size_t{256} << 20;

    explicit tUndoStack(int limit = DefaultLimit, std::size_t byteLimit = DefaultByteLimit)
        : MaxSteps(limit < 1 ? 1 : limit), MaxBytes(byteLimit) {}

    // Does the command and keeps it.
    void Push(std::unique_ptr<tCommand> command);
    // Keeps a command that has already been done.
    void PushDone(std::unique_ptr<tCommand> command);
    bool CanUndo() const { return Current > 0; }
    bool CanRedo() const { return Current < Count(); }
    void Undo();
    void Redo();
    // "Undo <what>" and "Redo <what>", or "Undo" and "Redo" when there is nothing to do.
    std::string UndoText() const;
    std::string RedoText() const;

    int Count() const { return static_cast<int>(Commands.size()); }
    int Index() const { return Current; }
    int Limit() const { return MaxSteps; }
    std::size_t ByteLimit() const { return MaxBytes; }
    const tCommand &At(int index) const { return *Commands.at(static_cast<std::size_t>(index)); }

    // The document equals its file at the current index.
    void SetClean();
    // The document differs from its file and no step leads back (an older file format read).
    void SetUnreachableClean();
    bool IsClean() const { return Current == CleanAt; }
    int CleanIndex() const { return CleanAt; }
    // Forgets every command; the document stays as modified as it was (a clean state stays
    // clean, any other has no way back to the file's).
    void Clear();

    std::function<void()> Changed;

private:
    void Tell() const;
    void DropOldest();

    std::vector<std::unique_ptr<tCommand>> Commands;
    int Current = 0;
    int CleanAt = 0; // -1: unreachable
    int MaxSteps;
    std::size_t MaxBytes;
};

} // namespace fv
