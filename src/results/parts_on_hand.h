// The Parts on Hand list of an assembly point: how many finished assemblies
// wait to be routed on and how many parts of each kind the point holds, each
// with the number one product needs ("Wheels: 3 (4 needed)"; the master
// connection's line ends in "(master)").
#pragma once

#include "model/node.h"
#include "results/text_export.h"

namespace fv {

// Caption "Parts on Hand".
tListing BuildPartsOnHand(const tAssemblePoint &point);

} // namespace fv
