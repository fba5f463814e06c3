// Reading and expanding a map: expandMap runs to its end on the expander
// thread, whatever the bytes, and reports how it ended.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ScopedScriptedUi ui;
    ui->recordWindowChanges = false;  // the progress ticks are not looked at
    const auto input = fuzz::writeInput("in.map", data, size);
    {
        H1::Map map;
        if (map.read(input)) {
            if (map.expandMap()) fuzz::runUntilIdle();
            fuzz::require(map.expansion_finished, "the expansion did not finish");
            if (map.expansion_failed) {
                fuzz::require(!map.expanded, "a failed expansion marked the map expanded");
                fuzz::require(!ui->dialogExplanations().empty(), "a failed expansion showed no message");
            } else {
                fuzz::require(map.expanded, "a finished expansion left the map unexpanded");
                for (const auto& tag : map.tags) fuzz::require(tag && tag->expanded, "a tag stayed unexpanded");
            }
            fuzz::require(ui->openWindowCount() == 0, "the expansion left its window open");
        }
    }
    fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map"}, "the expansion left a file behind");
    fuzz::require(input->length() == static_cast<int64_t>(size), "the expansion changed its input file");
    return 0;
}
