// The run-time record of a block. Every block element owns one tNode of the kind that matches it;
// the record holds the block's parameters (edited in the Edit Node dialog, stored in the model
// file) and its run state (queues, jobs in progress, counters, statistics), which lives from one
// fresh start of a run to the next. The behaviour of a record during a run (reset, step, output)
// belongs to the engine, which dispatches on Kind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/histogram.h"
#include "model/real.h"
#include "model/resources.h"
#include "model/schedule.h"
#include "model/transactions.h"

namespace fv {

class tBlock;
class tScreen;

enum class tNodeKind : std::uint8_t { Process, EndPoint, SyncPoint, StartPoint, AssemblePoint };

// Next block choices.
enum tNextQueue : std::uint8_t {
    nqShortest = 0,
    nqIdle = 1,
    nqCopyAll = 2,
    nqRandom = 3,
    nqSpillOver = 4,
    nqRotation = 5,
    nqByName = 6
};

// Delay distributions.
enum tDistribution : std::uint8_t {
    distUniform = 0,
    distNormal = 1,
    distOneShot = 2,
    distExponential = 3
};

// One part requirement of an assembly point, one per incoming connection.
struct tPart {
    std::string Name;             // the source block's name, at most 20 characters
    std::int32_t SourceQueue = 0; // QueueId of the source block's output queue
    std::int16_t Needed = 0;      // parts per product; -1 marks the master connection
    std::int32_t OnHand = 0;      // received and not yet used
};

class tNode {
public:
    tNode(tNodeKind kind, int scheduleLength);
    virtual ~tNode();
    tNode(const tNode &) = delete;
    tNode &operator=(const tNode &) = delete;

    const tNodeKind Kind;

    // The members are grouped by use, not by kind: what a transaction's move through the block
    // reads and changes comes first and together (a run of a large model visits each record
    // rarely, so every cache line a move touches counts), the rest of the parameters and run
    // state after it. Parameters are persistent (edited in the Edit Node dialog, stored in the
    // model file); run state lives from one fresh start of a run to the next.

    // Parameters a move reads.
    tNextQueue NextQueue = nqShortest;
    tDistribution Distribution = distNormal;
    bool AlwaysAccept = true;
    bool NoQueue = true; // "Multiple transactions"
    bool FinishWork = false;
    bool CanInterrupt = false;
    std::uint8_t Disposition = dispUse;
    std::int16_t SpillCount = 0;
    float Mean = 0.0f;
    float Variance = 0.0f;
    // Run state a move reads and changes.
    bool Spent = false;
    bool WaitingForResources = false;
    bool ResourcesHeld = false;
    bool IsCarrier = false;
    std::int32_t RunSlot = -1;  // position in the run list at the last start of the tick loop
    std::int32_t Completed = 0; // 32 bits: a 16-bit count turns negative in ordinary long runs
    std::int32_t BusyTicks = 0;
    std::int16_t RotationIndex = 0;
    std::int16_t RotationCount = 0;
    std::int16_t Inputs = 0;
    std::int16_t Outputs = 0;
    tNode *Partner = nullptr;
    std::vector<tNode *> NextNodes;    // destinations of ordinary connections, top to bottom
    std::vector<std::int16_t> Weights; // parallel to NextNodes
    tTransactionQueue InputQueue;
    tTransactionQueue OutputQueue;
    tTransactionStack WorkStack;
    tResourceList Needs; // a parameter
    tReal WorkTime;
    tReal ResourceWaitTime;
    tReal NextFire = -1.0L;
    // The statistics of every exit.
    tHistogram ClockAtExit, AgeAtArrival, AgeAtExit, TimeInNode;
    fv::Schedule Schedule; // a parameter

    // The other parameters.
    std::string Name; // at most 20 characters
    float FirstFire = 0.0f;
    bool InChart = false;
    std::int16_t TransactionValue = 1;
    std::int16_t CloneIndex = -1;
    std::array<std::uint8_t, 32> Reserved{};

    tBlock *Element = nullptr;   // the block that owns this record
    tBlock *CloneLink = nullptr; // next block of the clone ring, or none

    // The other run state.
    tHistogram TimeToExit;
    tTransactionQueue LoadQueue;
    std::int16_t UnloadPercent = -1;

    bool IsProcess() const { return Kind == tNodeKind::Process; }
    bool IsStartLike() const {
        return Kind == tNodeKind::StartPoint || Kind == tNodeKind::AssemblePoint;
    }
};

class tProcess : public tNode {
public:
    explicit tProcess(int scheduleLength) : tNode(tNodeKind::Process, scheduleLength) {}
};

class tEndPoint : public tNode {
public:
    explicit tEndPoint(int scheduleLength) : tNode(tNodeKind::EndPoint, scheduleLength) {}
};

class tSyncPoint : public tNode {
public:
    explicit tSyncPoint(int scheduleLength) : tNode(tNodeKind::SyncPoint, scheduleLength) {}
    std::int16_t Gather = 0; // copies needed
};

class tStartPoint : public tNode {
public:
    explicit tStartPoint(int scheduleLength) : tStartPoint(tNodeKind::StartPoint, scheduleLength) {}
    std::uint8_t Priority = 15;
    std::int16_t StartCount = 1; // -m: a Poisson count with mean m
    std::int16_t MinCargo = 0;
    std::int16_t MaxCargo = 0;

protected:
    tStartPoint(tNodeKind kind, int scheduleLength) : tNode(kind, scheduleLength) {}
};

class tAssemblePoint : public tStartPoint {
public:
    explicit tAssemblePoint(int scheduleLength)
        : tStartPoint(tNodeKind::AssemblePoint, scheduleLength) {}
    std::vector<tPart> Parts;
    tTransactionQueue MasterQueue;
};

// Schedule test: false once a OneShot start point has fired; else the row's time test at the
// clock.
bool OnSchedule(const tNode &node, const tScreen &doc, long double clock);
// Routing delivers only to a block that accepts: AlwaysAccept or OnSchedule.
bool Accepts(const tNode &node, const tScreen &doc, long double clock);

// Typed views of a record; nullptr when it is of another kind.
inline tSyncPoint *AsSync(tNode *n) {
    return n && n->Kind == tNodeKind::SyncPoint ? static_cast<tSyncPoint *>(n) : nullptr;
}
inline tStartPoint *AsStart(tNode *n) {
    return n && n->IsStartLike() ? static_cast<tStartPoint *>(n) : nullptr;
}
inline tAssemblePoint *AsAssemble(tNode *n) {
    return n && n->Kind == tNodeKind::AssemblePoint ? static_cast<tAssemblePoint *>(n) : nullptr;
}
inline const tSyncPoint *AsSync(const tNode *n) {
    return AsSync(const_cast<tNode *>(n));
}
inline const tStartPoint *AsStart(const tNode *n) {
    return AsStart(const_cast<tNode *>(n));
}
inline const tAssemblePoint *AsAssemble(const tNode *n) {
    return AsAssemble(const_cast<tNode *>(n));
}

} // namespace fv
