#pragma once
// The seeds of the editing targets (fuzz_sbsp, fuzz_edits), from the fixture
// builder's maps: parameter bytes that reach each path, then a map.
#include <filesystem>

namespace fuzz_seeds {

// Writes <root>/fuzz_sbsp/* and <root>/fuzz_edits/*; the number written, or
// -1 when a file cannot be written.
int writeEditSeeds(const std::filesystem::path& root);

}  // namespace fuzz_seeds
