// Tag import: 1,000 tags whose names all collide and that reference each
// other, imported into a map of 4,000 tags that carries the IDs of the ID
// sequence (so every new ID lies past the map's own).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string shaderName(int i) { return "shaders\\bench\\s" + std::to_string(i); }

fixture::BuiltMap targetMap(int count) {
    fixture::MapBuilder b;
    for (int i = 0; i < count; ++i) {
        fixture::TagSpec tag;
        tag.class1 = "vnes";
        tag.name = shaderName(i);
        // Adding 0x10001 raises both 16-bit halves by one: tag 1 gets 0xE1750001 and tag 3,999
        // gets 0xF1130F9F, so the low half stays equal to the tag's index.
        tag.tagID = static_cast<uint32_t>(0xE1740000u + static_cast<uint32_t>(i) * 0x10001u);
        tag.meta = fixture::Bytes(0x40);
        b.addTag(std::move(tag));
    }
    return b.build();
}

fixture::BuiltMap sourceMap(int count) {
    fixture::MapBuilder b;
    for (int i = 0; i < count; ++i) {
        fixture::TagSpec tag;
        tag.class1 = "vnes";
        tag.name = shaderName(i);
        tag.meta = fixture::Bytes(0x40);
        // The tags form a ring: of 1,000, tag 0 points to 1 and 999, and tag 999 to 0 and 998.
        // Adding count before subtracting keeps the remainder from going negative at i = 0.
        const int next = (i + 1) % count;
        const int previous = (i + count - 1) % count;
        tag.fills.push_back([next, previous](fixture::MetaContext& m) {
            m.dependency(0x00, next);
            m.dependency(0x10, previous);
            m.loneId(0x20, next);
        });
        b.addTag(std::move(tag));
    }
    return b.build();
}

void importBench() {
    fixture::TempDir dir;
    platform::ScopedScriptedUi ui;
    auto map = fixture::readAndExpand(dir.write("to.map", targetMap(4000)));
    auto source = fixture::readAndExpand(dir.write("from.map", sourceMap(1000)));
    if (!map || !source) {
        std::printf("maps could not be read\n");
        return;
    }
    // Both rounds add the same source to the same map, without a child process, so the second
    // starts from the first one's result and its names meet the originals as well as the tags
    // imported before.
    for (int round = 1; round <= 2; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = map->addTags(source->tags, false);
        const double time = seconds(start);
        // The starting size is worked out backwards, which holds when all 1,000 tags were added:
        // 4,000 to 5,000, then 5,000 to 6,000.
        std::printf("import %d: 1000 tags into %zu -> %zu tags, %.3f s%s (last name %s)\n", round,
                    map->tags.size() - 1000, map->tags.size(), time, ok ? "" : "  FAILED",
                    map->tags.back()->name.c_str());
    }
}

}  // namespace

BENCHMARK("tag_import", importBench);
