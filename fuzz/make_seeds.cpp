// Writes the seed inputs of the fuzz targets from the fixture builder's maps:
//   make_seeds <folder>
// gives <folder>/<target>/<name> for every target. The maps are small (a few
// KiB each), so the seeds are made at build/run time instead of being kept.
//   make_seeds --large <folder>
// gives instead one input per map target of about 60 KB and 1,200 tags (near
// the 64 KiB that fuzz/run-fuzz allows), to measure the targets on large
// inputs: run a target with that folder as its only corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"
#include "seeds_bitmaps.h"
#include "seeds_edits.h"
#include "support/map_fixture.h"

namespace {

using fixture::MapKind;
using fixture::RealisticOptions;

struct NamedMap {
    std::string name;
    fixture::BuiltMap map;
};

std::vector<NamedMap> seedMaps() {
    std::vector<NamedMap> maps;
    const std::pair<MapKind, const char*> kinds[] = {{MapKind::Pc, "pc"},
                                                     {MapKind::PcVersion6, "pc6"},
                                                     {MapKind::Demo, "demo"},
                                                     {MapKind::Xbox, "xbox"},
                                                     {MapKind::CustomEdition, "ce"}};
    for (const auto& [kind, name] : kinds) {
        maps.push_back({std::string(name) + "_full", fixture::realisticMap({.kind = kind})});
        maps.push_back({std::string(name) + "_3bsp_unknown",
                        fixture::realisticMap({.kind = kind, .bsp_count = 3, .unknown_class = true})});
    }
    maps.push_back({"pc_ce_tags", fixture::realisticMap({.kind = MapKind::Pc, .ce_flag_tags = true})});
    maps.push_back({"pc_one", fixture::realisticMap({.kind = MapKind::Pc, .tags = RealisticOptions::Tags::One})});
    maps.push_back({"xbox_none", fixture::realisticMap({.kind = MapKind::Xbox, .tags = RealisticOptions::Tags::None})});
    return maps;
}

bool writeSeed(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void putU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The raw-data target's seeds: the head (meta offset, magic, a new offset, flags)
// and the expanded block of every sound and bitmap tag of the map.
int rawdataSeeds(const NamedMap& named, const std::filesystem::path& folder, const fixture::TempDir& temp) {
    platform::ScopedScriptedUi ui;
    H1::Map map;
    if (!map.read(temp.write(named.name + ".map", named.map))) return 0;
    int written = 0;
    for (size_t i = 0; i < map.tags.size(); ++i) {
        const auto& tag = map.tags[i];
        if (tag->class1 != "!dns" && tag->class1 != "mtib") continue;
        map.expandTag(static_cast<int32_t>(i), true);
        if (!tag->expanded || !tag->data || !tag->data->bin) continue;
        std::vector<uint8_t> seed;
        putU32(seed, static_cast<uint32_t>(tag->offset));
        putU32(seed, static_cast<uint32_t>(map.magic));
        putU32(seed, 0x00123400u);
        seed.push_back(static_cast<uint8_t>(written & 1));
        const auto& bin = tag->data->bin->bytes();
        seed.insert(seed.end(), bin.begin(), bin.end());
        if (writeSeed(folder / (named.name + "_" + std::to_string(i)), seed)) ++written;
    }
    return written;
}

// A scenario and 1,199 small tags (two-word metas, short names in 40 folders).
fixture::BuiltMap largeMap() {
    fixture::MapBuilder b;
    b.addScenario("levels\\l\\l", {});
    for (int i = 1; i < 1200; ++i) {
        fixture::TagSpec tag;
        tag.class1 = i % 2 ? "vnes" : "tcfe";
        tag.name = "f" + std::to_string(i % 40) + "\\t" + std::to_string(i);
        tag.meta = fixture::Bytes(8);
        b.addTag(std::move(tag));
    }
    return b.build();
}

int largeSeeds(const std::filesystem::path& root) {
    const std::vector<uint8_t> bytes = largeMap().bytes.vec();
    std::error_code ec;
    for (const char* target : {"fuzz_map_read", "fuzz_expand", "fuzz_write"}) {
        std::filesystem::create_directories(root / target, ec);
        if (!writeSeed(root / target / "large", bytes)) return 1;
    }
    std::filesystem::create_directories(root / "fuzz_import", ec);
    std::vector<uint8_t> seed{0x80};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    if (!writeSeed(root / "fuzz_import" / "large_80", seed)) return 1;
    std::printf("make_seeds: large inputs of %zu bytes in %s\n", bytes.size(), root.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--large") return largeSeeds(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds [--large] <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const char* mapTargets[] = {"fuzz_map_read", "fuzz_expand", "fuzz_write"};
    std::error_code ec;
    for (const char* target : mapTargets) std::filesystem::create_directories(root / target, ec);
    std::filesystem::create_directories(root / "fuzz_rawdata", ec);
    std::filesystem::create_directories(root / "fuzz_import", ec);

    fixture::TempDir temp;
    int count = 0;
    for (const auto& named : seedMaps()) {
        for (const char* target : mapTargets) {
            if (!writeSeed(root / target / named.name, named.map.bytes.vec())) {
                std::fprintf(stderr, "make_seeds: cannot write %s\n", (root / target / named.name).c_str());
                return 1;
            }
            ++count;
        }
        count += rawdataSeeds(named, root / "fuzz_rawdata", temp);
        // The import target's flag byte: both forms, the version question's
        // three answers, with and without a rebuild after the import.
        const uint8_t importFlags[] = {0x80, 0x82, 0x85, 0x88, 0x03};
        for (const uint8_t flags : importFlags) {
            std::vector<uint8_t> seed{flags};
            seed.insert(seed.end(), named.map.bytes.vec().begin(), named.map.bytes.vec().end());
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%02x", flags);
            if (writeSeed(root / "fuzz_import" / (named.name + suffix), seed)) ++count;
        }
    }
    for (const auto write : {fuzz_seeds::writeBitmapSeeds, fuzz_seeds::writeEditSeeds}) {
        const int n = write(root);
        if (n < 0) return 1;
        count += n;
    }
    std::printf("make_seeds: %d seeds in %s\n", count, root.c_str());
    return 0;
}
