// The scenario swap worker, end to end on the scripted ui: the messages a user
// sees, the windows, and the rebuilt map it leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/velquor.h"
#include "map/bsp_scenario_data.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "support/dropped_tag_checks.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_writer.h"

namespace {

using fixture::BuiltMap;
using fixture::MapKind;
using fixture::RealisticOptions;
using platform::FolderItemPtr;
using platform::Scheduler;
using platform::UiEvent;

// Tag 0 of FROM carries this name, so finding it on the scenario of a rebuilt map shows that the
// scenario came from FROM and not from TO.
constexpr const char* kFromScenario = "levels\\swap\\from_scenario";
constexpr const char* kFromOnly = "weapons\\from\\only_gun";
constexpr uint32_t kExtra = 64;  // bytes the FROM scenario has beyond the TO one

// Compares names only, not classes, and returns the first match. The -1 for an absent name is not
// checked by fromMap, so the name looked up there has to be in the realistic map.
int indexOfName(fixture::MapBuilder& b, const std::string& name) {
    for (int i = 0; i < b.tagCount(); ++i)
        if (b.tag(i).name == name) return i;
    return -1;
}

// The FROM map: the realistic map whose scenario (index 0) has another name, 64
// more bytes, a dependency on a tag that only FROM has and a lone ID naming the
// shader, which both maps have. `depAt` / `loneAt`: where they sit in the meta.
struct FromMap {
    BuiltMap map;
    uint32_t depAt = 0;
    uint32_t loneAt = 0;
};

// The gun is added before the shader is looked up and before the reference to tag 0 is taken, so
// neither the index nor the reference has to outlast a change to the tag list.
FromMap fromMap(const RealisticOptions& options = {}) {
    auto b = fixture::realisticMapBuilder(options);
    fixture::TagSpec gun;
    gun.class1 = "paew";
    gun.name = kFromOnly;
    gun.meta = fixture::Bytes(32);
    const int only = b.addTag(gun);
    const int shader = indexOfName(b, fixture::names::shader);
    auto& scn = b.tag(0);
    scn.name = kFromScenario;
    const auto end = static_cast<uint32_t>(scn.meta.size());
    // The new references go into the added bytes, leaving the old meta as it was. With an old size
    // of 1000, the dependency sits at 1000, the lone ID at 1016 and the meta ends at 1064.
    scn.meta.resize(end + kExtra);
    b.onMeta(0, [=](fixture::MetaContext& m) {
        m.dependency(end, only);
        m.loneId(end + 16, shader);
    });
    return {b.build(), end, end + 16};
}

// Reads four bytes with the lowest first: 78 56 34 12 gives 0x12345678. A read that would pass the
// end gives 0, so an expected 0 only tells something once the size of the tag has been checked
// too.
uint32_t u32At(const H1::Meta& tag, uint32_t at) {
    const auto& bytes = tag.data->bin->bytes();
    if (at + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Each test gets a fresh scripted ui and temporary folder, but the scheduler is one shared
// instance. A test therefore has to run it until idle, or its threads would still be there for the
// next test.
class VelquorTest : public ::testing::Test {
protected:
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;

    // init has to come before Run, since it hands over the files and the mode. The caller keeps
    // the returned pointer to look at the worker's writer after the scheduler has run.
    std::shared_ptr<velquor> start(const FolderItemPtr& from, const FolderItemPtr& to, const FolderItemPtr& out,
                                   int32_t mode) {
        auto worker = std::make_shared<velquor>();
        worker->init(from, to, out, mode);
        worker->Run();
        return worker;
    }

    // Window opens and closes and message boxes, in the order shown.
    std::vector<std::string> windowsAndBoxes() {
        // Events of other kinds are left out. Error dialogs are among these, which is why tests
        // check dialogExplanations() separately.
        std::vector<std::string> out;
        for (const auto& e : ui->events) {
            if (e.kind == UiEvent::Kind::WindowOpened) out.push_back("open " + e.window);
            if (e.kind == UiEvent::Kind::WindowClosed) out.push_back("close " + e.window);
            if (e.kind == UiEvent::Kind::MessageBox) out.push_back("box " + e.text);
        }
        return out;
    }

    // The assertion guards the dereferences below it. When it fails it leaves only this helper, so
    // the calling test goes on with its next line.
    void expectSucceeded(const std::shared_ptr<velquor>& worker, const FolderItemPtr& out) {
        ASSERT_TRUE(worker->writer());
        EXPECT_TRUE(worker->writer()->succeeded);
        // Compares the file on disk with the map the writer holds in memory, so success needs both
        // the writer's own flag and a file that matches.
        EXPECT_TRUE(fixture::checkRebuiltMap(out, *worker->writer()->map));
    }

    // For swaps that were refused or failed: besides the file itself, the claim on the output must
    // be gone, or a later swap to the same path would be turned away. A null item skips both file
    // checks.
    void expectNothingLeft(const FolderItemPtr& out) {
        EXPECT_FALSE(Scheduler::instance().hasThreads());
        EXPECT_EQ(ui->openWindowCount(), 0);
        if (out) {
            EXPECT_FALSE(out->exists());
            EXPECT_FALSE(velquor::fileInUse(*out));
        }
    }
};

// Compared as a whole list, so an extra, absent or reordered window fails the test. The expanding
// window has to close before the rebuilding one opens, and the box comes last.
const std::vector<std::string> kSuccessRoad = {"open Map Expanding", "close Map Expanding", "open Map Rebuilding",
                                               "close Map Rebuilding", "box Map Rebuilt Successfully"};

TEST_F(VelquorTest, SwapPutsTheFromScenarioIntoTheToMap) {
    // Both maps have two BSPs with equal records, which mode 2 demands. Only the scenario and the
    // added gun set FROM apart.
    const FromMap from2 = fromMap({.bsp_count = 2});
    const BuiltMap to = fixture::realisticMap({.bsp_count = 2});
    auto out = dir.item("out.map");
    auto worker = start(dir.write("from.map", from2.map), dir.write("to.map", to), out, 2);
    Scheduler::instance().runUntilIdle();

    EXPECT_TRUE(ui->dialogExplanations().empty());
    EXPECT_EQ(windowsAndBoxes(), kSuccessRoad);
    expectSucceeded(worker, out);
    EXPECT_FALSE(Scheduler::instance().hasThreads());
    EXPECT_FALSE(velquor::fileInUse(*out));

    auto got = fixture::readAndExpand(out);
    ASSERT_TRUE(got);
    // TO's count without one more: the gun that the FROM scenario depends on is not brought along.
    ASSERT_EQ(got->tags.size(), to.layout.tags.size());
    ASSERT_EQ(got->base_scnr, to.layout.scenario);
    const H1::Meta& scn = *got->tags[static_cast<size_t>(got->base_scnr)];
    EXPECT_EQ(scn.name, kFromScenario);
    EXPECT_EQ(scn.class1, "rncs");
    // The size is that of FROM's scenario with its 64 extra bytes, so the scenario has not been
    // cut to the length of the one it replaces.
    EXPECT_EQ(static_cast<uint32_t>(scn.data->size), from2.map.layout.tag(0).meta_size);
    // The dependency on the tag TO lacks is nulled; the lone ID names the TO shader's new ID.
    bool sawNulled = false;
    // The flag stays false when no dependency is recorded at that offset, so losing the entry
    // fails just as leaving it unchanged would.
    for (const auto& d : scn.data->dependencies)
        if (static_cast<uint32_t>(d->offset) == from2.depAt) sawNulled = d->tag_name == H1::tag_reference::kNulledOut;
    EXPECT_TRUE(sawNulled);
    // An emptied reference has 0 in its word at +4 and all ones in its ID at +12. The size check
    // above rules out that the 0 comes from reading past the end.
    EXPECT_EQ(u32At(scn, from2.depAt + 4), 0u);
    EXPECT_EQ(u32At(scn, from2.depAt + 12), 0xFFFFFFFFu);
    // Looked up in TO's layout because the output keeps TO's tag order. The ID is then taken from
    // the rebuilt map, as the number FROM stored need not fit there.
    const int shader = to.layout.indexOf(fixture::names::shader);
    EXPECT_EQ(u32At(scn, from2.loneAt), got->tags[static_cast<size_t>(shader)]->tagID);

    // TO's BSP records, patched for the new file, in the FROM scenario's block.
    ASSERT_EQ(got->bsp_data.size(), to.layout.bsp_records.size());
    // The k-th record must name the k-th BSP by its ID in the new map, while size and magic stay
    // as TO had them. The offset is not compared here.
    for (size_t k = 0; k < got->bsp_data.size(); ++k) {
        const int bsp = to.layout.indexOf(fixture::names::bsp(static_cast<int>(k)));
        EXPECT_EQ(got->bsp_data[k]->tagID, got->tags[static_cast<size_t>(bsp)]->tagID);
        EXPECT_EQ(got->bsp_data[k]->size, to.layout.bsp_records[k].size);
        EXPECT_EQ(got->bsp_data[k]->magic, to.layout.bsp_records[k].magic);
    }

    // Every other tag is TO's own, in TO's order, with its meta and raw data.
    auto toMap = fixture::readAndExpand(dir.item("to.map"));
    ASSERT_TRUE(toMap);
    // The same index can be used for both maps because the output was shown to have TO's tag
    // count. The scenario is skipped, being the one tag that was replaced.
    for (size_t i = 0; i < got->tags.size(); ++i) {
        if (static_cast<int>(i) == got->base_scnr) continue;
        const H1::Meta& a = *got->tags[i];
        const H1::Meta& b = *toMap->tags[i];
        EXPECT_EQ(a.name, b.name) << i;
        EXPECT_EQ(a.class1, b.class1) << i;
        EXPECT_EQ(a.data->size, b.data->size) << a.name;
        // This has to stop the test on a mismatch, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(a.raw_data.size(), b.raw_data.size()) << a.name;
        for (size_t r = 0; r < a.raw_data.size(); ++r)
            EXPECT_EQ(a.raw_data[r]->bin->bytes(), b.raw_data[r]->bin->bytes()) << a.name;
    }
}

// Each case: its own fixture and the one message the user sees (none for no
// output file); after it no output file and no thread are left.
struct MessageCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
    const char* label;
    std::function<void(fixture::TempDir&, FolderItemPtr&, FolderItemPtr&, FolderItemPtr&, int32_t&)> setUp;
    std::vector<std::string> messages;
};

// The starting point for most cases: a pair that would swap successfully in mode 0. A case then
// spoils one thing, so the message it gets can be traced to that change.
void standardPair(fixture::TempDir& d, FolderItemPtr& from, FolderItemPtr& to, FolderItemPtr& out) {
    from = d.write("from.map", fromMap({.bsp_count = 2}).map);
    to = d.write("to.map", fixture::realisticMap({.bsp_count = 2}));
    out = d.item("out.map");
}

// FROM with one field of BSP record `record` (0-based) changed by `delta`; field: 0 offset, 4 size, 8 magic.
FolderItemPtr fromWithRecord(fixture::TempDir& d, size_t record, std::vector<std::pair<uint32_t, int32_t>> changes) {
    BuiltMap m = fromMap({.bsp_count = 2}).map;
    for (const auto& [field, delta] : changes) {
        const size_t at = m.layout.bsp_records[record].record_offset + field;
        // withU32 returns a changed copy, and each round reads from the latest one, so several
        // changes add up. A negative delta wraps: 0x5000 plus 0xFFFFFFFC, which is -4, gives
        // 0x4FFC.
        m = m.withU32(at, m.bytes.u32(at) + static_cast<uint32_t>(delta));
    }
    // Uses the same name as standardPair, so cases call this after it to put the changed map in
    // place of the matching one.
    return d.write("from.map", m);
}

const std::vector<MessageCase>& messageCases() {
    // Built on the first call. The suite below asks for the size during static initialisation, and
    // a local static is ready then whatever the order of the globals.
    static const std::vector<MessageCase> cases = {
        {"NoOutputFile",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             out = nullptr;
         },
         {}},
        {"NoFromNoTo",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             out = d.item("out.map");
             // With both inputs null only the FROM message is expected, which fixes the order:
             // FROM is looked at before TO.
             from = nullptr;
             to = nullptr;
         },
         {"ERROR: No FROM file selected"}},
        {"NoTo",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             to = nullptr;
         },
         {"ERROR: No TO file selected"}},
        {"FromNotAMap",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             from = d.write("junk.map", fixture::patternBytes(4096, 3));
         },
         {"ERROR: Unable to read FROM map file"}},
        {"FromMissing",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             from = d.item("missing.map");
         },
         {"ERROR: Unable to read FROM map file"}},
        {"FromIsAFolder",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             // The path exists but is a folder, so a test for mere existence would not be enough
             // to give this message.
             from = platform::FolderItem::fromPath(d.path());
         },
         {"ERROR: Unable to read FROM map file"}},
        {"FromWithoutScenario",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             // A map without tags reads well as FROM and fails only when its scenario is wanted.
             // The same map given as TO is reported as unreadable instead, in ToWithoutScenario.
             from = d.write("none.map", fixture::realisticMap({.tags = RealisticOptions::Tags::None}));
         },
         {"ERROR: Unable to extract FROM scnr tag"}},
        {"FromScenarioNotExpandable",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             BuiltMap m = fromMap({.bsp_count = 2}).map;
             // A scenario whose data lies outside the map (CE flag) is not expanded.
             m = m.withU32(m.layout.tag(0).entry_offset + 24, 1);
             from = d.write("from.map", m);
         },
         {"ERROR: Unable to extract FROM scnr tag"}},
        {"ToNotAMap",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             to = d.write("junk.map", fixture::patternBytes(4096, 9));
         },
         {"ERROR: Unable to read TO map file"}},
        {"ToMissing",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             to = d.item("missing.map");
         },
         {"ERROR: Unable to read TO map file"}},
        {"ToWithoutScenario",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             to = d.write("none.map", fixture::realisticMap({.tags = RealisticOptions::Tags::None}));
         },
         {"ERROR: Unable to read TO map file"}},
        {"LowCountsDiffer",
         [](auto& d, auto& from, auto& to, auto& out, auto& mode) {
             standardPair(d, from, to, out);
             // One BSP against the two in FROM. Mode 1 is the LOW check, which compares the counts
             // and not the records.
             to = d.write("to1.map", fixture::realisticMap({.bsp_count = 1}));
             mode = 1;
         },
         {"ERROR: FROM and TO map files have different SBSP counts"}},
        {"HighLocationOfFirst",
         [](auto& d, auto& from, auto& to, auto& out, auto& mode) {
             standardPair(d, from, to, out);
             // Moves the start by 4 and shortens the size by 4, so the end stays put: 0x1000 +
             // 0x200 and 0x1004 + 0x1FC are both 0x1200. Location and size now both differ, and
             // the message must name the location. Record 0 is SBSP 1 to the user.
             from = fromWithRecord(d, 0, {{0, 4}, {4, -4}});
             mode = 2;
         },
         {"ERROR: SBSP 1 location differs between FROM and TO"}},
        {"HighSizeBeforeMagicOfSecond",
         [](auto& d, auto& from, auto& to, auto& out, auto& mode) {
             standardPair(d, from, to, out);
             // Size and magic both differ, and the size must be reported. The first record still
             // matches, so the check also has to go on past it.
             from = fromWithRecord(d, 1, {{4, -4}, {8, 0x1000}});
             mode = 2;
         },
         {"ERROR: SBSP 2 size differs between FROM and TO"}},
        {"HighMagicOfSecond",
         [](auto& d, auto& from, auto& to, auto& out, auto& mode) {
             standardPair(d, from, to, out);
             from = fromWithRecord(d, 1, {{8, 0x1000}});
             mode = 2;
         },
         {"ERROR: SBSP 2 magic differs between FROM and TO"}},
        {"ModeAboveTwoActsAsHigh",
         [](auto& d, auto& from, auto& to, auto& out, auto& mode) {
             standardPair(d, from, to, out);
             from = fromWithRecord(d, 1, {{8, 0x1000}});
             // The same FROM as in the case before, with the same message expected: modes above 2
             // are not refused or ignored but treated as 2.
             mode = 7;
         },
         {"ERROR: SBSP 2 magic differs between FROM and TO"}},
        {"CustomEditionTo",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             to = d.write("ce.map", fixture::realisticMap({.kind = MapKind::CustomEdition, .bsp_count = 2}));
         },
         {"ERROR: Can not expand CE Map"}},
        {"ToTagNotExpandable",
         [](auto& d, auto& from, auto& to, auto& out, auto&) {
             standardPair(d, from, to, out);
             BuiltMap m = fixture::realisticMap({.bsp_count = 2});
             // The first image's pixels placed past the end of the file.
             const int bitmap = m.layout.indexOf(fixture::names::bitmap);
             // 0x7FFF0000 is far beyond the file's length yet still positive as a signed 32-bit
             // number, so it is the range and not the sign that makes it unusable.
             m = m.withU32(m.layout.tag(bitmap).element_offsets.at(0) + 24, 0x7FFF0000u);
             to = d.write("bad.map", m);
         },
         {std::string("ERROR: Unable to expand bitm: ") + fixture::names::bitmap}},
    };
    return cases;
}

// The parameter is an index into messageCases(), not the case itself.
class VelquorMessageTest : public VelquorTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(VelquorMessageTest, ShowsItsMessageAndWritesNothing) {
    const MessageCase& c = messageCases()[GetParam()];
    // The items start as null and the mode as 0, so a case sets only what it needs, and one that
    // leaves the mode alone runs without the BSP checks.
    FolderItemPtr from, to, out;
    int32_t mode = 0;
    c.setUp(dir, from, to, out, mode);
    // A case without an output still gets a path to look at, so that the closing check can show
    // that nothing was written there.
    const FolderItemPtr outFile = out ? out : dir.item("out.map");
    auto worker = start(from, to, out, mode);
    Scheduler::instance().runUntilIdle();

    // The whole list is compared, so one failure must not bring up a second message on its way
    // out.
    EXPECT_EQ(ui->dialogExplanations(), c.messages);
    EXPECT_TRUE(ui->messageBoxes().empty());
    EXPECT_FALSE(worker->writer());
    // Only the rebuilding window is ruled out for every case; a failure while expanding may come
    // after the expanding window was shown.
    for (const auto& title : ui->windowsOpened()) EXPECT_NE(title, "Map Rebuilding");
    if (!out) {
        // Without an output the worker ends in silence: no dialog, no box and no window.
        EXPECT_TRUE(ui->events.empty());
    }
    expectNothingLeft(outFile);
}

// The range runs from 0 up to but not including the size, so a case added to the list becomes a
// test by itself.
INSTANTIATE_TEST_SUITE_P(EveryMessage, VelquorMessageTest, ::testing::Range<size_t>(0, messageCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(messageCases()[info.param].label);
                         });

// Below 1 no check runs; LOW passes equal counts whose records differ.
TEST_F(VelquorTest, LowerModesSkipTheChecksTheyDoNotAsk) {
    for (const int32_t mode : {0, -3, 1}) {
        SCOPED_TRACE(mode);
        // The three modes share one scripted ui, so the events of the round before are dropped or
        // they would count towards this one.
        ui->events.clear();
        // The same change that mode 2 refuses with "SBSP 2 magic differs" has to pass here.
        auto from = fromWithRecord(dir, 1, {{8, 0x1000}});
        auto to = dir.write("to.map", fixture::realisticMap({.bsp_count = 2}));
        auto out = dir.item("out" + std::to_string(mode) + ".map");
        auto worker = start(from, to, out, mode);
        Scheduler::instance().runUntilIdle();
        EXPECT_TRUE(ui->dialogExplanations().empty());
        EXPECT_EQ(windowsAndBoxes(), kSuccessRoad);
        expectSucceeded(worker, out);
    }
}

TEST_F(VelquorTest, TwoSwapsToDifferentOutputsBothSucceed) {
    auto from = dir.write("from.map", fromMap().map);
    auto to = dir.write("to.map", fixture::realisticMap());
    auto outA = dir.item("a.map");
    auto outB = dir.item("b.map");
    // Both workers are started before either is finished, and they read the same two files.
    // Sharing inputs is allowed; a claim matters when a file is to be written.
    auto a = start(from, to, outA, 2);
    auto b = start(from, to, outB, 2);
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(ui->dialogExplanations().empty());
    EXPECT_EQ(ui->messageBoxes(), (std::vector<std::string>{"Map Rebuilt Successfully", "Map Rebuilt Successfully"}));
    expectSucceeded(a, outA);
    expectSucceeded(b, outB);
    // Equal bytes show that neither swap disturbed the other and that the output's name does not
    // find its way into the file.
    EXPECT_EQ(fixture::TempDir::read(outA->path()), fixture::TempDir::read(outB->path()));
}

TEST_F(VelquorTest, ASecondSwapToAnOutputInUseIsRefused) {
    auto from = dir.write("from.map", fromMap().map);
    auto to = dir.write("to.map", fixture::realisticMap());
    auto out = dir.item("out.map");
    auto first = start(from, to, out, 0);
    // Started while the first still has the output claimed, so it must end with the message and
    // without a writer, and the first must finish undisturbed.
    auto second = start(from, to, out, 0);
    Scheduler::instance().runUntilIdle();
    EXPECT_EQ(ui->dialogExplanations(), (std::vector<std::string>{velquor::kOutputInUse}));
    EXPECT_EQ(ui->messageBoxes(), (std::vector<std::string>{"Map Rebuilt Successfully"}));
    EXPECT_FALSE(second->writer());
    expectSucceeded(first, out);
    EXPECT_FALSE(velquor::fileInUse(*out));
}

TEST_F(VelquorTest, TheFilesStayClaimedWhileTheWriterRuns) {
    auto from = dir.write("from.map", fromMap().map);
    auto to = dir.write("to.map", fixture::realisticMap());
    auto out = dir.item("out.map");
    auto first = start(from, to, out, 0);
    // Until the worker has handed over to its writer (which has not run yet).
    while (!first->writer() && Scheduler::instance().runRound()) {
    }
    // The worker itself is done at this point but its writer is not, so the claims checked below
    // cannot be tied to the worker's own run alone.
    ASSERT_TRUE(first->finished());
    ASSERT_TRUE(first->writer() && !first->writer()->finished());
    EXPECT_TRUE(velquor::fileInUse(*to));
    // The output and the TO file of the running swap are both refused as
    // outputs. (Their bodies run here, before the writer's first turn.)
    auto other = dir.write("other.map", fromMap().map);
    // The first pair aims at the running swap's output, the second at its TO file, which that swap
    // only reads. Writing to either has to be refused.
    for (const auto& [input, output] : {std::pair{other, out}, std::pair{from, to}}) {
        velquor probe;
        probe.init(input, input, output, 0);
        // Calling the body directly, without Run, gives the scheduler no turn, so the first swap's
        // writer stays where it is.
        probe.Event_Run();
    }
    EXPECT_EQ(ui->dialogExplanations(), (std::vector<std::string>{velquor::kOutputInUse, velquor::kOutputInUse}));
    Scheduler::instance().runUntilIdle();
    expectSucceeded(first, out);
    // Released once the swap has ended: the same output can be written again.
    ui->events.clear();
    // The output exists by now, so this also shows that an earlier result can be overwritten.
    auto again = start(from, to, out, 0);
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(ui->dialogExplanations().empty());
    expectSucceeded(again, out);
}

TEST_F(VelquorTest, AnOutputThatIsItsOwnToFileIsReplacedWhole) {
    auto from = dir.write("from.map", fromMap().map);
    auto to = dir.write("to.map", fixture::realisticMap());
    // A swap's claim on its own TO file must not count against its own output, though the same
    // file is refused to other swaps while this one runs.
    auto worker = start(from, to, to, 2);
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(ui->dialogExplanations().empty());
    EXPECT_EQ(ui->messageBoxes(), (std::vector<std::string>{"Map Rebuilt Successfully"}));
    expectSucceeded(worker, to);
    auto got = fixture::readAndExpand(to);
    ASSERT_TRUE(got);
    // The file was read as TO and then replaced, so the FROM name here shows that it now holds the
    // new map and not the old one.
    EXPECT_EQ(got->tags[static_cast<size_t>(got->base_scnr)]->name, kFromScenario);
}

// The FROM scenario names a tag that TO lacks: in every layout the swapped-in
// scenario's reference to it is written empty, and the rebuilt map re-reads
// as it was written.
class VelquorLayoutTest : public VelquorTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(VelquorLayoutTest, AReferenceToATagToLacksIsWrittenEmpty) {
    const auto& row = fixture::droppedTagLayouts()[GetParam()];
    // Both maps come from the same layout row and differ only in the options given, so the
    // reference to the dropped tag is put to the test in each layout.
    auto from = dir.write("from.map", fixture::buildLayout(row, {.shiftedMagic = true}).built);
    auto to = dir.write("to.map", fixture::buildLayout(row, {.dropped = false}).built);
    auto out = dir.item("out.map");
    // Mode 1 asks only for equal BSP counts, so FROM's shifted magic is not held against TO's.
    auto worker = start(from, to, out, 1);
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(ui->dialogExplanations().empty());
    EXPECT_EQ(windowsAndBoxes(), kSuccessRoad);
    expectSucceeded(worker, out);
    const auto got = fixture::readAndExpand(out);
    ASSERT_TRUE(got);
    EXPECT_TRUE(fixture::referencesToTheDroppedTagAreEmpty(*got, true, false));
}

INSTANTIATE_TEST_SUITE_P(Layouts, VelquorLayoutTest, ::testing::Range<size_t>(0, fixture::droppedTagLayouts().size()),
                         [](const auto& info) { return fixture::layoutName(fixture::droppedTagLayouts()[info.param]); });

}  // namespace
