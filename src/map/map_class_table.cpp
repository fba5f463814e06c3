// The tag class table: natural-order class code -> display name.
#include "map/map.h"

#include <iterator>

namespace H1 {

namespace {

struct ClassRow {
    const char* code;
    const char* displayName;
};

// The fixed rows, in the order they are set.
constexpr ClassRow kClassRows[] = {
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

static_assert(sizeof(kClassRows) / sizeof(kClassRows[0]) == 83);

}  // namespace

void Map::initCTagTypes() {
    // Built once and shared by every map's table, which adds rows of its own.
    static const ClassTable::Rows fixed = [] {
        ClassTable::Rows rows;
        rows.reserve(std::size(kClassRows));
        for (const ClassRow& row : kClassRows) rows[row.code] = row.displayName;
        return rows;
    }();
    cTagTypes.shareRows(fixed);
}

std::string Map::classWordKey(uint32_t word) {
    std::string key(4, '\0');
    key[0] = static_cast<char>(word >> 24);
    key[1] = static_cast<char>(word >> 16);
    key[2] = static_cast<char>(word >> 8);
    key[3] = static_cast<char>(word);
    return key;
}

bool Map::hasClassWord(uint32_t word) const {
    // A zero word is no class, even where a tag of the map bears the all-zero
    // code: the rebuild writes zeros (an empty reference's name address) that
    // would otherwise turn the words after them into references.
    return word != 0 && cTagTypes.find(classWordKey(word)) != cTagTypes.end();
}

}  // namespace H1
