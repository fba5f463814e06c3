#include <gtest/gtest.h>

#include "map/meta_expanded_data.h"
#include "map/meta_raw.h"
#include "map/reflexive.h"
#include "map/tag_reference.h"
#include "platform/text.h"

using H1::Meta_Expanded_Data;
using H1::Meta_Raw;
using H1::reflexive;
using H1::tag_reference;

TEST(MetaRecords, NewRecordsHaveTheirCreationValues) {
    Meta_Raw raw;
    EXPECT_EQ(raw.offset, -1);
    EXPECT_EQ(raw.size, 0);
    EXPECT_EQ(raw.str_info, "");
    ASSERT_TRUE(raw.bin);
    EXPECT_EQ(raw.bin->size(), 0);
    Meta_Expanded_Data data;
    ASSERT_TRUE(data.bin);
    EXPECT_EQ(data.bin->size(), 0);
    EXPECT_EQ(data.size, 0);
    reflexive r;
    EXPECT_EQ(r.offset, -1);
    EXPECT_EQ(r.count, -1);
    EXPECT_EQ(r.translation, -1);
    tag_reference t;
    EXPECT_EQ(t.offset, -1);
    EXPECT_EQ(t.tag_name, "");
    EXPECT_EQ(t.tag_class, "");
}

TEST(MetaRecords, ExpandedDataCopyOwnsItsBytesAndListsButSharesRecords) {
    auto source = std::make_shared<Meta_Expanded_Data>();
    source->bin->setStringValue(0, std::string(200000, '\x11'));  // several copy chunks
    source->size = 200000;
    source->reflexives.push_back(std::make_shared<reflexive>());
    source->dependencies.push_back(std::make_shared<tag_reference>());
    source->loneIDs.push_back(std::make_shared<tag_reference>());

    auto copy = source->copy();
    EXPECT_EQ(copy->size, 200000);
    ASSERT_EQ(copy->bin->toString(), source->bin->toString());
    copy->bin->setByte(5, 0x22);
    EXPECT_EQ(source->bin->byte(5), 0x11);

    copy->dependencies[0]->tag_name = "renamed";
    copy->reflexives[0]->count = 4;
    EXPECT_EQ(source->dependencies[0]->tag_name, "renamed");
    EXPECT_EQ(source->reflexives[0]->count, 4);
    copy->loneIDs.push_back(std::make_shared<tag_reference>());
    copy->reflexives.clear();
    EXPECT_EQ(source->loneIDs.size(), 1u);
    EXPECT_EQ(source->reflexives.size(), 1u);
}

TEST(MetaRecords, CopyOfEmptyExpandedDataKeepsListLengths) {
    Meta_Expanded_Data source;
    source.reflexives.resize(2);
    source.loneIDs.resize(3);
    auto copy = source.copy();
    EXPECT_EQ(copy->bin->size(), 0);
    EXPECT_EQ(copy->reflexives.size(), 2u);
    EXPECT_EQ(copy->dependencies.size(), 0u);
    EXPECT_EQ(copy->loneIDs.size(), 3u);
}

TEST(MetaRecords, RawCopyIsIndependent) {
    Meta_Raw source;
    source.bin->setStringValue(0, "pixels");
    source.size = 6;
    source.str_info = "bitm:image_info:2";
    source.offset = 4096;
    auto copy = source.copy();
    EXPECT_NE(copy->bin, source.bin);
    EXPECT_EQ(copy->bin->toString(), "pixels");
    EXPECT_EQ(copy->size, 6);
    EXPECT_EQ(copy->str_info, "bitm:image_info:2");
    EXPECT_EQ(copy->offset, 4096);
    copy->bin->setByte(0, 'P');
    EXPECT_EQ(source.bin->toString(), "pixels");
}

TEST(MetaRecords, DestroyingTheLastReferenceEmptiesASharedBuffer) {
    platform::MemoryBlockPtr heldData;
    platform::MemoryBlockPtr heldRaw;
    {
        auto data = std::make_shared<Meta_Expanded_Data>();
        data->bin->setSize(64);
        heldData = data->bin;
        auto raw = std::make_shared<Meta_Raw>();
        raw->bin->setSize(32);
        heldRaw = raw->bin;
        auto second = data;  // a second owner keeps it alive
        data.reset();
        EXPECT_EQ(heldData->size(), 64);
    }
    EXPECT_EQ(heldData->size(), 0);
    EXPECT_EQ(heldRaw->size(), 0);
}

TEST(MetaRecords, SharedRecordCopyIsTheRecordItself) {
    auto r = std::make_shared<reflexive>();
    auto t = std::make_shared<tag_reference>();
    EXPECT_EQ(r->copy(), r);
    EXPECT_EQ(t->copy(), t);
}

TEST(MetaRecords, RawPieceKeys) {
    struct Case {
        std::string key;
        std::string expected;
        std::size_t fields;
    };
    const Case cases[] = {
        {Meta_Raw::bitmapKey(0), "bitm:image_info:0", 3},
        {Meta_Raw::bitmapKey(12), "bitm:image_info:12", 3},
        {Meta_Raw::soundKey(0, 2), "snd!:pitch:0:permutation:2", 5},
        {Meta_Raw::modelVertKey(1, 0), "mod2:geometry:1:part:0:vert", 6},
        {Meta_Raw::modelIndKey(0, 3), "mod2:geometry:0:part:3:ind", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key, c.expected);
        EXPECT_EQ(platform::text::split(c.key, ":").size(), c.fields) << c.key;
    }
}
