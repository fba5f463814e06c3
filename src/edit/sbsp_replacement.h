#pragma once
// The steps that both forms of H1::Map::replaceSBSP share: finding the BSP
// record, the version check, the new base, putting the copy in place, and the
// implied references (DOBC entries and decals) with the question about them.
#include <cstdint>
#include <memory>

#include "edit/sbsp_class_ex.h"
#include "map/meta.h"

namespace H1 {

class Map;
class bsp_scenario_data;

namespace sbsp_replacement {

constexpr const char* kBspClass = "psbs";
constexpr int32_t kDemoVersion = 6;
constexpr uint32_t kDemoBase = 0x4D610000u;
constexpr uint32_t kBase = 0x41B40000u;

constexpr const char* kIncompatible = "Error: this BSP is incompatible with the target map";
constexpr const char* kQuestionMessage = "Warning: This SBSP tag has implied references";
constexpr const char* kQuestionExplanation =
    "DOBC and deca references that have dependencies in the SCNR can lead to unplayable map files. Would you "
    "like to remove these references?";
constexpr const char* kContinue = "Continue";
constexpr const char* kRemoveReferences = "Remove References";
constexpr const char* kCancel = "Cancel";

// The map is expanded and `index` is a "psbs" tag of it.
bool targetIsBsp(const Map& map, int32_t index);
// The first BSP record naming tagID; null when none does.
bsp_scenario_data* findRecord(const Map& map, uint32_t tagID);
// Exactly one of the new BSP and the map is of the demo version. Shows the error.
bool reportIncompatible(const Map& map, const Meta& bsp);
// The new BSP's magic: its version's base less its size (32-bit wrap-around).
int32_t magicFor(const Meta& bsp);
// The record takes the new magic and size; the copy takes the replaced tag's
// ID and place, and its class-and-name key leads to index.
void substitute(Map& map, int32_t index, const MetaPtr& copy, bsp_scenario_data& record, int32_t magic);

enum class Answer { NoReferences, Keep, Remove, Cancel };
// Reads the new BSP with its magic; without implied references returns
// NoReferences, else asks the user and, for "Remove References", removes them.
Answer handleImpliedReferences(Meta& copy, int32_t magic);

// Zeroes the count words of every DOBC entry reflexive (and the counts of the
// tag's matching reflexive records), drops the tag's record of the decal
// reflexive and zeroes the decal count and address words. Words that do not
// lie wholly inside the tag's meta bytes are left alone.
void removeImpliedReferences(Meta& copy, const SBSP_class_EX& reader);

}  // namespace sbsp_replacement
}  // namespace H1
