/*
 * Turns the text from rebuiltMapProblems into a GoogleTest result: an empty text passes, any other
 * becomes the failure message behind the file's name, and a null file fails before it is used.
 */
#include "rebuilt_map_checker.h"

#include <string>

namespace fixture {

::testing::AssertionResult checkRebuiltMap(const platform::FolderItemPtr& rebuilt, const H1::Map& written,
                                           const RebuiltMapCheckOptions& options) {
    if (!rebuilt) return ::testing::AssertionFailure() << "no rebuilt file";
    const std::string problems = rebuiltMapProblems(rebuilt, written, options);
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rebuilt map " << rebuilt->name() << ":" << problems;
}

}  // namespace fixture
