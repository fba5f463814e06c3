/*
 * Checks the table that maps four-character tag class codes to display names, and the test that
 * decides whether a 32-bit word is such a code. initCTagTypes fills cTagTypes with the fixed rows,
 * and hasClassWord answers from that map's current table, so rows added later change its answer. A
 * map needs that call first: until then its table is empty and a known class word is refused. The
 * last test runs several maps side by side to show that they share no rows.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "map/map.h"

TEST(MapClassTable, FixedRowsAsKeyed) {
    H1::Map map;
    EXPECT_TRUE(map.cTagTypes.empty());
    EXPECT_FALSE(map.hasClassWord(0x6269746Du));
    map.initCTagTypes();
    EXPECT_EQ(map.cTagTypes.size(), 83u);
    // Every fixed row, verbatim: trailing blanks and capitals are part of the keys.
    const std::pair<const char*, const char*> rows[] = {
        {"actr", "Actor"},
        {"actv", "Actor Variant"},
        {"ant!", "Antenna"},
        {"antr", "Model Animations"},
        {"bipd", "Biped"},
        {"bitm", "Bitmap"},
        {"boom", "Spheroid"},
        {"cdmg", "Continuous Damage Effect"},
        {"coll", "Model Collision Geometry"},
        {"colo", "Color Table"},
        {"cont", "Contrail"},
        {"ctrl", "Device Control"},
        {"deca", "Decal"},
        {"DeLa", "UI Widget Definition"},
        {"devc", "Input Device Defaults"},
        {"devi", "Device"},
        {"dobc", "Detail Object Collection"},
        {"effe", "Effect"},
        {"elec", "Lightning"},
        {"eqip", "Equipment"},
        {"flag", "Flag"},
        {"fog ", "Fog"},
        {"font", "Font"},
        {"foot", "Material Effects"},
        {"garb", "Garbage"},
        {"glw!", "Glow"},
        {"grhi", "Grenade HUD Interface"},
        {"hmt ", "HUD Message Text"},
        {"hud#", "HUD Number"},
        {"hudg", "HUD Globals"},
        {"item", "Item"},
        {"itmc", "Item collection"},
        {"jpt!", "Damage Effect"},
        {"lens", "Lens Flare"},
        {"lifi", "Device Light Fixture"},
        {"ligh", "Light"},
        {"lsnd", "Sound Looping"},
        {"mach", "Device Machine"},
        {"matg", "Globals"},
        {"metr", "Meter"},
        {"mgs2", "Light Volume"},
        {"mod2", "Model (PC)"},
        {"mode", "Model (Xbox)"},
        {"mply", "Multiplayer Scenario Description"},
        {"ngpr", "Preferences Network Game"},
        {"obje", "Object"},
        {"part", "Particle"},
        {"pctl", "Particle System"},
        {"phys", "Physics"},
        {"plac", "Placeholder"},
        {"pphy", "Point Physics"},
        {"proj", "Projectile"},
        {"rain", "Weather Particle System"},
        {"sbsp", "Scenario Structure BSP"},
        {"scen", "Scenery"},
        {"scex", "Shader Transparent Chicago Extended"},
        {"schi", "Shader Transparent Chicago"},
        {"scnr", "Scenario"},
        {"senv", "Shader Environment"},
        {"sgla", "Shader Transparent Glass"},
        {"shdr", "Shader"},
        {"sky ", "Sky"},
        {"smet", "Shader Transparent Meter"},
        {"snd!", "Sound"},
        {"snde", "Sound Environment"},
        {"soso", "Shader Model"},
        {"sotr", "Shader Transparent Generic"},
        {"Soul", "UI Widget Collection"},
        {"spla", "Shader Transparent Plasma"},
        {"ssce", "Sound Scenery"},
        {"str#", "String List"},
        {"swat", "Shader Transparent Water"},
        {"tagc", "Tag Collection"},
        {"trak", "Camera Track"},
        {"udlg", "Dialogue"},
        {"unhi", "Unit HUD Interface"},
        {"unit", "Unit"},
        {"ustr", "Unicode String List"},
        {"vehi", "Vehicle"},
        {"vcky", "Virtual Keyboard"},
        {"weap", "Weapon"},
        {"wind", "Wind"},
        {"wphi", "Weapon HUD Interface"},
    };
    // Counted at compile time. With the size check above and the loop below it pins the table
    // exactly: 83 rows in all and 83 distinct keys found leave no room for an extra one.
    static_assert(std::size(rows) == 83);
    for (const auto& [code, display] : rows) {
        // at() throws on an absent key, so presence is an ASSERT: the test ends with the code
        // printed instead of with an exception.
        ASSERT_EQ(map.cTagTypes.count(code), 1u) << code;
        EXPECT_EQ(map.cTagTypes.at(code), display) << code;
    }
    // Near misses: a lost trailing blank, wrong capitals and the byte-reversed spelling must not
    // match any key.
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
        // The highest byte becomes the first character: 0x6269746D splits into 62 69 74 6D, which
        // spells bitm. The explicit length keeps the zero-word case at four bytes, because a
        // string built from the pointer alone would stop at the first NUL and be empty.
        EXPECT_EQ(H1::Map::classWordKey(c.word), std::string(c.key, 4));
        EXPECT_EQ(map.hasClassWord(c.word), c.known) << std::hex << c.word;
    }
    // A row added later (as read adds "Unknown" rows) passes too.
    map.cTagTypes["wxyz"] = "Unknown";
    EXPECT_TRUE(map.hasClassWord(0x7778797Au));
    // Nor is the zero word one when a tag of the map bears the all-zero code.
    map.cTagTypes[std::string(4, '\0')] = "Unknown";
    // The row is in the table now, so a plain lookup would find it. The zero word has to be
    // refused regardless of the rows, or zeroed data would pass as a class code.
    EXPECT_FALSE(map.hasClassWord(0));
    // initCTagTypes starts afresh.
    map.initCTagTypes();
    EXPECT_FALSE(map.hasClassWord(0x7778797Au));
}

TEST(MapClassTable, RowsOfOneMapStayInIt) {
    // Every map starts from the same fixed rows; what one map adds or changes
    // shows in no other map and is gone when its table is filled again.
    H1::Map a;
    H1::Map b;
    a.initCTagTypes();
    b.initCTagTypes();
    a.cTagTypes["wxyz"] = "Unknown";
    a.cTagTypes["bitm"] = "Picture";
    // One new key makes 83 + 1 = 84; the changed bitm row replaces a value and does not raise the
    // count.
    EXPECT_EQ(a.cTagTypes.size(), 84u);
    EXPECT_EQ(a.cTagTypes.at("bitm"), "Picture");
    EXPECT_EQ(a.cTagTypes.at("scnr"), "Scenario");
    EXPECT_EQ(a.cTagTypes.at("wxyz"), "Unknown");
    // b was filled before a changed, so a table shared between live maps would show here.
    EXPECT_EQ(b.cTagTypes.size(), 83u);
    EXPECT_EQ(b.cTagTypes.at("bitm"), "Bitmap");
    EXPECT_EQ(b.cTagTypes.count("wxyz"), 0u);
    EXPECT_FALSE(b.hasClassWord(0x7778797Au));

    // c is filled only after a changed, which catches the other kind of leak: edits that reached
    // the fixed rows themselves and would be handed to later maps.
    H1::Map c;
    c.initCTagTypes();
    EXPECT_EQ(c.cTagTypes.at("bitm"), "Bitmap");
    a.initCTagTypes();
    // Refilling must drop the added row and restore the overwritten name; inserting only the
    // missing keys would leave 84 rows and "Picture".
    EXPECT_EQ(a.cTagTypes.size(), 83u);
    EXPECT_EQ(a.cTagTypes.at("bitm"), "Bitmap");
    EXPECT_EQ(a.cTagTypes.count("wxyz"), 0u);

    // A table given rows of its own holds exactly those.
    a.cTagTypes = {{"bitm", "Bitmap"}};
    // The fixed rows are no fallback: after the assignment scnr is unknown to this map, while bitm
    // still passes the word test.
    EXPECT_EQ(a.cTagTypes.size(), 1u);
    EXPECT_EQ(a.cTagTypes.count("scnr"), 0u);
    EXPECT_TRUE(a.hasClassWord(0x6269746Du));
}
