#pragma once
// The rebuilt-map check (rebuilt_map_check.h) as a GoogleTest assertion:
//   EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
#include <gtest/gtest.h>

#include "rebuilt_map_check.h"

namespace fixture {

::testing::AssertionResult checkRebuiltMap(const platform::FolderItemPtr& rebuilt, const H1::Map& written,
                                           const RebuiltMapCheckOptions& options = {});

}  // namespace fixture
