#include "results/parts_on_hand.h"

#include "model/text.h"

namespace fv {

tListing BuildPartsOnHand(const tAssemblePoint &point) {
    tListing list;
    list.Caption = "Parts on Hand";
    list.Lines.push_back(IntText(point.OutputQueue.Count()) +
                         " Complete and waiting for next node");
    list.Lines.push_back(" -- Waiting --");
    // Each part with its count on hand and what one product needs of it; the master connection
    // brings the transaction that becomes the product.
    for (const tPart &part : point.Parts)
        list.Lines.push_back(
            part.Name + ": " + IntText(part.OnHand) +
            (part.Needed < 0 ? " (master)" : " (" + IntText(part.Needed) + " needed)"));
    return list;
}

} // namespace fv
