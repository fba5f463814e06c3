// Importing a 1 MiB image through the shared bitmaps file: a DDS file image
// appended as a new entry of a 64 MiB resource map. The import needs none of
// the entries already in the file, so its peak memory should stay near the
// size of the image, whatever the size of the resource map.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "bench_runs.h"
#include "bitmap/dds_header.h"
#include "rawdata/bitmap_class_rw.h"
#include "support/map_fixture.h"

namespace {

constexpr int kEntries = 64;
constexpr uint32_t kEntrySize = 1u << 20;
constexpr int16_t kSide = 512;  // 512 x 512 A8R8G8B8: 1 MiB

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Header, data area, path table, index: kEntries entries of kEntrySize bytes.
fixture::Bytes resourceMap() {
    fixture::Bytes b(16);
    b.putI32(0, 1);
    std::vector<uint32_t> data_at, name_at;
    for (int k = 0; k < kEntries; ++k)
        data_at.push_back(static_cast<uint32_t>(b.append(fixture::patternBytes(kEntrySize, static_cast<uint8_t>(k)))));
    const auto P = static_cast<uint32_t>(b.size());
    for (int k = 0; k < kEntries; ++k)
        name_at.push_back(static_cast<uint32_t>(b.append("bench\\entry" + std::to_string(k) + '\0') - P));
    const auto X = static_cast<uint32_t>(b.size());
    for (int k = 0; k < kEntries; ++k) {
        const size_t at = b.appendZeros(12);
        b.putU32(at, name_at[static_cast<size_t>(k)]);
        b.putU32(at + 4, kEntrySize);
        b.putU32(at + 8, data_at[static_cast<size_t>(k)]);
    }
    b.putU32(4, P);
    b.putU32(8, X);
    b.putU32(12, kEntries);
    return b;
}

void resourceMapImportBench() {
    namespace fs = std::filesystem;
    fixture::TempDir dir;
    // One bitmap whose only image lies in the first entry of the bitmaps file.
    fixture::MapBuilder builder;
    fixture::ImageSpec image;
    image.width = image.height = kSide;
    image.size = kEntrySize;
    image.internal = false;
    image.external_offset = 16;
    const int tag = builder.addBitmap("bench\\picture", {image});
    const fixture::BuiltMap map = builder.build();
    dir.write("original.map", map);
    const auto meta_offset = static_cast<int32_t>(map.layout.tag(tag).meta_offset);
    const auto magic = static_cast<int32_t>(map.layout.magic);
    int64_t resource_size = 0;
    {
        const fixture::Bytes bytes = resourceMap();
        resource_size = static_cast<int64_t>(bytes.size());
        dir.write("original_bitmaps.map", bytes);
    }
    const fs::path map_path = dir.path() / "a.map";
    const fs::path bitmaps_path = dir.path() / "bitmaps.map";
    const auto fresh = [&] {
        fs::copy_file(dir.path() / "original.map", map_path, fs::copy_options::overwrite_existing);
        fs::copy_file(dir.path() / "original_bitmaps.map", bitmaps_path, fs::copy_options::overwrite_existing);
    };
    fresh();

    // The DDS file image that the export gives for the image: the pixels to
    // import, made before the runs so that no run counts them.
    bitmap_class_RW source(dir.item("bitmaps.map"), dir.item("a.map"), meta_offset, magic);
    source.read();
    const platform::MemoryBlockPtr dds = source.extract_DDS(0);
    if (!dds) {
        std::printf("the image could not be exported\n");
        return;
    }

    std::vector<std::vector<double>> runs;
    for (int run = 0; run < bench::kRuns; ++run) {
        fresh();
        runs.push_back(bench::inChild([&] {
            bitmap_class_RW rw(dir.item("bitmaps.map"), dir.item("a.map"), meta_offset, magic);
            rw.read();
            const auto start = std::chrono::steady_clock::now();
            const int32_t result = rw.inject_DDS(0, dds, true, "bench\\picture");
            const double time = seconds(start);
            const bool grown = static_cast<int64_t>(fs::file_size(bitmaps_path)) > resource_size;
            return std::vector<double>{time, bench::jobPeakMegabytes(), result == 0 && grown ? 1.0 : 0.0};
        }));
    }
    bool ok = true;
    for (const auto& run : runs) ok = ok && run.size() == 3 && run[2] != 0;
    const auto r = bench::best(runs, {false, true, false});
    std::printf("(best of %d runs; peak memory above what the run inherited)\n", bench::kRuns);
    std::printf("import a %.1f MiB image into a %.1f MiB resource map: %.3f s, peak %.1f MB%s\n",
                static_cast<double>(dds->size() - DDS_Header::element_size) / (1 << 20),
                static_cast<double>(resource_size) / (1 << 20), r[0], r[1], ok ? "" : "  FAILED");
}

}  // namespace

BENCHMARK("resource_map_import", resourceMapImportBench);
