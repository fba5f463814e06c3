// Tag reordering with an optional garbage collection: the scenario and what it
// references first, then the fixed globals, interface and sound tags with what
// they reference, then the structure BSPs with theirs, then the rest.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "edit/tag_closure.h"
#include "import/progress_window.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

const std::string kTitle = "Reorganizing Tags";
const std::string kLabel = "Resolving references";

// The fixed root tags, by class-and-name key (stored class code).
const char* const kRootKeys[] = {
    "gtam:globals\\globals",
    "cgat:ui\\ui_tags_loaded_all_scenario_types",
    "mtib:ui\\shell\\bitmaps\\background",
    "rtsu:ui\\shell\\strings\\loading",
    "rtsu:ui\\shell\\main_menu\\mp_map_list",
    "mtib:ui\\shell\\bitmaps\\trouble_brewing",
    "!dns:sound\\sfx\\ui\\cursor",
    "!dns:sound\\sfx\\ui\\forward",
    "!dns:sound\\sfx\\ui\\back",
};

// The tenth root key by map type; null for a type without one.
const char* scenarioTypeKey(int32_t mapType) {
    switch (mapType) {
        case 0: return "cgat:ui\\ui_tags_loaded_solo_scenario_type";
        case 1: return "cgat:ui\\ui_tags_loaded_multiplayer_scenario_type";
        case 2: return "cgat:ui\\ui_tags_loaded_mainmenu_scenario_type";
        default: return nullptr;
    }
}

// The share of the tags placed so far. A map without tags has nothing left to
// place; repetitions counted before they are removed never take it past 100.
int32_t percentOf(std::size_t placed, std::size_t total) {
    if (total == 0) return 100;
    const long value = std::lround(static_cast<double>(placed) / static_cast<double>(total) * 100.0);
    return static_cast<int32_t>(std::min(value, 100L));
}

// A list of positions without repetitions, with a set of its values.
struct OrderList {
    std::vector<int32_t> values;
    std::unordered_set<int32_t> known;

    // Appends `start` and its closure where they are new. The list is closed
    // under references (it is made of closures), so a start it holds already
    // brings nothing new, and the values it holds need not be walked again:
    // the new values come in the order that appending the start's own closure
    // and removing later repetitions gives.
    void appendClosure(tag_closure& closure, int32_t start) {
        if (!known.insert(start).second) return;
        values.push_back(start);
        closure.extend(start, values, known);
    }
    // Appends one value unless the list holds it.
    void append(int32_t value) {
        if (known.insert(value).second) values.push_back(value);
    }
};

}  // namespace

void Map::reorder_tags(bool garbage_collect) {
    auto window = std::make_unique<Progress_Window>(kTitle);
    window->tick(kLabel, 0);
    const std::size_t n = tags.size();
    const auto valid = [&](int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < n && tags[static_cast<std::size_t>(index)]; };

    tag_closure closure(*this);
    OrderList order;
    order.known.reserve(n);

    // The scenario and everything it reaches.
    const bool hasScenario = base_scnr >= 0 && static_cast<std::size_t>(base_scnr) < n;
    if (hasScenario) order.appendClosure(closure, base_scnr);

    // The fixed roots, each with its tick whether or not the map holds it.
    std::vector<const char*> roots(std::begin(kRootKeys), std::end(kRootKeys));
    if (const char* tenth = scenarioTypeKey(Header ? Header->MapType : -1)) roots.push_back(tenth);
    for (const char* key : roots) {
        window->tick(kLabel, percentOf(order.values.size(), n));
        const auto found = tagClassNameTable.find(key);
        if (found != tagClassNameTable.end() && valid(found->second)) order.appendClosure(closure, found->second);
        platform::yield();
    }

    // The structure BSPs: the union of their closures, each value ticked before
    // it joins the order list (a value the order list holds already counts in
    // the share until the repetitions are removed).
    OrderList bsps;
    for (const auto& record : bsp_data) {
        if (record) {
            const auto found = tagIDTable.find(record->tagID);
            if (found != tagIDTable.end() && valid(found->second)) bsps.appendClosure(closure, found->second);
        }
        platform::yield();
    }
    const std::size_t beforeBsps = order.values.size();
    for (std::size_t k = 0; k < bsps.values.size(); ++k) {
        window->tick(kLabel, percentOf(beforeBsps + k, n));
        order.append(bsps.values[k]);
        platform::yield();
    }

    // Without garbage collection the tags no closure reached follow, in their old order.
    if (!garbage_collect) {
        window->tick(kLabel, percentOf(order.values.size(), n));
        for (std::size_t i = 0; i < n; ++i) {
            order.append(static_cast<int32_t>(i));
            platform::yield();
        }
    }
    window->tick(kLabel, 100);

    // The tag objects move to their new positions; none is copied.
    std::vector<MetaPtr> reordered;
    reordered.reserve(order.values.size());
    for (const int32_t old : order.values) {
        reordered.push_back(std::move(tags[static_cast<std::size_t>(old)]));
        platform::yield();
    }
    tags = std::move(reordered);
    if (hasScenario) base_scnr = 0;
    window->close();

    rebuild_lookup_tables();
    generate_class_folders();
    generate_name_folders();
}

}  // namespace H1
