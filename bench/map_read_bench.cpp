// Reading synthetic maps of 2,000 and 20,000 tags: the reader is linear, so the
// second takes about ten times the first.
#include <chrono>
#include <cstdio>

#include "bench_registry.h"
#include "map/map.h"
#include "support/map_fixture.h"

namespace {

// `count` tags in a few hundred folders, every fourth run of tags sharing one meta.
fixture::BuiltMap manyTags(int count) {
    fixture::MapBuilder b;
    b.addScenario("levels\\bench\\bench", {});
    for (int i = 1; i < count; ++i) {
        fixture::TagSpec tag;
        tag.class1 = (i % 3 == 0) ? "mtib" : (i % 3 == 1 ? "vnes" : "tcfe");
        tag.name = "folder" + std::to_string(i % 300) + "\\sub" + std::to_string(i % 7) + "\\tag" + std::to_string(i);
        tag.meta = fixture::Bytes(64);
        b.addTag(std::move(tag));
    }
    return b.build();
}

double readSeconds(const fixture::TempDir& dir, const fixture::BuiltMap& built, const std::string& name) {
    auto file = dir.write(name, built);
    constexpr int kRounds = 3;
    double best = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        H1::Map map;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = map.read(file);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) std::printf("  read failed\n");
        if (s < best) best = s;
    }
    return best;
}

void readBench() {
    fixture::TempDir dir;
    const double small = readSeconds(dir, manyTags(2000), "small.map");
    const double large = readSeconds(dir, manyTags(20000), "large.map");
    std::printf("  read  2,000 tags: %8.2f ms\n", small * 1000);
    std::printf("  read 20,000 tags: %8.2f ms  (x%.1f for ten times the tags)\n", large * 1000, large / small);
}

}  // namespace

BENCHMARK("map_read", readBench);
