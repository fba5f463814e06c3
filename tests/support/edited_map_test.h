#pragma once
// The fixture of the map editing tests: the realistic map, read and expanded,
// behind a scripted ui, and a view of every reference record it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/meta.h"
#include "platform/scripted_ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"

namespace fixture {

struct EditedMapTest : ::testing::Test {
    TempDir dir;
    platform::ScopedScriptedUi ui;
    std::shared_ptr<H1::Map> map;

    void load(const MapBuilder& b) {
        map = readAndExpand(dir.write("a.map", b.build()));
        ASSERT_TRUE(map);
    }
    void SetUp() override { load(realisticMapBuilder()); }

    // "class:name" of every record of the expanded tags, in tag and list order.
    std::vector<std::string> records() const {
        std::vector<std::string> result;
        for (const auto& tag : map->tags)
            for (const auto* list : {&tag->data->dependencies, &tag->data->loneIDs})
                for (const auto& r : *list) result.push_back(r->tag_class + ":" + r->tag_name);
        return result;
    }
    // Writes the map beside its input and checks the rebuilt file.
    ::testing::AssertionResult writesAWorkingMap() {
        const auto output = dir.item("out.map");
        if (!map->write(output, nullptr)) return ::testing::AssertionFailure() << "the rebuild failed";
        return checkRebuiltMap(output, *map);
    }
    static int count(const std::vector<std::string>& v, const std::string& s) {
        return static_cast<int>(std::count(v.begin(), v.end(), s));
    }
};

}  // namespace fixture
