// Plans, tasks and result files: an experiment cut into self-contained tasks and read back for
// merge.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/experiment_runner.h"

namespace fv {

// A digest of bytes: 16 hexadecimal digits (64-bit FNV-1a). What a plan and its results are
// told apart by, not a defence against a forger.
std::string Digest(std::string_view bytes);
bool IsDigest(std::string_view text);
// CRC-32 (the polynomial of zlib and PNG): "123456789" gives 0xCBF43926.
std::uint32_t Crc32(std::string_view bytes);

// Plan files. A plan directory holds plan.txt (the definition, the layout, the digest of the
// model's bytes and the program's version), model.FVG (the model the tasks run), tasks.txt and
// results/; a result file holds one replication, the digests of its plan and model, the program
// that ran it and a checksum over its content.
// A task runs `chunk` consecutive replications of the plan (session/experiment_chunks.h).
std::string PlanText(const tExperiment &experiment, std::string_view modelDigest,
                     std::string_view program, std::int64_t chunk = 1);
struct tPlan {
    tExperimentDefinition Definition;
    tFigureLayout Layout;
    std::vector<int> Chosen;
    std::string Digest;      // of the plan's text, which holds the two below
    std::string ModelDigest; // of model.FVG's bytes
    std::string Program;     // the version of the program that made it
    std::int64_t Chunk = 1;  // replications per task
};
tPlan ParsePlan(std::string_view text); // raises tExperimentError
// The digest of the figures a model gives, so that a result of a changed model is not merged.
std::string LayoutDigest(const tFigureLayout &layout);

// What a result file says it belongs to.
struct tResultStamp {
    std::string Plan, Model, Program, Layout;
};
struct tResultFile {
    tReplication Replication;
    tResultStamp Stamp;
};
std::string ResultFileText(const tReplication &r, const tResultStamp &stamp);
// Raises tExperimentError with the reason (the caller names the file): a checksum that does not
// match, an unknown or repeated line, a number that is not whole or out of range, a value that is
// not a finite number, an unknown outcome.
tResultFile ParseResultFile(std::string_view text);

} // namespace fv
