// The program's own error family. Every failure inside the model, the engine and the editor is
// raised as a HalvernError subclass carrying its message; the command that started the work
// catches it and shows the message. Anything else that escapes a run is fatal.
#pragma once

#include <stdexcept>
#include <string>

namespace fv {

class HalvernError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#define FV_HALVERN_ERROR(Name)                                                                     \
    class Name : public HalvernError {                                                             \
    public:                                                                                        \
        using HalvernError::HalvernError;                                                          \
    }

FV_HALVERN_ERROR(Mouse);
FV_HALVERN_ERROR(CreateNode);
FV_HALVERN_ERROR(EditNode);
FV_HALVERN_ERROR(QueueOverflow);
FV_HALVERN_ERROR(StackOverflow);
FV_HALVERN_ERROR(SplitCarrier);
FV_HALVERN_ERROR(LoadedCarrier);
FV_HALVERN_ERROR(DuplicateResource);
FV_HALVERN_ERROR(InvalidResource);
FV_HALVERN_ERROR(ResourceAllocation);
FV_HALVERN_ERROR(RealConversion);
FV_HALVERN_ERROR(IntegerConversion);
FV_HALVERN_ERROR(HistogramError);
FV_HALVERN_ERROR(ClockTickTooSmall);

#undef FV_HALVERN_ERROR

// A position outside a list. Not of the family: during a run it is fatal, as any other fault.
class ListIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

} // namespace fv
