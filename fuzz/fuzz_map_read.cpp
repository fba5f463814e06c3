// Reading a map: H1::Map::read of any bytes either succeeds or fails cleanly.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ScopedScriptedUi ui;
    const auto input = fuzz::writeInput("in.map", data, size);
    {
        H1::Map map;
        if (map.read(input)) {
            // Every tag the reader lists is found again through its lookup tables.
            for (size_t i = 0; i < map.tags.size(); ++i) {
                const auto& tag = map.tags[i];
                fuzz::require(tag != nullptr, "a read map lists a null tag");
                fuzz::require(map.tagIDTable.count(tag->tagID) == 1, "a tag ID is missing from tagIDTable");
            }
        }
    }
    fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map"}, "the read left a file behind");
    fuzz::require(input->length() == static_cast<int64_t>(size), "the read changed its input file");
    return 0;
}
