#pragma once
// GoogleTest assertions about the dropped-tag layouts (dropped_tag_layouts.h).
#include <gtest/gtest.h>

#include "map/map.h"
#include "support/dropped_tag_layouts.h"

namespace fixture {

// In a re-read, re-expanded map: the scenario's dependency on D (when
// `scenario`) and R's dependency and lone ID (when `user`) are empty
// references: the dependency "nulled out" with name address 0 and ID
// 0xFFFFFFFF, the lone ID word 0xFFFFFFFF.
::testing::AssertionResult referencesToTheDroppedTagAreEmpty(const H1::Map& reread, bool scenario, bool user);

// `map` rebuilt into `output` passes the rebuilt-map check, and the re-read,
// re-expanded output holds the empty references above.
::testing::AssertionResult rebuildsWithTheDroppedTagEmpty(H1::Map& map, const platform::FolderItemPtr& output,
                                                          bool scenario, bool user);

}  // namespace fixture
