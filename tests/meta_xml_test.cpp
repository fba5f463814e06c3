#include <gtest/gtest.h>

#include "map/meta.h"
#include "platform/text.h"

namespace {

H1::reflexivePtr reflexive(int32_t offset, int32_t count, int32_t translation) {
    auto r = std::make_shared<H1::reflexive>();
    r->offset = offset;
    r->count = count;
    r->translation = translation;
    return r;
}

H1::tag_referencePtr reference(int32_t offset, std::string tag_class, std::string tag_name) {
    auto t = std::make_shared<H1::tag_reference>();
    t->offset = offset;
    t->tag_class = std::move(tag_class);
    t->tag_name = std::move(tag_name);
    return t;
}

// A tag as expansion would leave it.
H1::Meta expandedTag() {
    H1::Meta tag;
    tag.class1 = "vnes";
    tag.class2 = "rdhs";
    tag.class3 = std::string(4, '\xFF');
    tag.name = "shaders\\fixture\\crate";
    tag.offset = 0x1A2C;
    tag.tagID = 0xE1740005u;
    tag.magic = 0x40400000;
    tag.map_version = 7;
    tag.map_name = std::string("fixture") + std::string(25, '\0');
    tag.expanded = true;
    tag.data->bin->setSize(0x60);
    tag.data->size = 0x60;
    tag.data->reflexives.push_back(reflexive(0x0, 2, 0x40));
    tag.data->reflexives.push_back(reflexive(0x74, -1, -1));
    tag.data->dependencies.push_back(reference(0xC, "mtib", "ui\\fixture\\icon"));
    tag.data->dependencies.push_back(reference(0x1C, std::string("mti\xFF", 4), "nulled out"));
    tag.data->loneIDs.push_back(reference(0x2C, "2dom", "models\\fixture\\crate"));
    auto piece = std::make_shared<H1::Meta_Raw>();
    piece->str_info = H1::Meta_Raw::bitmapKey(0);
    tag.raw_data.push_back(piece);
    return tag;
}

std::vector<std::string> lines(const std::string& text) {
    auto parts = platform::text::split(text, platform::text::endOfLine());
    EXPECT_EQ(parts.back(), "");  // every line ends with the line ending
    parts.pop_back();
    return parts;
}

}  // namespace

TEST(MetaXml, DescribesAnExpandedTagLineByLine) {
    const std::vector<std::string> expected = {
        "<!-- Zorvanth: Meta Structure File v2.1 -->",
        "<Results>",
        "\t<Map name=\"fixture\" version=\"7\" magic=\"0x40400000\"/>",
        "\t<Tag class1=\"vnes\" class2=\"rdhs\" class3=\"FFFF\" tagoffset=\"0x1A2C\"/>",
        "\t<Filename name=\"shaders\\fixture\\crate\"/>",
        "\t<Reflexive location=\"0x0\" chunkcount=\"2\" translation=\"0x40\"/>",
        "\t<Reflexive location=\"0x74\" chunkcount=\"-1\" translation=\"0xFFFFFFFF\"/>",
        "\t<Dependency location=\"0xC\" tagclass=\"mtib\" filename=\"ui\\fixture\\icon\"/>",
        "\t<Dependency location=\"0x1C\" tagclass=\"mti\xC3\xBF\" filename=\"nulled out\"/>",
        "\t<LoneID location=\"0x2C\" tagclass=\"2dom\" filename=\"models\\fixture\\crate\"/>",
        "</Results>",
    };
    EXPECT_EQ(lines(expandedTag().generate_xml()), expected);
}

TEST(MetaXml, UnexpandedTagGivesNothing) {
    H1::Meta tag = expandedTag();
    tag.expanded = false;
    EXPECT_EQ(tag.generate_xml(), "");
}

TEST(MetaXml, CopyWithoutRecordsHasAnEmptyMapName) {
    H1::Meta source = expandedTag();
    source.data->reflexives.clear();
    source.data->dependencies.clear();
    source.data->loneIDs.clear();
    const auto copy = source.copy();
    const auto got = lines(copy->generate_xml());
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2], "\t<Map name=\"\" version=\"7\" magic=\"0x40400000\"/>");
    EXPECT_EQ(got[5], "</Results>");
}

TEST(MetaXml, BytesThatXmlCannotCarry) {
    H1::Meta tag = expandedTag();
    tag.map_name = std::string("ab\0cd", 5);  // cut at the first zero byte
    tag.name = std::string("a\x01<&\"\xE9\tz", 8);
    tag.class1 = std::string("\xFF\x02mt", 4);
    tag.data->reflexives.clear();
    tag.data->dependencies.clear();
    tag.data->loneIDs.clear();
    const auto got = lines(tag.generate_xml());
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2], "\t<Map name=\"ab\" version=\"7\" magic=\"0x40400000\"/>");
    EXPECT_EQ(got[3], "\t<Tag class1=\"F?mt\" class2=\"rdhs\" class3=\"FFFF\" tagoffset=\"0x1A2C\"/>");
    EXPECT_EQ(got[4], "\t<Filename name=\"a?&lt;&amp;&quot;\xC3\xA9\tz\"/>");
}
