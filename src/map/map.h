#pragma once
// One opened map: its header, tag index, tags, the scenario's BSP records, the
// lookup tables, the class table and the two folder trees. Every operation of
// the engine works on an H1::Map; its methods are defined in the folder of the
// subsystem they belong to (map/, expand/, write/, import/, edit/).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/folder_item.h"

class Map_Rebuild_Window;

namespace H1 {

class Map_Header;
class Map_Index_Header;
class Meta;
class bsp_scenario_data;
class vFolder;
class Meta_Pack;

using MetaPtr = std::shared_ptr<Meta>;

class Map {
public:
    Map();
    ~Map();

    // Properties, in declaration order.
    std::shared_ptr<Map_Header> Header;
    std::shared_ptr<Map_Index_Header> Index_Header;
    std::vector<MetaPtr> tags;
    int32_t magic = 0;
    platform::FolderItemPtr fs;
    std::vector<std::shared_ptr<bsp_scenario_data>> bsp_data;
    // Tag ID (unsigned) -> index in tags.
    std::unordered_map<uint32_t, int32_t> tagIDTable;
    // class1 + ":" + name -> index in tags.
    std::unordered_map<std::string, int32_t> tagClassNameTable;
    // Natural-order class code -> display name.
    std::unordered_map<std::string, std::string> cTagTypes;
    std::shared_ptr<vFolder> meta_class_folders;
    std::shared_ptr<vFolder> meta_name_folders;
    bool expanded = false;
    platform::FolderItemPtr bitmaps_f;
    platform::FolderItemPtr sounds_f;
    int32_t base_scnr = -1;

    // The class-and-name key of tagClassNameTable.
    static std::string classNameKey(const std::string& class1, const std::string& name);

    // --- map reader (map/map_read.cpp, map/map_class_table.cpp, map/map_folders.cpp)
    void Constructor();
    bool read(const platform::FolderItemPtr& file);
    void initCTagTypes();
    void generate_name_folders();
    void generate_class_folders();

    // --- tag expansion (expand/)
    void expandTag(int32_t index, bool flag);
    bool isOffset(int32_t value, int32_t low, int32_t high);
    bool isTag(int32_t word);
    bool expandMap();

    // --- rebuild writer (write/)
    bool write(const platform::FolderItemPtr& file, const std::shared_ptr<Map_Rebuild_Window>& window);

    // Further operations (tag import, editing) are declared by their subsystems below.
};

// Sorts `tags` by offset (stable) and returns, for each new position k, the
// position before the sort of the tag now at k.
std::vector<int32_t> SortByOffset(std::vector<MetaPtr>& tags);

}  // namespace H1
