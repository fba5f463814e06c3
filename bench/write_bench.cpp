// The map rebuild on a synthetic map of 4,000 tags and about 100 MB (mostly
// model pieces, bitmap pixels and one large BSP): read, expand and write, each
// beside the time of copying the same bytes, and the peak memory.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <memory>

#include "bench_registry.h"
#include "bench_runs.h"
#include "map/map.h"
#include "platform/binary_stream.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_rebuild_window.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The large parts are the 20 MB BSP, about 29 MB of bitmap pixels, about 5 MB of sound and the
// model pieces. No tag refers to another by index here, unlike the map of the expand benchmark.
fixture::BuiltMap syntheticMap() {
    fixture::MapBuilder b;
    b.addScenario("levels\\bench\\bench", {{1, {}, {}}});
    b.addBsp("levels\\bench\\bench_bsp", fixture::Bytes(20u << 20), 0x82A00000u,
             {[](fixture::MetaContext& m) { m.reflexive(0x00, 1, 0x80); }});
    // The scenario and the BSP are the first two tags; after 300 bitmaps, 100 sounds and 300
    // models the count is 702, which leaves 3,298 shaders to reach 4,000.
    int count = 2;
    for (int i = 0; i < 300; ++i, ++count) {
        fixture::ImageSpec image;
        image.size = 100 * 1024;
        b.addBitmap("bitmaps\\b" + std::to_string(i), {image});
    }
    for (int i = 0; i < 100; ++i, ++count) {
        fixture::PermutationSpec permutation;
        permutation.size = 50 * 1024;
        b.addSound("sound\\s" + std::to_string(i), {fixture::PitchSpec{{permutation}, 1}});
    }
    for (int i = 0; i < 300; ++i, ++count)
        b.addModel("models\\m" + std::to_string(i), {fixture::GeometrySpec{{fixture::PartSpec{1900, 3000}}}});
    for (; count < 4000; ++count) {
        fixture::TagSpec tag;
        tag.class1 = "vnes";
        tag.name = "shaders\\s" + std::to_string(count);
        tag.meta = fixture::Bytes(1024);
        b.addTag(std::move(tag));
    }
    return b.build();
}

// Reads the whole input and writes it to the output, in large blocks.
double copyTime(const platform::FolderItemPtr& from, const platform::FolderItemPtr& to) {
    const auto start = std::chrono::steady_clock::now();
    auto in = platform::BinaryStream::open(*from, false);
    auto out = platform::BinaryStream::create(*to, "");
    std::vector<uint8_t> block(4 << 20);
    // The length is taken once, and the last block is cut to what remains: 10 MiB is copied as 4,
    // 4 and 2 MiB. An empty input skips the loop.
    for (int64_t at = 0, length = in->length(); at < length;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), length - at);
        in->readInto(block.data(), n);
        out->writeBytes(block.data(), n);
        at += n;
    }
    // Closed before the clock is read, so finishing the output counts as part of the copy.
    out->close();
    return seconds(start);
}

// Builds the input file, times a plain copy of it as the yardstick, then runs read, expand and
// write in a fresh child per run and prints each as a multiple of the copy.
void rebuildBench() {
    fixture::TempDir dir;
    // The map is built in a child process, so the fixture's copies do not count in the peak memory.
    bench::inChild([&] {
        dir.write("in.map", syntheticMap());
        // The child's only product is the file on disk, so it has no numbers to return. inChild()
        // waits for it to exit, so the file can be measured right after.
        return std::vector<double>{};
    });
    const auto input = dir.item("in.map");
    const double megabytes = static_cast<double>(input->length()) / (1 << 20);
    std::printf("map: %.1f MB (best of %d runs)\n", megabytes, bench::kRuns);

    double copy = 1e9;
    for (int run = 0; run < bench::kRuns; ++run) {
        copy = std::min(copy, copyTime(input, dir.item("copy.map")));
        // Removed after each run, so the next copy creates its output anew as this one did.
        dir.item("copy.map")->remove();
    }

    std::vector<std::vector<double>> runs;
    for (int run = 0; run < bench::kRuns; ++run) {
        runs.push_back(bench::inChild([&] {
            auto map = std::make_shared<H1::Map>();
            auto start = std::chrono::steady_clock::now();
            // A failed read returns no numbers, which the size check below reports as FAILED.
            if (!map->read(input)) return std::vector<double>{};
            const double read = seconds(start);
            start = std::chrono::steady_clock::now();
            // One read-only stream for every tag, as the expander thread does.
            const auto stream = platform::BinaryStream::open(*input, false);
            for (size_t i = 0; i < map->tags.size(); ++i) map->expandTag(static_cast<int32_t>(i), true, *stream);
            // The tags are expanded one by one here rather than through expandMap(), so the flag
            // is set by hand, and only once the last tag is done.
            map->expanded = true;
            const double expand = seconds(start);
            start = std::chrono::steady_clock::now();
            const bool ok = map->write(dir.item("out.map"), nullptr);
            const double write = seconds(start);
            // The clock has already stopped, so deleting the output is not part of the write time.
            dir.item("out.map")->remove();
            // The peak is a high-water mark read after the write, so it covers all three phases
            // together, not the write alone. The position of each number must match the flags and
            // indices below.
            return std::vector<double>{static_cast<double>(map->tags.size()), read, expand, write,
                                       bench::jobPeakMegabytes(), ok ? 1.0 : 0.0};
        }));
    }
    bool ok = true;
    for (const auto& run : runs) ok = ok && run.size() == 6 && run[5] != 0;
    // Only the peak memory takes the largest value: peaks of 210, 205 and 212 give 212, while
    // write times of 0.31, 0.30 and 0.33 give 0.30. If a run came back short, all six are zero.
    const auto r = bench::best(runs, {false, false, false, false, true, false});
    std::printf("tags: %.0f\n", r[0]);
    std::printf("copy   %.3f s\n", copy);
    std::printf("read   %.3f s  (%.2fx copy)\n", r[1], r[1] / copy);
    std::printf("expand %.3f s  (%.2fx copy)\n", r[2], r[2] / copy);
    std::printf("write  %.3f s  (%.2fx copy)%s\n", r[3], r[3] / copy, ok ? "" : "  FAILED");
    // Both sides count a megabyte as 1,048,576 bytes, so the ratio needs no conversion.
    std::printf("peak memory %.1f MB (%.2fx the map)\n", r[4], r[4] / megabytes);
}

}  // namespace

BENCHMARK("map_write", rebuildBench);
