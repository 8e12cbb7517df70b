// The Parts on Hand list of an assembly point: how many finished assemblies
// wait to be routed on and how many parts of each kind the point holds.
#pragma once

#include "model/node.h"
#include "results/text_export.h"

namespace fv {

// Caption "Parts on Hand".
tListing BuildPartsOnHand(const tAssemblePoint &point);

} // namespace fv
