#include <gtest/gtest.h>

#include "map/map.h"

TEST(MapClassTable, FixedRowsAsKeyed) {
    H1::Map map;
    EXPECT_TRUE(map.cTagTypes.empty());
    EXPECT_FALSE(map.hasClassWord(0x6269746Du));
    map.initCTagTypes();
    EXPECT_EQ(map.cTagTypes.size(), 83u);
    const std::pair<const char*, const char*> rows[] = {
        {"actr", "Actor"},
        {"bitm", "Bitmap"},
        {"DeLa", "UI Widget Definition"},
        {"Soul", "UI Widget Collection"},
        {"fog ", "Fog"},
        {"hmt ", "HUD Message Text"},
        {"sky ", "Sky"},
        {"itmc", "Item collection"},
        {"mod2", "Model (PC)"},
        {"mode", "Model (Xbox)"},
        {"sbsp", "Scenario Structure BSP"},
        {"scex", "Shader Transparent Chicago Extended"},
        {"snd!", "Sound"},
        {"str#", "String List"},
        {"hud#", "HUD Number"},
        {"vcky", "Virtual Keyboard"},
        {"wphi", "Weapon HUD Interface"},
    };
    for (const auto& [code, display] : rows) EXPECT_EQ(map.cTagTypes.at(code), display) << code;
    for (const char* missing : {"fog", "dela", "soul", "SKY ", "mtib"}) EXPECT_EQ(map.cTagTypes.count(missing), 0u) << missing;
}

TEST(MapClassTable, WordTest) {
    H1::Map map;
    map.initCTagTypes();
    struct Case {
        uint32_t word;
        const char* key;
        bool known;
    };
    const Case cases[] = {
        {0x6269746Du, "bitm", true},    // stored "mtib" in a meta, read little-endian
        {0x6D746962u, "mtib", false},   // the natural order stored as is
        {0x00000000u, "\0\0\0\0", false},
        {0x666F6720u, "fog ", true},
        {0x44654C61u, "DeLa", true},
        {0x64654C61u, "deLa", false},   // case matters
        {0x736E6421u, "snd!", true},
        {0xFFFFFFFFu, "\xFF\xFF\xFF\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(H1::Map::classWordKey(c.word), std::string(c.key, 4));
        EXPECT_EQ(map.hasClassWord(c.word), c.known) << std::hex << c.word;
    }
    // A row added later (as read adds "Unknown" rows) passes too.
    map.cTagTypes["wxyz"] = "Unknown";
    EXPECT_TRUE(map.hasClassWord(0x7778797Au));
    // initCTagTypes starts afresh.
    map.initCTagTypes();
    EXPECT_FALSE(map.hasClassWord(0x7778797Au));
}
