// Structure-BSP replacement: a copy of an expanded BSP tag takes the place and
// ID of one of the map's BSP tags; the BSP record takes its size and new base.
#include "edit/sbsp_replacement.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/meta.h"

namespace H1 {

bool Map::replaceSBSP(int32_t index, const MetaPtr& meta) {
    using namespace sbsp_replacement;
    if (!targetIsBsp(*this, index)) return false;
    if (!meta || meta->class1 != kBspClass || !meta->expanded) return false;

    bsp_scenario_data* record = findRecord(*this, tags[static_cast<std::size_t>(index)]->tagID);
    if (!record) return false;

    const MetaPtr c = meta->copy();
    if (reportIncompatible(*this, *c)) return false;
    const int32_t m = magicFor(*c);
    substitute(*this, index, c, *record, m);

    // From here on the replacement stands, whatever the user answers.
    return handleImpliedReferences(*c, m) != Answer::Cancel;
}

}  // namespace H1
