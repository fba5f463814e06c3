// Expanding every tag of a synthetic map of 20,000 tags and about 100 MB on the
// expander thread, beside the time of reading the same bytes in one go.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "bench_runs.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "support/map_fixture.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Indices follow the order of the add calls: scenario 0, BSP 1, bitmaps 2 to 501, sounds 502 to
// 701, models 702 to 801, and ordinary tags from 802 up to 19,999.
fixture::BuiltMap syntheticMap() {
    constexpr int kTags = 20000;
    fixture::MapBuilder b;
    b.addScenario("levels\\bench\\bench", {{1, {}, {}}});
    b.addBsp("levels\\bench\\bench_bsp", fixture::Bytes(10u << 20), 0x82A00000u,
             {[](fixture::MetaContext& m) { m.reflexive(0x00, 1, 0x80); }});
    // Starts at 2 for the scenario and the BSP already added. It must advance once per added tag,
    // because the references below use it as a tag index.
    int count = 2;
    const int firstBitmap = count;
    for (int i = 0; i < 500; ++i, ++count) {
        fixture::ImageSpec image;
        image.size = 100 * 1024;
        b.addBitmap("bitmaps\\b" + std::to_string(i), {image});
    }
    for (int i = 0; i < 200; ++i, ++count) {
        // One permutation is listed twice in the pitch range, so a sound carries two 50 KB pieces.
        fixture::PermutationSpec permutation;
        permutation.size = 50 * 1024;
        b.addSound("sound\\s" + std::to_string(i), {fixture::PitchSpec{{permutation, permutation}, 1}});
    }
    for (int i = 0; i < 100; ++i, ++count)
        b.addModel("models\\m" + std::to_string(i), {fixture::GeometrySpec{{fixture::PartSpec{1500, 3000}}}});
    // Ordinary tags with a reflexive, a dependency, an empty reference and a lone ID each.
    for (int k = 0; count < kTags; ++count, ++k) {
        fixture::TagSpec tag;
        tag.class1 = "vnes";
        tag.name = "shaders\\s" + std::to_string(count);
        tag.meta = fixture::Bytes(512);
        // Spreads the references evenly over the bitmaps: k = 0 gives tag 2, k = 499 gives tag
        // 501, and k = 500 starts again at tag 2. The 500 must match the bitmap loop above, or
        // references would reach into the sounds.
        const int bitmap = firstBitmap + k % 500;
        // The index is captured by value, since the function is stored in the tag and can outlive
        // this iteration.
        tag.fills.push_back([bitmap](fixture::MetaContext& m) {
            m.reflexive(0x00, 2, 0x100);
            m.dependency(0x10, bitmap);
            m.nullDependency(0x20, "mtib");
            m.loneId(0x34, bitmap);
        });
        b.addTag(std::move(tag));
    }
    return b.build();
}

void expandBench() {
    fixture::TempDir dir;
    const auto built = syntheticMap();
    const auto input = dir.write("in.map", built);
    std::printf("map: %zu tags, %.1f MB\n", built.layout.tags.size(),
                static_cast<double>(built.bytes.size()) / (1 << 20));

    // Larger than a real timing, so the first run replaces it.
    double plainRead = 1e9;
    for (int run = 0; run < bench::kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto in = platform::BinaryStream::open(*input, false);
        const std::string bytes = in->read(in->length());
        // Too few bytes would make the baseline look fast and inflate the ratios, so a mismatch is
        // reported.
        if (bytes.size() != built.bytes.size()) std::printf("short read\n");
        plainRead = std::min(plainRead, seconds(start));
    }

    std::vector<std::vector<double>> runs;
    for (int run = 0; run < bench::kRuns; ++run) {
        runs.push_back(bench::inChild([&] {
            H1::Map map;
            auto start = std::chrono::steady_clock::now();
            // An empty result marks the failure: the size check after the loop turns it into
            // FAILED, and best() then gives zeros.
            if (!map.read(input)) return std::vector<double>{};
            const double mapRead = seconds(start);
            start = std::chrono::steady_clock::now();
            const bool started = map.expandMap();
            // expandMap() only starts the work; the scheduler has to run dry before the clock
            // stops and before the records are counted.
            platform::Scheduler::instance().runUntilIdle();
            const double expand = seconds(start);
            size_t records = 0, pieces = 0;
            // Counted after both timings are taken, so walking the tags costs the results nothing.
            for (const auto& t : map.tags) {
                records += t->data->reflexives.size() + t->data->dependencies.size() + t->data->loneIDs.size();
                pieces += t->raw_data.size();
            }
            // The order here is fixed by the flags passed to best() and by the indices used when
            // printing; a new number has to be added in all of these places.
            return std::vector<double>{mapRead, expand, static_cast<double>(records), static_cast<double>(pieces),
                                       started && map.expanded ? 1.0 : 0.0};
        }));
    }
    bool ok = true;
    // The size is tested first, so run[4] is not read from a short or empty result.
    for (const auto& run : runs) ok = ok && run.size() == 5 && run[4] != 0;
    // Each column is chosen separately, so the two times may come from different runs: {0.20,
    // 0.90} and {0.25, 0.80} give 0.20 and 0.80. The two counts take the largest.
    const auto r = bench::best(runs, {false, false, true, true, false});
    std::printf("(best of %d runs)\n", bench::kRuns);
    std::printf("read the bytes  %.3f s\n", plainRead);
    std::printf("map read        %.3f s  (%.2fx)\n", r[0], r[0] / plainRead);
    std::printf("expand map      %.3f s  (%.2fx)%s  %.0f records, %.0f pieces\n", r[1], r[1] / plainRead,
                ok ? "" : "  FAILED", r[2], r[3]);
}

}  // namespace

BENCHMARK("map_expand", expandBench);
