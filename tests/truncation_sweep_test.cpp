// A map cut short anywhere: every realistic fixture map, cut at every 4-byte
// boundary and at every byte of its header and tag index, is read and, where
// the read succeeds, expanded and rebuilt. Each step succeeds or fails cleanly
// (an expansion that fails says why), the input is never changed, and a failed
// rebuild leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "write/map_rebuild_window.h"

namespace {

using fixture::MapKind;
using fixture::RealisticOptions;

struct Variant {
    const char* name;
    RealisticOptions options;
};

// Names the variant in test listings instead of dumping its bytes.
void PrintTo(const Variant& variant, std::ostream* os) { *os << variant.name; }

const Variant kVariants[] = {
    {"Pc", {.kind = MapKind::Pc}},
    {"PcVersion6", {.kind = MapKind::PcVersion6}},
    {"Demo", {.kind = MapKind::Demo}},
    {"Xbox", {.kind = MapKind::Xbox}},
    {"CustomEdition", {.kind = MapKind::CustomEdition}},
    {"PcThreeBspsUnknownClass", {.kind = MapKind::Pc, .bsp_count = 3, .unknown_class = true}},
    {"XboxThreeBspsUnknownClass", {.kind = MapKind::Xbox, .bsp_count = 3, .unknown_class = true}},
    {"PcCeFlagTags", {.kind = MapKind::Pc, .ce_flag_tags = true}},
    {"PcScenarioOnly", {.kind = MapKind::Pc, .tags = RealisticOptions::Tags::One}},
};

// The lengths to cut at: every multiple of 4, and every length ending inside
// the header or the tag index (index header, entries and names).
std::vector<size_t> cutLengths(const fixture::BuiltMap& map) {
    const size_t size = map.bytes.size();
    std::set<size_t> lengths;
    for (size_t n = 0; n < size; n += 4) lengths.insert(n);
    for (size_t n = 0; n <= std::min<size_t>(2048, size); ++n) lengths.insert(n);
    const auto& layout = map.layout;
    size_t indexEnd = layout.first_entry + layout.tags.size() * H1::Meta::kEntrySize;
    for (const auto& tag : layout.tags)
        indexEnd = std::max<size_t>(indexEnd, tag.name_offset + tag.name.size() + 1);
    for (size_t n = layout.TagIndexOffset; n <= std::min(indexEnd, size); ++n) lengths.insert(n);
    lengths.erase(size);
    return {lengths.begin(), lengths.end()};
}

// Whether the file holds exactly these bytes (one bulk read).
bool holds(const std::filesystem::path& path, const fixture::Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> content(bytes.size() + 1);
    in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<size_t>(in.gcount()));
    return content == bytes.vec();
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How far one cut got.
enum class Reached { ReadFailed, ExpandFailed, WriteFailed, Written };

// Runs the three steps on `bytes`; records a failure of a property in the test.
Reached runSteps(const fixture::TempDir& dir, const fixture::Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    platform::ScopedScriptedUi ui;
    const auto input = dir.write("in.map", bytes);
    const auto output = dir.item("out.map");
    const std::vector<std::string> onlyInput{"in.map"};
    Reached reached = Reached::ReadFailed;
    {
        H1::Map map;
        if (map.read(input)) {
            if (map.expandMap()) platform::Scheduler::instance().runUntilIdle();
            EXPECT_TRUE(map.expansion_finished);
            EXPECT_EQ(ui->openWindowCount(), 0);
            reached = Reached::ExpandFailed;
            if (map.expanded) {
                EXPECT_FALSE(map.expansion_failed);
                auto window = std::make_shared<Map_Rebuild_Window>();
                const bool written = map.write(output, window);
                window->close();
                if (written) {
                    reached = Reached::Written;
                    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.map", "out.map"}));
                    H1::Map again;
                    EXPECT_TRUE(again.read(output)) << "the rebuilt map does not read back";
                } else {
                    reached = Reached::WriteFailed;
                    EXPECT_EQ(filesIn(dir.path()), onlyInput) << "a failed rebuild left a file behind";
                }
            } else {
                // The expansion ended with its message.
                EXPECT_TRUE(map.expansion_failed);
                EXPECT_FALSE(ui->dialogExplanations().empty());
                EXPECT_EQ(filesIn(dir.path()), onlyInput);
            }
        } else {
            EXPECT_EQ(filesIn(dir.path()), onlyInput);
        }
    }
    EXPECT_TRUE(holds(input->path(), bytes)) << "the input file was changed";
    output->remove();
    return reached;
}

class TruncationSweep : public ::testing::TestWithParam<Variant> {};

TEST_P(TruncationSweep, EveryCutFailsOrSucceedsCleanly) {
    const fixture::BuiltMap map = fixture::realisticMap(GetParam().options);
    fixture::TempDir dir;
    // Custom Edition maps are refused, and a CE_flag 1 tag stays unexpanded.
    const bool expandable = GetParam().options.kind != MapKind::CustomEdition && !GetParam().options.ce_flag_tags;

    // The whole map goes through every step, so the cuts are measured against a map that works.
    const Reached whole = runSteps(dir, map.bytes, "the whole map");
    EXPECT_EQ(whole, expandable ? Reached::Written : Reached::ExpandFailed);

    bool someCutRead = false;
    for (const size_t length : cutLengths(map)) {
        const Reached reached = runSteps(dir, map.truncated(length).bytes, "cut at " + std::to_string(length));
        someCutRead = someCutRead || reached != Reached::ReadFailed;
        if (HasFailure()) break;  // one cut's report is enough
    }
    // The cuts behind the index reach the later steps too.
    EXPECT_TRUE(someCutRead);
}

INSTANTIATE_TEST_SUITE_P(RealisticMaps, TruncationSweep, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
