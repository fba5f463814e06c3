/*
 * Checks that constructing a FileType registers it under its name, so the first lookup must run
 * before the constructor and use a name nothing else has registered.
 */
#include "platform/file_type.h"

#include <gtest/gtest.h>

namespace {

TEST(FileType, StringFormIsTheNameAndRegistersTheType) {
    EXPECT_FALSE(platform::FileType::lookup("Test Patch File"));
    const platform::FileType type("Test Patch File", ".tpf;.tpx", "Tptf", "tstc");
    EXPECT_EQ(type.toString(), "Test Patch File");
    const auto found = platform::FileType::lookup("Test Patch File");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->extensions(), ".tpf;.tpx");
    EXPECT_EQ(found->macType(), "Tptf");
    EXPECT_EQ(found->macCreator(), "tstc");
}

}  // namespace
