#pragma once
// A table of small maps in which one tag, D, is named by references that an
// edit leaves unresolved (the tag is dropped, removed, or missing from the map
// the references move to). The rows place D before, after and between the
// others, first and last in the file, with names and metas of varying length,
// so that the name address a reference held in its own map lands at many
// different places of a rebuilt file.
//
// A row is a string of letters, in file order:
//   S  the scenario "levels\lay\lay": its BSP record places B; a dependency
//      on D at kScenarioDroppedAt, then one on R and one on each f
//   B  the structure BSP that S's record places
//   R  the shader "shaders\lay\user" ("vnes"): a dependency on D at
//      kUserDroppedAt and a lone ID of D at kUserLoneAt
//   D  the tag the edit leaves unresolved: an effect ("effe", a class every
//      map knows, so that an empty reference to it reads as one), or a
//      structure BSP
//   f  a filler effect ("tcfe") of its own name and size
#include <cstdint>
#include <string>
#include <vector>

#include "map/map.h"
#include "support/map_fixture.h"

namespace fixture {

struct DroppedTagLayout {
    std::string row;
    int stretch = 0;  // lengthens names and metas
    // Added to the address base of a map built with LayoutOptions::shiftedMagic:
    // the map that references come from has a base of its own.
    uint32_t magicShift = 0;
};

// 45 rows: nine rows of S, B, R and fillers, each with D put at every place.
const std::vector<DroppedTagLayout>& droppedTagLayouts();
std::string layoutName(const DroppedTagLayout& layout);  // a test name: the row and its stretch

struct LayoutOptions {
    bool dropped = true;  // the map holds D
    bool user = true;     // the map holds R
    // D's class: a plain effect, or a structure BSP that no BSP record places
    // (which a garbage-collecting reorder drops).
    bool droppedIsBsp = false;
    // The map's address base is the default one plus the row's magicShift.
    bool shiftedMagic = false;
};

struct LayoutMap {
    BuiltMap built;
    int scenario = -1, bsp = -1, user = -1, dropped = -1;  // indices in the built map, -1 when absent
};

LayoutMap buildLayout(const DroppedTagLayout& layout, const LayoutOptions& options = {});

inline constexpr const char* kLayoutScenario = "levels\\lay\\lay";
inline constexpr const char* kLayoutUser = "shaders\\lay\\user";
inline constexpr uint32_t kScenarioDroppedAt = 0x10;
inline constexpr uint32_t kUserDroppedAt = 0x00;
inline constexpr uint32_t kUserLoneAt = 0x20;

}  // namespace fixture
