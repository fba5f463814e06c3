// The writer thread: window, rebuild, close, then the closing message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/map.h"
#include "platform/cooperative_thread.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_writer.h"

namespace {

using platform::UiEvent;

// Flattens the recorded UI events into strings in the order they happened, so one comparison
// checks both order and content. Events of other kinds are dropped, so these tests would not
// notice them.
std::vector<std::string> road(const platform::ScriptedUi& ui) {
    std::vector<std::string> out;
    for (const auto& e : ui.events) {
        if (e.kind == UiEvent::Kind::WindowOpened) out.push_back("open " + e.window);
        if (e.kind == UiEvent::Kind::WindowClosed) out.push_back("close " + e.window);
        if (e.kind == UiEvent::Kind::MessageBox) out.push_back("box " + e.text);
        if (e.kind == UiEvent::Kind::MessageDialog) out.push_back("error " + e.explanation);
    }
    return out;
}

// Drains the scheduler before returning, so callers can check the writer's result and the output
// file at once. The map, target and flag must be handed over through init before Run.
std::shared_ptr<H1::map_writer> runWriter(const std::shared_ptr<H1::Map>& map, const platform::FolderItemPtr& out,
                                          bool gc) {
    auto writer = std::make_shared<H1::map_writer>();
    writer->init(map, out, gc);
    writer->Run();
    platform::Scheduler::instance().runUntilIdle();
    return writer;
}

// The map is read but never expanded, which is the state the writer must refuse. The window still
// has to close before the error appears.
TEST(MapWriter, AMapNotExpandedClosesTheWindowThenReportsTheFailure) {
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    auto map = std::make_shared<H1::Map>();
    ASSERT_TRUE(map->read(dir.write("in.map", fixture::realisticMap())));
    auto out = dir.item("out.map");
    auto writer = runWriter(map, out, false);
    EXPECT_TRUE(writer->finished());
    EXPECT_FALSE(writer->succeeded);
    EXPECT_EQ(road(*ui), (std::vector<std::string>{"open Map Rebuilding", "close Map Rebuilding",
                                                   "error ERROR: map write failed"}));
    // A refused write must leave no output file behind.
    EXPECT_FALSE(out->exists());
}

TEST(MapWriter, WritesTheSameFileWhateverTheGarbageCollectFlag) {
    fixture::TempDir dir;
    auto in = dir.write("in.map", fixture::realisticMap());
    std::vector<fixture::Bytes> files;
    // Each pass reads and expands the input again, so the second write cannot be affected by
    // anything the first did to its map.
    for (const bool gc : {false, true}) {
        platform::ScopedScriptedUi ui;
        auto map = fixture::readAndExpand(in);
        ASSERT_TRUE(map);
        auto out = dir.item(gc ? "gc.map" : "plain.map");
        auto writer = runWriter(map, out, gc);
        EXPECT_TRUE(writer->succeeded);
        EXPECT_EQ(road(*ui), (std::vector<std::string>{"open Map Rebuilding", "close Map Rebuilding",
                                                       "box Map Rebuilt Successfully"}));
        EXPECT_TRUE(fixture::checkRebuiltMap(out, *map));
        files.push_back(fixture::TempDir::read(out->path()));
    }
    // The ASSERT in the loop leaves the test on failure, so both entries exist whenever this line
    // is reached.
    EXPECT_EQ(files[0], files[1]);
}

}  // namespace
