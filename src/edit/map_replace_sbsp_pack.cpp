// Structure-BSP replacement with the tags the new BSP brings along: the BSP
// is replaced as in the single form (the copy also carrying its new base as
// its magic), then copies of the pack's other tags are imported against it.
#include <vector>

#include "edit/meta_pack.h"
#include "edit/sbsp_replacement.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

bool Map::replaceSBSP(int32_t index, const std::shared_ptr<Meta_Pack>& pack, bool skip_existing) {
    using namespace sbsp_replacement;
    if (!targetIsBsp(*this, index)) return false;
    // A pack needs its BSP as element 0, expanded (a BSP without its bytes would
    // leave the map a BSP it cannot write), and no further BSP nor missing element.
    if (!pack || pack->main_class != kBspClass) return false;
    if (pack->metas.empty() || !pack->metas[0] || pack->metas[0]->class1 != kBspClass) return false;
    if (!pack->metas[0]->expanded) return false;
    for (std::size_t j = 1; j < pack->metas.size(); ++j) {
        if (!pack->metas[j] || pack->metas[j]->class1 == kBspClass) return false;
        platform::yield();
    }

    bsp_scenario_data* record = findRecord(*this, tags[static_cast<std::size_t>(index)]->tagID);
    if (!record) return false;

    const MetaPtr c = pack->metas[0]->copy();
    if (reportIncompatible(*this, *c)) return false;
    const int32_t m = magicFor(*c);
    c->magic = m;
    substitute(*this, index, c, *record, m);

    // From here on the replacement stands, whatever follows.
    if (handleImpliedReferences(*c, m) == Answer::Cancel) return false;

    std::vector<MetaPtr> copies;
    copies.reserve(pack->metas.size() - 1);
    for (std::size_t j = 1; j < pack->metas.size(); ++j) {
        copies.push_back(pack->metas[j]->copy());
        platform::yield();
    }
    return addTags(copies, index, skip_existing);
}

}  // namespace H1
