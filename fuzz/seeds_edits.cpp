/*
 * Writes seeds that are a few parameter bytes followed directly by a whole fixture map. Tables of
 * such heads are combined with lists of maps: the BSP heads with eight maps, the edit heads with a
 * sample of generated tag layouts and with five complete maps. The parameter bytes name tags by
 * index, so a head only does what its name says on a map whose tags stand in the expected order.
 * The first failed write ends its generator with -1, and files already written stay in place.
 */
#include "seeds_edits.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/bsp_pack_map.h"
#include "support/dropped_tag_layouts.h"
#include "support/map_fixture.h"

namespace fuzz_seeds {

namespace {

using fixture::MapKind;

// The head goes into the file as it is, without a length, so heads for one target must all have
// the same size.
struct Seed {
    std::string name;
    std::vector<uint8_t> head;
};

// If the file can't be opened, both writes do nothing and the result is false, so no separate
// check is needed.
bool write(const std::filesystem::path& path, const std::vector<uint8_t>& head, const fixture::BuiltMap& map) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    const auto& bytes = map.bytes.vec();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Joins the two names with an underscore, so the map names used in one folder must differ, or a
// later map replaces an earlier one's seeds.
int writeAll(const std::filesystem::path& folder, const std::string& mapName, const fixture::BuiltMap& map,
             const std::vector<Seed>& seeds) {
    int written = 0;
    for (const Seed& seed : seeds) {
        if (!write(folder / (mapName + "_" + seed.name), seed.head, map)) return -1;
        ++written;
    }
    return written;
}

// fuzz_sbsp: flags, answers, the BSP replaced, the new BSP, the pack's tags.
const std::vector<Seed>& sbspSeeds() {
    // Each head is exactly five bytes. The table is built on the first call and then shared by
    // reference between the maps.
    static const std::vector<Seed> seeds = {
        {"keep", {0x00, 0x00, 0, 0, 0}},
        {"remove", {0x00, 0x01, 1, 0, 0}},
        {"cancel", {0x00, 0x02, 2, 0, 0}},
        {"fixed_point", {0x40, 0x01, 0, 0, 0}},
        {"pack_closure", {0x29, 0x01, 0, 0, 0}},
        {"pack_tags_skip", {0x0B, 0x00, 1, 0, 0x7F}},
        {"pack_tags_rename", {0x09, 0x05, 2, 0, 0x7F}},
        {"pack_unexpanded", {0x19, 0x00, 0, 0, 0x03}},
        {"pack_second_bsp", {0x09, 0x00, 0, 0, 0x81}},
        {"hand_demo", {0x04, 0x20, 0, 0, 0}},
        {"hand_longer", {0x0C, 0xC1, 0, 0, 0}},
        {"hand_shorter", {0x04, 0x41, 0, 0, 0}},
        {"not_a_bsp", {0x00, 0x00, 0x80, 0, 0}},
    };
    return seeds;
}

int sbsp(const std::filesystem::path& folder) {
    namespace pack = fixture::bsp_pack;
    struct Named {
        std::string name;
        fixture::BuiltMap map;
    };
    // Eight maps with 13 heads each give 104 files, such as pack_pc_keep.
    const Named maps[] = {
        {"pack_pc", pack::sourceMap(MapKind::Pc, 2, 3)},
        {"pack_pc_dobc", pack::sourceMap(MapKind::Pc, 1, 0)},
        {"pack_xbox_decals", pack::sourceMap(MapKind::Xbox, 0, 2)},
        {"pack_demo", pack::sourceMap(MapKind::Demo, 2, 1)},
        {"pack_plain", pack::sourceMap(MapKind::Pc, 0, 0)},
        {"pc_3bsp", fixture::realisticMap({.kind = MapKind::Pc, .bsp_count = 3})},
        {"xbox_2bsp", fixture::realisticMap({.kind = MapKind::Xbox, .bsp_count = 2})},
        {"pc6", fixture::realisticMap({.kind = MapKind::PcVersion6})},
    };
    int count = 0;
    for (const Named& named : maps) {
        const int n = writeAll(folder, named.name, named.map, sbspSeeds());
        if (n < 0) return -1;
        count += n;
    }
    return count;
}

// fuzz_edits: the flag byte, then four edits of operation, tag and argument.
// Operations: 1 closure, 2 renaming, 3 removal, 4 reordering, 5 the same collecting.
std::vector<uint8_t> edits(uint8_t flags, std::vector<std::vector<uint8_t>> steps) {
    std::vector<uint8_t> head{flags};
    // Brings the list to exactly four steps, which makes the head 13 bytes long: unused steps are
    // zeros, and a fifth step would be dropped. Each given step must have three bytes, or the map
    // would start at the wrong place. Removing tag 7 with flag 1 gives 01 03 07 00 and nine zeros.
    steps.resize(4, {0, 0, 0});
    for (const auto& step : steps) head.insert(head.end(), step.begin(), step.end());
    return head;
}

int editsOfLayouts(const std::filesystem::path& folder) {
    const auto& layouts = fixture::droppedTagLayouts();
    int count = 0;
    // Takes every fourth layout to keep the number of seeds down.
    for (size_t k = 0; k < layouts.size(); k += 4) {
        const fixture::DroppedTagLayout& layout = layouts[k];
        // Every third layout taken has a BSP as its dropped tag: positions 8, 20, 32 and so on.
        const bool bsp = (k / 4) % 3 == 2;
        const fixture::LayoutMap built = fixture::buildLayout(layout, {.droppedIsBsp = bsp});
        // Indices are narrowed to a byte, so the layouts must stay under 256 tags.
        const auto d = static_cast<uint8_t>(built.dropped);
        const auto r = static_cast<uint8_t>(built.user);
        const auto s = static_cast<uint8_t>(built.scenario);
        // Built anew for each layout, because the dropped tag, its user and the scenario have
        // different indices in each. The argument 8 * d puts the dropped tag's index above three
        // zero bits: 5 gives 40, and from 32 on the product no longer fits the byte.
        const std::vector<Seed> seeds = {
            {"remove", edits(0x01, {{3, d, 0}})},
            {"collect", edits(0x01, {{5, 0, 0}})},
            {"reorder", edits(0x00, {{4, 0, 0}})},
            {"rename_remove", edits(0x00, {{2, d, 3}, {3, d, 0}, {5, 0, 0}})},
            {"take_name", edits(0x00, {{2, r, static_cast<uint8_t>(8 * d)}, {3, r, 0}})},
            {"closure", edits(0x00, {{1, s, 1}, {1, r, 2}})},
        };
        const int n = writeAll(folder, "layout_" + fixture::layoutName(layout) + (bsp ? "_bsp" : ""), built.built, seeds);
        if (n < 0) return -1;
        count += n;
    }
    return count;
}

// A map with fixed root tags of the reordering: 0 an orphan, 1 the globals
// (-> 2, 3), 2 an effect, 3 the background bitmap, 4 the scenario (-> 5 and
// its BSP 6), 5 an effect, 6 the BSP (-> 7), 7 an effect, 8 the
// multiplayer tag collection.
fixture::BuiltMap rootedMap() {
    // Tags get their indices in the order they are added, and the references below use those
    // numbers directly. Inserting or moving a tag means renumbering the BSP record, the
    // dependencies and the scenario's callback.
    fixture::MapBuilder b;
    b.header().MapType = 1;
    const auto tag = [&](const std::string& cls, const std::string& name) {
        return b.addTag(fixture::TagSpec{.class1 = cls, .name = name, .meta = fixture::Bytes(0x40)});
    };
    tag("tcfe", "misc\\orphan");
    const int globals = tag("gtam", "globals\\globals");
    tag("tcfe", "glob\\thing");
    b.addBitmap("ui\\shell\\bitmaps\\background", {fixture::ImageSpec{}});
    // Refers to the BSP by index 6 before that tag is added, so exactly one tag must come between
    // the two.
    b.addScenario("levels\\a\\a", {fixture::BspRecordSpec{6, {}, {}}});
    tag("tcfe", "scen\\thing");
    b.addBsp("levels\\a\\a_bsp", fixture::Bytes(64), 0x82A00000u, {[](fixture::MetaContext& m) { m.dependency(0x10, 7); }});
    tag("tcfe", "bsp\\thing");
    tag("cgat", "ui\\ui_tags_loaded_multiplayer_scenario_type");
    // The two references stand 0x10 apart and fit in the 0x40 bytes of meta that the helper gives
    // this tag.
    b.onMeta(globals, [](fixture::MetaContext& m) {
        m.dependency(0x00, 2);
        m.dependency(0x10, 3);
    });
    b.onMeta(4, [](fixture::MetaContext& m) {
        m.dependency(0x10, 5);
        m.dependency(0x20, 6);
    });
    return b.build();
}

int editsOfRealisticMaps(const std::filesystem::path& folder) {
    // 0 scenario, 1 BSP, 2 bitmap, 3 sound, 4 model, 5 shader, 6 effect.
    struct Named {
        std::string name;
        fixture::BuiltMap map;
    };
    const Named maps[] = {
        {"pc", fixture::realisticMap({.kind = MapKind::Pc})},
        {"xbox_3bsp_unknown", fixture::realisticMap({.kind = MapKind::Xbox, .bsp_count = 3, .unknown_class = true})},
        {"demo", fixture::realisticMap({.kind = MapKind::Demo})},
        {"pc_ce_tags", fixture::realisticMap({.kind = MapKind::Pc, .ce_flag_tags = true})},
        {"rooted", rootedMap()},
    };
    // The indices follow the numbering at the top of this function. The rooted map gets the same
    // heads although its order differs: there, removing 0 and 1 names the orphan and the globals
    // instead of the scenario and the BSP, and 6 is the BSP rather than an effect.
    const std::vector<Seed> seeds = {
        {"remove_bitmap", edits(0x01, {{3, 2, 0}})},
        {"remove_refused", edits(0x00, {{3, 0, 0}, {3, 1, 0}})},
        {"rename_shader", edits(0x00, {{2, 5, 3}, {1, 0, 1}})},
        {"rename_taken", edits(0x00, {{2, 6, 8 * 6}, {2, 2, 1}, {3, 2, 0}})},
        {"collect", edits(0x01, {{5, 0, 0}})},
        {"mixed", edits(0x00, {{2, 4, 6}, {3, 3, 0}, {4, 0, 0}, {1, 0, 3}})},
    };
    int count = 0;
    for (const Named& named : maps) {
        const int n = writeAll(folder, named.name, named.map, seeds);
        if (n < 0) return -1;
        count += n;
    }
    return count;
}

}  // namespace

int writeEditSeeds(const std::filesystem::path& root) {
    std::error_code ec;
    for (const char* target : {"fuzz_sbsp", "fuzz_edits"}) std::filesystem::create_directories(root / target, ec);
    // The layout and complete-map seeds share a folder; the "layout_" prefix keeps their names
    // apart. All three generators run before the results are checked, so a failure in one doesn't
    // stop the others from writing.
    const int counts[] = {sbsp(root / "fuzz_sbsp"), editsOfLayouts(root / "fuzz_edits"),
                          editsOfRealisticMaps(root / "fuzz_edits")};
    int total = 0;
    for (const int n : counts) {
        if (n < 0) {
            std::fprintf(stderr, "make_seeds: cannot write the editing seeds in %s\n", root.c_str());
            return -1;
        }
        total += n;
    }
    return total;
}

}  // namespace fuzz_seeds
