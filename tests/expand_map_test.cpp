// Expanding a whole map on the expander thread behind its progress window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expand/map_expand_window.h"
#include "expand/map_expander.h"
#include "map/map.h"
#include "map/map_header.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"

using fixture::MapKind;
using platform::UiEvent;

namespace {

// The title the window opens with, and also the key by which ticks() and texts() pick out its
// control events.
constexpr const char* kWindow = "Map Expanding";

// What a swap worker does: start the expansion, then wait for it to end.
class Waiter : public platform::CooperativeThread {
public:
    explicit Waiter(H1::Map& map) : map_(map) {}
    // Outcomes as the waiting thread sees them, kept so that a test can compare them with the
    // map's own state after the run.
    bool started = false;
    bool sawExpanded = false;
    bool sawFailed = false;

protected:
    // The wait loop has to yield on each pass so that the expander thread gets its turn. The
    // outcome flags are copied only once expansion_finished is set, because before that they do
    // not yet describe the result.
    void body() override {
        started = map_.expandMap();
        // A refused map gets no expander, so there would be nothing to wait for and the loop must
        // be skipped.
        if (!started) return;
        while (!map_.expansion_finished) platform::yield_now();
        sawExpanded = map_.expanded;
        sawFailed = map_.expansion_failed;
    }

private:
    // Not owned, so the map must outlive body(). Expansion declares its map before the waiter,
    // which means the waiter member is destroyed first.
    H1::Map& map_;
};

// State for one run: call load(), check its result, then call expand() and inspect the map and the
// recorded UI events. Declaring ui first puts the scripted UI in place before the map and the
// worker exist, and removes it after they are gone.
struct Expansion {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    H1::Map map;
    std::shared_ptr<Waiter> waiter;

    // Writes the map to a file in the temporary directory and reads it back from there. False
    // means that the reader refused it.
    bool load(const fixture::BuiltMap& built) { return map.read(dir.write("m.map", built)); }
    void expand() {
        waiter = std::make_shared<Waiter>(map);
        waiter->Run();
        // Lets the worker and the expander take turns until nothing is left to run, so the tests
        // can check final results as soon as expand() returns.
        platform::Scheduler::instance().runUntilIdle();
    }
    std::vector<int> ticks() { return ui->valuesSet(kWindow, "ProgressBar1"); }
    std::vector<std::string> texts() { return ui->textsSet(kWindow, "StaticText2"); }
};

// A scenario and `count - 1` plain tags; the tag at `ceAt` (if any) has CE_flag 1.
fixture::BuiltMap plainMap(int count, int ceAt = -1) {
    fixture::MapBuilder b;
    for (int i = 0; i < count; ++i) {
        // Tag 0 is always the scenario, so a ceAt of 0 has no effect.
        if (i == 0) {
            b.addScenario("levels\\a\\a", {});
            continue;
        }
        fixture::TagSpec t;
        // Class names are stored back to front: "mtib" appears as "bitm" in the error message.
        t.class1 = i == ceAt ? "mtib" : "gat!";
        t.name = "tags\\t" + std::to_string(i);
        t.meta = fixture::Bytes(0x20);
        if (i == ceAt) {
            // The tag built with these two values is the one that TagThatStaysUnexpandedEndsTheRun
            // expects to remain unexpanded.
            t.CE_flag = 1;
            t.stored_meta_address = 5;
        }
        b.addTag(t);
    }
    return b.build();
}

TEST(ExpandMap, FiveTagsTickAndSetExpanded) {
    Expansion r;
    ASSERT_TRUE(r.load(plainMap(5)));
    r.expand();
    EXPECT_TRUE(r.waiter->started);
    // One 0 is set even for a map without tags. After it, tag i of n reports 100 x i / (n - 1),
    // which is 0, 25, 50, 75 and 100 for five tags.
    EXPECT_EQ(r.ticks(), (std::vector<int>{0, 0, 25, 50, 75, 100}));
    EXPECT_EQ(r.texts(), (std::vector<std::string>{"Loading map into memory: 0%", "Loading map into memory: 0%",
                                                   "Loading map into memory: 25%", "Loading map into memory: 50%",
                                                   "Loading map into memory: 75%",
                                                   "Loading map into memory: 100%"}));
    EXPECT_EQ(r.ui->windowsOpened(), std::vector<std::string>{kWindow});
    EXPECT_EQ(r.ui->windowsClosed(), std::vector<std::string>{kWindow});
    EXPECT_TRUE(r.ui->dialogExplanations().empty());
    EXPECT_TRUE(r.map.expanded);
    EXPECT_TRUE(r.waiter->sawExpanded);
    EXPECT_FALSE(r.waiter->sawFailed);
    // The map still holds its expander after the run, so the result can be read from it. The check
    // must be fatal because the next line dereferences it.
    ASSERT_TRUE(r.map.expander);
    EXPECT_TRUE(r.map.expander->succeeded());
    for (const auto& t : r.map.tags) EXPECT_TRUE(t->expanded) << t->name;
}

TEST(ExpandMap, PercentForSmallMaps) {
    struct Case {
        int tags;
        std::vector<int> ticks;
    };
    // With one tag the divisor n - 1 would be zero, and the value expected then is 100. A map
    // without tags shows only the first 0 and still counts as expanded.
    for (const Case& c : {Case{0, {0}}, Case{1, {0, 100}}, Case{3, {0, 0, 50, 100}}}) {
        Expansion r;
        ASSERT_TRUE(r.load(c.tags == 0 ? fixture::realisticMap({.tags = fixture::RealisticOptions::Tags::None})
                                       : plainMap(c.tags)));
        r.expand();
        EXPECT_EQ(r.ticks(), c.ticks) << c.tags;
        EXPECT_TRUE(r.map.expanded) << c.tags;
        EXPECT_EQ(r.ui->openWindowCount(), 0);
    }
}

TEST(ExpandMap, TagThatStaysUnexpandedEndsTheRun) {
    Expansion r;
    ASSERT_TRUE(r.load(plainMap(5, 2)));
    r.expand();
    // Tags 0 and 1 expand and report 0 and 25. Tag 2 stays unexpanded, so its 50 is never set.
    EXPECT_EQ(r.ticks(), (std::vector<int>{0, 0, 25}));
    EXPECT_EQ(r.ui->windowsClosed(), std::vector<std::string>{kWindow});
    EXPECT_EQ(r.ui->dialogExplanations(), std::vector<std::string>{"ERROR: Unable to expand bitm: tags\\t2"});
    // The window is closed before the message is shown.
    const auto& events = r.ui->events;
    // Fatal, because with fewer than two events the unsigned size() - 2 below would wrap round to
    // a huge index.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].kind, UiEvent::Kind::WindowClosed);
    EXPECT_EQ(events.back().kind, UiEvent::Kind::MessageDialog);
    EXPECT_FALSE(r.map.expanded);
    // The worker has to end after a failure as well, which needs expansion_finished to be set on
    // that path too; otherwise its loop would go on yielding.
    EXPECT_TRUE(r.waiter->finished());
    EXPECT_TRUE(r.waiter->sawFailed);
    EXPECT_FALSE(r.waiter->sawExpanded);
    EXPECT_FALSE(r.map.expander->succeeded());
    // The tag before the failing one keeps its expanded state, while the one after it is never
    // reached: the run stops instead of skipping the bad tag.
    EXPECT_TRUE(r.map.tags[1]->expanded);
    EXPECT_FALSE(r.map.tags[3]->expanded);
}

TEST(ExpandMap, CustomEditionIsRefused) {
    Expansion r;
    ASSERT_TRUE(r.load(fixture::realisticMap({.kind = MapKind::CustomEdition})));
    r.expand();
    EXPECT_FALSE(r.waiter->started);
    // The refusal comes before anything is set up: the message is the only visible effect, with no
    // window, no expander and no tag touched.
    EXPECT_EQ(r.ui->dialogExplanations(), std::vector<std::string>{"ERROR: Can not expand CE Map"});
    EXPECT_TRUE(r.ui->windowsOpened().empty());
    EXPECT_FALSE(r.map.expanded);
    EXPECT_FALSE(r.map.expander);
    for (const auto& t : r.map.tags) EXPECT_FALSE(t->expanded);
}

TEST(ExpandMap, WindowLayout) {
    Expansion r;
    ASSERT_TRUE(r.load(plainMap(1)));
    r.expand();
    const auto opened = r.ui->ofKind(UiEvent::Kind::WindowOpened);
    // Fatal, since opened[0] is read next.
    ASSERT_EQ(opened.size(), 1u);
    const platform::WindowSpec& w = opened[0].windowSpec;
    EXPECT_EQ(w.title, "Map Expanding");
    EXPECT_EQ(w.width, 332);
    EXPECT_EQ(w.height, 100);
    EXPECT_EQ(w.kind, platform::WindowKind::MovableModal);
    EXPECT_FALSE(w.closeBox);
    EXPECT_FALSE(w.maximizeBox);
    EXPECT_TRUE(w.minimizeBox);
    EXPECT_FALSE(w.resizable);
    // The table below is compared by position, so the order of the controls matters as well, and
    // the loop needs all four to stay in range.
    ASSERT_EQ(w.controls.size(), 4u);
    struct Expected {
        platform::ControlKind kind;
        const char* name;
        int left, top, width, height;
        const char* text;
        bool bold;
    };
    const Expected expected[] = {
        {platform::ControlKind::Canvas, "Canvas1", 20, 14, 66, 66, "", false},
        {platform::ControlKind::StaticText, "StaticText1", 98, 14, 65, 20, "Stand By", true},
        {platform::ControlKind::StaticText, "StaticText2", 98, 37, 214, 20, "Loading map into memory:", false},
        {platform::ControlKind::ProgressBar, "ProgressBar1", 98, 69, 214, 11, "", false},
    };
    for (size_t k = 0; k < 4; ++k) {
        const platform::ControlSpec& c = w.controls[k];
        EXPECT_EQ(c.kind, expected[k].kind) << k;
        EXPECT_EQ(c.name, expected[k].name);
        EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}),
                  (std::vector<int>{expected[k].left, expected[k].top, expected[k].width, expected[k].height}))
            << c.name;
        EXPECT_EQ(c.text, expected[k].text) << c.name;
        EXPECT_EQ(c.bold, expected[k].bold) << c.name;
    }
    // A maximum of 100 lets the percentages be set on the bar directly. The value is the one in
    // the opening specification, before any tick.
    EXPECT_EQ(w.controls[3].maximum, 100);
    EXPECT_EQ(w.controls[3].value, 0);
}

// ---------------------------------------------------------------------------
// Hostile copies of the realistic map: no crash, nothing read outside the file,
// nothing larger than the file held, and a failing tag reported by name.

struct Hostile {
    std::string label;
    fixture::BuiltMap map;
    const char* failing = nullptr;  // the tag the message must name; null: any outcome
};

std::vector<Hostile> hostileCopies() {
    // Each copy below damages this one map. The original is const and stays intact, so the offsets
    // in its layout hold for every entry. Two BSPs are needed because both records are damaged in
    // turn.
    const fixture::BuiltMap good = fixture::realisticMap({.bsp_count = 2});
    const fixture::Layout& L = good.layout;
    const auto& scn = L.tag(L.scenario);
    const auto& bmp = L.tag(L.indexOf(fixture::names::bitmap));
    const auto& snd = L.tag(L.indexOf(fixture::names::sound));
    const auto& mdl = L.tag(L.indexOf(fixture::names::model));
    const auto& shd = L.tag(L.indexOf(fixture::names::shader));
    // Static because Hostile stores bare pointers to these characters, which are still read after
    // this function has returned.
    static const std::string bsp0s = fixture::names::bsp(0), bsp1s = fixture::names::bsp(1);
    const char* bsp0 = bsp0s.c_str();
    const char* bsp1 = bsp1s.c_str();
    std::vector<Hostile> out;
    // The cuts range from the last four bytes to all but the first 0x100 bytes of the scenario's
    // meta. No tag is named, so failing and expanding are both accepted.
    for (size_t cut : {size_t{L.file_size} - 4, size_t{L.file_size} * 3 / 4, size_t{L.file_size} / 2,
                       size_t{scn.meta_offset} + 0x100})
        out.push_back({"truncated_" + std::to_string(cut), good.truncated(cut)});
    out.push_back({"bsp_size_huge", good.withU32(L.bsp_records[0].record_offset + 4, 0x7FFFFFF0u), bsp0});
    // Read as signed 32-bit numbers, 0xFFFFFF00 is -256 and 0x80000000 is the lowest value, so a
    // test against an upper limit alone would let them pass.
    out.push_back({"bsp_size_negative", good.withU32(L.bsp_records[0].record_offset + 4, 0xFFFFFF00u), bsp0});
    out.push_back({"bsp_offset_negative", good.withU32(L.bsp_records[1].record_offset, 0x80000000u), bsp1});
    out.push_back({"bsp_count_huge", good.withU32(scn.meta_offset + 0x5A4, 0x7FFFFFFFu)});
    out.push_back({"image_count_huge", good.withU32(bmp.meta_offset + 96, 0x7FFFFFFFu), fixture::names::bitmap});
    out.push_back({"image_pointer_garbage", good.withU32(bmp.meta_offset + 100, 0xDEADBEEFu), fixture::names::bitmap});
    out.push_back({"pixels_outside", good.withU32(bmp.element_offsets[0] + 24, 0x7FFFFF00u), fixture::names::bitmap});
    // Multiplied by an element size of 16, 0x10000000 is exactly 2^32, so a product held in 32
    // bits would wrap to 0 and seem to fit.
    out.push_back({"pitch_count_huge", good.withU32(snd.meta_offset + 152, 0x10000000u), fixture::names::sound});
    out.push_back({"perm_size_negative", good.withU32(snd.element_offsets[1] + 64, 0x80000000u), fixture::names::sound});
    out.push_back({"geometry_count_huge", good.withU32(mdl.meta_offset + 208, 0x7FFFFFFFu), fixture::names::model});
    out.push_back({"vertices_outside", good.withU32(mdl.element_offsets[2] + 100, 0x7FFFFFF0u), fixture::names::model});
    out.push_back({"vertex_count_huge", good.withU32(mdl.element_offsets[0] + 88, 0xFFFFFFFFu), fixture::names::model});
    out.push_back({"model_area_outside", good.withU32(L.TagIndexOffset + 20, 0x7FFF0000u), fixture::names::model});
    // Addresses are file offsets plus magic, so this one lies 64 bytes beyond the end of the file.
    out.push_back({"meta_address_past_end", good.withU32(shd.entry_offset + 20, L.magic + L.file_size + 64), fixture::names::shader});
    out.push_back({"meta_address_negative", good.withU32(shd.entry_offset + 20, 0xFFFFFFF0u), fixture::names::shader});
    out.push_back({"tag_count_huge", good.withU32(L.TagIndexOffset + 12, 0x01000000u)});
    // Overwrites everything from the scenario's meta to the end of the file.
    out.push_back({"metas_garbage", good.withBytes(scn.meta_offset, fixture::patternBytes(L.file_size - scn.meta_offset, 0x3C).toString())});
    return out;
}

TEST(ExpandMap, HostileCopiesFailCleanly) {
    for (const Hostile& h : hostileCopies()) {
        Expansion r;
        // A refusal is accepted even for entries that name a failing tag, since nothing was
        // expanded.
        if (!r.load(h.map)) continue;  // refused by the reader
        r.expand();
        const int64_t length = static_cast<int64_t>(h.map.bytes.size());
        ASSERT_TRUE(r.waiter->finished()) << h.label;
        EXPECT_TRUE(r.map.expansion_finished) << h.label;
        EXPECT_EQ(r.ui->openWindowCount(), 0) << h.label;
        // Exactly one of the two flags must be set once the run is over.
        EXPECT_EQ(r.map.expanded, !r.map.expansion_failed) << h.label;
        const auto messages = r.ui->dialogExplanations();
        if (r.map.expansion_failed) {
            ASSERT_EQ(messages.size(), 1u) << h.label;
            // The message names the first tag that stayed unexpanded.
            const H1::Meta* failed = nullptr;
            // The run stops at the first tag that fails, so the first unexpanded one in list order
            // is the one the message has to name.
            for (const auto& t : r.map.tags)
                if (!t->expanded) {
                    failed = t.get();
                    break;
                }
            ASSERT_NE(failed, nullptr) << h.label;
            std::string natural(failed->class1.rbegin(), failed->class1.rend());
            EXPECT_EQ(messages[0], "ERROR: Unable to expand " + natural + ": " + failed->name) << h.label;
            if (h.failing) {
                EXPECT_EQ(failed->name, h.failing) << h.label;
            }
        } else {
            EXPECT_TRUE(messages.empty()) << h.label;
            // An entry that names a failing tag must not reach this branch, where the whole map
            // was expanded.
            EXPECT_EQ(h.failing, nullptr) << h.label << " was expanded";
        }
        // Checked after failures too, as tags handled before the failing one keep their data. No
        // buffer may exceed the file, and each raw block must lie wholly inside it.
        for (const auto& t : r.map.tags) {
            EXPECT_LE(t->data->bin->size(), length) << h.label << " " << t->name;
            for (const auto& p : t->raw_data) {
                EXPECT_LE(p->bin->size(), length) << h.label << " " << p->str_info;
                EXPECT_EQ(p->bin->size(), p->size) << h.label << " " << p->str_info;
                EXPECT_GE(p->offset, 0) << h.label;
                // Added in 64 bits, so a large offset plus a large size cannot wrap round to a
                // small sum and pass.
                EXPECT_LE(p->offset + int64_t{p->size}, length) << h.label;
            }
        }
    }
}

}  // namespace
