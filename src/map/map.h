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

namespace platform {
class BinaryStream;
}

class Map_Rebuild_Window;

namespace H1 {

class Map_Header;
class Map_Index_Header;
class Meta;
class bsp_scenario_data;
class vFolder;
class Meta_Pack;
class map_expander;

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

    // The word test of the class table: true when the meta word (as read,
    // little-endian) spells a key of cTagTypes, its most significant byte being
    // the key's first character. A map's stored class code "mtib" reads as the
    // word 0x6269746D and gives the key "bitm". Bytes compare raw (case matters);
    // a byte of 0x80 or more becomes the character of that byte. One hash lookup,
    // no allocation.
    bool hasClassWord(uint32_t word) const;
    // The four-character key that hasClassWord looks up for a word.
    static std::string classWordKey(uint32_t word);
    // The tag size pass of read: every tag's metasize from the offsets, the BSP
    // records and the file length. Leaves tags in index order.
    void computeTagSizes(int64_t fileLength);

    // --- tag expansion (expand/)
    void expandTag(int32_t index, bool flag);
    bool isOffset(int32_t value, int32_t low, int32_t high);
    bool isTag(int32_t word);
    // True when base <= value <= base + size and here < value (32-bit, wrapping sum).
    bool isReflexiveOffset(int32_t value, int32_t base, int32_t size, int32_t here);
    bool expandMap();
    // The state of the last expandMap run, for a caller that waits on it (poll
    // expansion_finished, not `expanded`, which stays false after a failure).
    // expandMap resets both when it starts a run; expansion_finished turns true
    // when the run ends (after the last tag, at the first tag that stays
    // unexpanded, or at once when the map is refused); expansion_failed is then
    // true unless every tag was expanded. The message has been shown already.
    bool expansion_finished = false;
    bool expansion_failed = false;
    // The expander thread of the last run (null before any).
    std::shared_ptr<map_expander> expander;

    // --- rebuild writer (write/)
    bool write(const platform::FolderItemPtr& file, const std::shared_ptr<Map_Rebuild_Window>& window);
    // Writes one expanded tag's meta at the stream's position, translated for
    // the file being rebuilt (reflexives, dependencies, lone IDs, and for model,
    // sound and bitmap tags their raw-data references); leaves the stream at
    // start + data.size. False when a record or relocation cannot be applied
    // inside the meta, or a write fails. A tag whose CE_flag is 1 writes nothing.
    bool writeTag(std::shared_ptr<platform::BinaryStream>& stream, const std::shared_ptr<Meta>& meta,
                  int32_t pointer_base, int32_t address_magic, bool is_bsp);

    // --- tag import (import/)
    // Copies the bitmap or sound data that the tag at `index` keeps in a shared
    // resource map (`file`) into new raw-data pieces of the tag and marks those
    // references internal. Works as H1::internalizeTag on that tag (with the
    // tag's own magic). False for an index outside tags.
    bool internalizeTag(int32_t index, const platform::FolderItemPtr& file);
    // The first usable value of the tag ID sequence that is no key of
    // tagIDTable; 0xFFFFFFFF when there is none. Reserves nothing.
    uint32_t new_ID();
    // Adds one copy of an expanded tag under a free class-and-name key.
    bool addTag(const MetaPtr& tag);
    // Imports copies of expanded tags with new IDs and unique names (asking
    // about bitmap and sound data of another version first).
    bool addTags(const std::vector<MetaPtr>& metas, bool skip_existing);
    // The same; the references of the map's tag at `target` also follow the
    // renames. False, with nothing changed, when `target` is not an expanded
    // tag of this map.
    bool addTags(const std::vector<MetaPtr>& metas, int32_t target, bool skip_existing);

    // Further operations (editing) are declared by their subsystems below.
};

// --- tag import (import/)
// Copies every external bitmap image ("mtib") or sound permutation ("!dns") of
// an expanded tag out of the resource map `file` into a new raw-data piece of
// the tag and marks the reference internal in the meta block. The tag's
// pointers are translated with its own magic and offset. False for a CE_flag 1
// or unexpanded tag, and when a record could not be copied or rewritten (that
// record stays external; the others are still done). True for other classes.
bool internalizeTag(const MetaPtr& meta, const platform::FolderItemPtr& file);

// Sorts `tags` by offset (stable) and returns, for each new position k, the
// position before the sort of the tag now at k.
std::vector<int32_t> SortByOffset(std::vector<MetaPtr>& tags);

}  // namespace H1
