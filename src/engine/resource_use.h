// Taking, holding, giving back and adding tokens during a run, and the accounting of resource
// use per time block of the current time-line cycle.
#pragma once

#include <cstdint>
#include <optional>

#include "model/document.h"
#include "model/resources.h"

namespace fv {

// Needs whose name is not in the pool are passed over (a hostile file can hold them; the editor
// never makes them).
bool CanAcquire(const tResourceList &needs, const tResourceList &pool, std::uint8_t disposition,
                bool busy);
bool AcquireResources(const tResourceList &needs, tResourceList &pool, std::uint8_t disposition,
                      bool busy);
// Raises ResourceAllocation ("Free unused resource") when a count would become negative.
void ReleaseResources(const tResourceList &needs, tResourceList &pool, std::uint8_t disposition);

// Once per tick, after the output phase, before the clock advances.
void AccountUsage(tScreen &doc, long double clock);
int BlockUsePercent(const tPoolUse &use, int resource, int block);
int CycleUsePercent(const tPoolUse &use, int resource);
// The percent of the resource's available token time that was used over the cycle, unrounded;
// none when nothing was available (no sample).
std::optional<double> CycleBusyPercent(const tPoolUse &use, int resource);

} // namespace fv
