// Tag meta export: the tag's expanded meta bytes, alone, in the file the user names.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace {

// Realistic map: 0 scenario, 1 BSP, 2 bitmap, 3 sound, 4 model, 5 shader, 6 effect.
constexpr int32_t kShader = 5;

struct WriteData : ::testing::Test {
    fixture::TempDir dir;
    fixture::TempDir out;
    platform::ScopedScriptedUi ui;
    std::shared_ptr<H1::Map> map;
    void SetUp() override {
        map = fixture::readAndExpand(dir.write("a.map", fixture::realisticMap()));
        ASSERT_TRUE(map);
    }
    std::vector<std::string> filesIn(const fixture::TempDir& d) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(d.path())) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(WriteData, FileHoldsTheMetaBufferWithItsPatches) {
    auto& bin = *map->tags[kShader]->data->bin;
    bin.setByte(0, 0x5A);                                  // a patch since the expansion
    bin.setStringValue(bin.size(), std::string("tail"));   // the buffer outgrows data.size
    const auto target = out.item("shader.meta");
    ui->saveAnswers = {target};

    map->write_data(kShader);

    const auto saves = ui->ofKind(platform::UiEvent::Kind::SaveDialog);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].saveDialog.proposedName, "file data");
    EXPECT_EQ(saves[0].saveDialog.filter, "");
    EXPECT_EQ(fixture::TempDir::read(target->path()).toString(), bin.toString());
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"shader.meta"});  // no temporary left behind
    EXPECT_TRUE(ui->dialogExplanations().empty());
}

TEST_F(WriteData, ExistingFileIsReplacedAndUnexpandedTagGivesAnEmptyFile) {
    const auto target = out.write("old.meta", fixture::patternBytes(4096, 1));
    auto fresh = std::make_shared<H1::Map>();
    ASSERT_TRUE(fresh->read(dir.item("a.map")));
    ui->saveAnswers = {target};
    fresh->write_data(kShader);
    EXPECT_EQ(target->length(), 0);
}

TEST_F(WriteData, CancelAndInvalidIndexWriteNothing) {
    map->write_data(kShader);  // no answer: the dialog is cancelled
    for (const int32_t index : {-1, static_cast<int32_t>(map->tags.size())}) {
        ui->saveAnswers = {out.item("x.meta")};
        map->write_data(index);
    }
    EXPECT_TRUE(filesIn(out).empty());
    EXPECT_EQ(ui->ofKind(platform::UiEvent::Kind::SaveDialog).size(), 1u);
}

TEST_F(WriteData, UnwritableTargetIsReportedAndLeavesNoFile) {
    ui->saveAnswers = {out.item("missing-folder/x.meta")};
    map->write_data(kShader);
    EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{"Error: Unable to write the tag data file"});
    EXPECT_TRUE(filesIn(out).empty());
}

// The export reads the map only: the map writes as before, and the exported
// bytes are the meta that the rebuilt file translates.
TEST_F(WriteData, ExportLeavesTheMapWritable) {
    const auto target = out.item("shader.meta");
    ui->saveAnswers = {target};
    const std::string bytes = map->tags[kShader]->data->bin->toString();
    map->write_data(kShader);
    EXPECT_EQ(fixture::TempDir::read(target->path()).toString(), bytes);
    const auto output = dir.item("out.map");
    ASSERT_TRUE(map->write(output, nullptr));
    EXPECT_TRUE(fixture::checkRebuiltMap(output, *map));
}

}  // namespace
