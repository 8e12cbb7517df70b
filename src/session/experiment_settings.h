// The settings of an experiment's scenarios: --set and --sweep, parsed and checked against
// the model.

#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"

namespace fv {

// A definition that cannot run: an unknown block or field, a value out of its range, a sweep
// without values, a replication count of 0, an unreadable plan. The text names the wrong word.
class tExperimentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a setting changes.
enum class tSettingField {
    Mean,         // BLOCK.mean: real >= 0
    Variance,     // BLOCK.variance: real >= 0
    Distribution, // BLOCK.distribution: uniform, normal, oneshot (start points), exponential
    StartCount,   // BLOCK.start_count (start and assembly points): -32767..32767, < 0 Poisson
    Gather,       // BLOCK.gather (sync points): 1..32767
    SpillCount,   // BLOCK.spill_count: 1..32767
    Tokens,       // RESOURCE.tokens: 0..2147483647
    Cycles,       // run.cycles: 1..32767
    Tick          // run.tick: 0 < tick < 99999 (the computed tick is turned off)
};

// "TARGET.FIELD=VALUE" as typed; TARGET is a block (its name, or its element position when no
// block has that name), a resource (its name) or "run", as the field says.
struct tSetting {
    std::string Target;
    std::string FieldName;
    std::string Value;
    tSettingField Field = tSettingField::Mean;
    std::string Text() const { return Target + "." + FieldName + "=" + Value; }
};

// "TARGET.FIELD=V1,V2,..."
struct tSweep {
    std::string Target;
    std::string FieldName;
    tSettingField Field = tSettingField::Mean;
    std::vector<std::string> Values;
};

// A number or a whole number as typed: blanks around it and a leading "+" allowed, nothing else
// (a number is finite).
bool ParseNumber(std::string_view text, double &value);
bool ParseWhole(std::string_view text, long long &value);

// Syntax only (the field's name and that a value is there); raise tExperimentError.
tSetting ParseSetting(std::string_view text);
tSweep ParseSweep(std::string_view text);
// Checks the setting against the document (the target exists and is of a kind that has the
// field, the value is in range) and, when apply is set, stores it. Raises tExperimentError.
void ApplySetting(tScreen &doc, const tSetting &setting, bool apply = true);

// Refuses a field given twice, by --set or --sweep or both (the same block, resource or run
// field, however its target is written), naming it. Each target must exist (ApplySetting checked
// it). Raises tExperimentError.
void CheckDistinctFields(const tScreen &doc, const std::vector<tSetting> &sets,
                         const std::vector<tSweep> &sweeps);

// One scenario: the --set settings, then one value of each sweep.
struct tScenario {
    int Index = 0;
    std::vector<tSetting> Settings;
};
// The product of the sweeps; the first sweep varies slowest. Without sweeps, one scenario.
std::vector<tScenario> ScenarioProduct(const std::vector<tSetting> &sets,
                                       const std::vector<tSweep> &sweeps);

// Refuses a scenario whose run.tick and run.cycles give a run that cannot count its ticks (the
// tick rounds to 0 in the clock's format, or the cycle holds more ticks than a run counts), which
// every replication would otherwise be refused for. Raises tExperimentError naming the setting.
void CheckRunLength(const tScreen &doc, const tScenario &scenario);

} // namespace fv
