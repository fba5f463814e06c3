// The dependency closure of a tag: through the records of expanded tags, or
// by scanning the meta words of unexpanded ones in the map file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

using List = std::vector<int32_t>;

enum class Ref { Dep, Lone };
struct Edge {
    int from, to;
    Ref kind = Ref::Dep;
};

// Tags "t<i>" of class "tcfe"; each edge writes a dependency or a lone ID
// into the meta of its source, in edge order.
fixture::MapBuilder graph(int count, const std::vector<Edge>& edges) {
    fixture::MapBuilder b;
    for (int i = 0; i < count; ++i)
        b.addTag(fixture::TagSpec{.class1 = "tcfe", .name = "t" + std::to_string(i), .meta = fixture::Bytes(0x100)});
    std::vector<uint32_t> next(static_cast<size_t>(count), 0x10);
    for (const Edge& e : edges) {
        const uint32_t at = next[static_cast<size_t>(e.from)];
        next[static_cast<size_t>(e.from)] += 0x10;
        b.onMeta(e.from, [=](fixture::MetaContext& m) {
            if (e.kind == Ref::Dep) m.dependency(at, e.to);
            else m.loneId(at, e.to);
        });
    }
    return b;
}

struct Dependencies : ::testing::TestWithParam<bool> {
    fixture::TempDir dir;
    std::shared_ptr<H1::Map> map;

    // The map read, and expanded when the parameter says so.
    void load(const fixture::MapBuilder& b) {
        const auto file = dir.write("a.map", b.build());
        if (GetParam()) {
            map = fixture::readAndExpand(file);
        } else {
            map = std::make_shared<H1::Map>();
            if (!map->read(file)) map.reset();
        }
        ASSERT_TRUE(map);
    }
    List closure(int32_t index, List list) { return map->recursive_tags(index, list); }
};

// a=0 -> b=1, c=2; b -> d=3; d -> f=5; c -> e=4.
const std::vector<Edge> kTree = {{0, 1}, {0, 2}, {1, 3}, {3, 5}, {2, 4}};

TEST_P(Dependencies, ListsEachTagsReferencesBeforeExploringThem) {
    load(graph(6, kTree));
    EXPECT_EQ(closure(0, {0}), (List{0, 1, 2, 3, 5, 4}));
    EXPECT_EQ(closure(0, {}), (List{1, 2, 3, 5, 4}));  // the start tag is not added by itself
    EXPECT_EQ(closure(2, {2}), (List{2, 4}));
}

TEST_P(Dependencies, TagWithoutReferencesGivesTheListWithoutRepetitions) {
    load(graph(6, kTree));
    EXPECT_EQ(closure(5, {5, 2, 5, 2}), (List{5, 2}));
}

TEST_P(Dependencies, CyclesEnd) {
    load(graph(2, {{0, 1}, {1, 0}}));
    EXPECT_EQ(closure(0, {}), (List{1, 0}));
    EXPECT_EQ(closure(0, {0}), (List{0, 1}));
}

TEST_P(Dependencies, KnownTagIsNeitherAddedNorDescendedInto) {
    load(graph(6, kTree));
    // d is known: f, below it, is not reached.
    EXPECT_EQ(closure(0, {0, 3}), (List{0, 3, 1, 2, 4}));
}

TEST_P(Dependencies, TagNamedTwiceCountsOnceAtItsFirstPlace) {
    load(graph(3, {{0, 2, Ref::Lone}, {0, 1}, {0, 2}}));
    // Expanded: dependencies first (1, 2), then lone IDs (2). Scanned: file order (2, 1).
    EXPECT_EQ(closure(0, {0}), GetParam() ? (List{0, 1, 2}) : (List{0, 2, 1}));
}

TEST_P(Dependencies, StructureBspReferencesAreFollowedOnlyByTheScan) {
    fixture::MapBuilder b = graph(2, {});
    const int bsp = b.addBsp("a_bsp", fixture::Bytes(64), 0x82A00000u);
    const int scenario = b.addScenario("a", {fixture::BspRecordSpec{bsp, {}, {}}});
    b.onMeta(scenario, [=](fixture::MetaContext& m) {
        m.dependency(0x10, 0);
        m.dependency(0x20, bsp);
    });
    b.onMeta(1, [](fixture::MetaContext& m) { m.loneId(0x10, 1); });  // its own ID
    load(b);
    EXPECT_EQ(closure(scenario, {scenario}), GetParam() ? (List{scenario, 0}) : (List{scenario, 0, bsp}));
    // A tag that names itself is added unless the list holds it.
    EXPECT_EQ(closure(1, {}), (List{1}));
    EXPECT_EQ(closure(1, {1}), (List{1}));
}

// The closure reads the map only: afterwards it writes a map the checker accepts.
TEST_P(Dependencies, TheMapStillWritesAfterAClosure) {
    load(graph(6, kTree));
    EXPECT_EQ(closure(0, {0}), (List{0, 1, 2, 3, 5, 4}));
    for (size_t i = 0; i < map->tags.size(); ++i)
        if (!map->tags[i]->expanded) map->expandTag(static_cast<int32_t>(i), true);
    map->expanded = true;
    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
}

INSTANTIATE_TEST_SUITE_P(ExpandedOrScanned, Dependencies, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Expanded" : "Scanned"; });

struct DependencyScan : ::testing::Test {
    fixture::TempDir dir;
    std::shared_ptr<H1::Map> map = std::make_shared<H1::Map>();
    void SetUp() override {
        // t0 holds t1's ID in its second word, nothing in its first.
        fixture::MapBuilder b = graph(2, {});
        b.onMeta(0, [](fixture::MetaContext& m) { m.loneId(4, 1); });
        ASSERT_TRUE(map->read(dir.write("a.map", b.build())));
    }
};

TEST_F(DependencyScan, ReadsEveryWordThatStartsInsideTheMeta) {
    struct Case {
        int32_t metasize;
        List expected;
    };
    for (const Case& c : {Case{0, {}}, Case{4, {}}, Case{5, {1}}, Case{6, {1}}, Case{8, {1}}}) {
        map->tags[0]->metasize = c.metasize;
        List list;
        EXPECT_EQ(map->recursive_tags(0, list), c.expected) << "metasize " << c.metasize;
    }
}

TEST_F(DependencyScan, CeFlagTagComesBackUntouched) {
    map->tags[0]->CE_flag = 1;
    List list{1, 1, 0};
    EXPECT_EQ(map->recursive_tags(0, list), (List{1, 1, 0}));
    map->tags[0]->expanded = true;  // an expanded tag is followed through its (empty) records
    EXPECT_EQ(map->recursive_tags(0, list), (List{1, 0}));
}

TEST_F(DependencyScan, MetaOutsideTheFileEndsQuietly) {
    const int64_t length = map->fs->length();
    struct Case {
        int32_t offset, metasize;
    };
    for (const Case& c : {Case{static_cast<int32_t>(length) - 2, 0x7FFFFFF0}, Case{-0x7FFFFFF0, 0x7FFFFFFF},
                          Case{-6, 12}, Case{0x7FFFFFF0, 0x40}}) {
        map->tags[0]->offset = c.offset;
        map->tags[0]->metasize = c.metasize;
        List list;
        map->recursive_tags(0, list);
        EXPECT_TRUE(list.empty()) << c.offset;
    }
    List list{7};
    EXPECT_EQ(map->recursive_tags(5, list), (List{7}));  // an index outside tags
}

// A chain of thousands of tags, walked on a worker thread's own stack.
TEST(DependencyChain, LongChainIsWalkedOnAWorkerThread) {
    constexpr int kTags = 3000;
    std::vector<Edge> edges;
    for (int i = 0; i + 1 < kTags; ++i) edges.push_back({i, i + 1});
    fixture::TempDir dir;
    auto map = fixture::readAndExpand(dir.write("a.map", graph(kTags, edges).build()));
    ASSERT_TRUE(map);
    struct Worker : platform::CooperativeThread {
        H1::Map* map = nullptr;
        List result;
        void body() override {
            result = {0};
            map->recursive_tags(0, result);
        }
    };
    auto worker = std::make_shared<Worker>();
    worker->map = map.get();
    worker->Run();
    platform::Scheduler::instance().runUntilIdle();
    ASSERT_EQ(worker->result.size(), static_cast<size_t>(kTags));
    for (int i = 0; i < kTags; ++i) EXPECT_EQ(worker->result[static_cast<size_t>(i)], i);
}

}  // namespace
