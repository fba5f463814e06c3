#pragma once
// The seeds of the bitmap and resource-map fuzz targets, from the fixture
// builder: bitmap tags of every pixel format and image type with their
// exports, shared bitmaps files, and resource maps of the layouts the tests use.
#include <filesystem>

namespace fuzz_seeds {

// Writes <root>/fuzz_bitmaps/* and <root>/fuzz_resource_maps/*. Returns the
// number of seeds written, or -1 when one cannot be written.
int writeBitmapSeeds(const std::filesystem::path& root);

}  // namespace fuzz_seeds
