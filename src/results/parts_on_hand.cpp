/*
 * Fills a listing with the output queue's length first, then one line per entry of Parts in stored
 * order, including those with none on hand.
 */
#include "results/parts_on_hand.h"

#include "model/text.h"

namespace fv {

tListing BuildPartsOnHand(const tAssemblePoint &point) {
    tListing list;
    list.Caption = "Parts on Hand";
    list.Lines.push_back(IntText(point.OutputQueue.Count()) +
                         " Complete and waiting for next node");
    list.Lines.push_back(" -- Waiting --");
    for (const tPart &part : point.Parts)
        list.Lines.push_back(part.Name + ": " + IntText(part.OnHand));
    return list;
}

} // namespace fv
