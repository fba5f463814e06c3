// Reading, expanding and rebuilding a map into a temporary folder: the rebuild
// either writes a map that reads back, or fails and leaves no output behind
// (its caller shows the message).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"
#include "write/map_rebuild_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ScopedScriptedUi ui;
    ui->recordWindowChanges = false;  // the progress ticks are not looked at
    const auto input = fuzz::writeInput("in.map", data, size);
    const auto output = fuzz::item("out.map");
    {
        H1::Map map;
        if (!map.read(input)) return 0;
        if (!map.expandMap()) return 0;
        fuzz::runUntilIdle();
        if (!map.expanded) return 0;

        auto window = std::make_shared<Map_Rebuild_Window>();
        const bool ok = map.write(output, window);
        window->close();
        if (ok) {
            fuzz::require(output->exists(), "a rebuild reported success without writing its file");
            fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map", "out.map"},
                          "the rebuild left a temporary file behind");
            H1::Map again;
            fuzz::require(again.read(output), "a rebuilt map does not read back");
        } else {
            fuzz::require(fuzz::filesInWorkDir() == std::vector<std::string>{"in.map"},
                          "a failed rebuild left output behind");
        }
    }
    fuzz::require(input->length() == static_cast<int64_t>(size), "the rebuild changed its input file");
    fuzz::clearWorkDir({"in.map"});
    return 0;
}
