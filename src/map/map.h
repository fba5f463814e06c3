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

#include "map/class_table.h"
#include "platform/byte_arena.h"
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
    ClassTable cTagTypes;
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
    // a byte of 0x80 or more becomes the character of that byte. The zero word
    // is never a class word, whatever the table holds. A hash lookup
    // (two when the map has rows of its own), no allocation.
    bool hasClassWord(uint32_t word) const;
    // The four-character key that hasClassWord looks up for a word.
    static std::string classWordKey(uint32_t word);
    // The tag size pass of read: every tag's metasize from the offsets, the BSP
    // records and the file length. Leaves tags in index order.
    void computeTagSizes(int64_t fileLength);

    // --- tag expansion (expand/)
    void expandTag(int32_t index, bool flag);
    // The same through the caller's read-only stream on fs (one stream for a
    // whole run of tags); the stream is left at no particular position.
    void expandTag(int32_t index, bool flag, platform::BinaryStream& stream);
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
    // Where expansion puts the tags' meta bytes and raw-data pieces.
    std::shared_ptr<platform::ByteArena> expansion_storage = std::make_shared<platform::ByteArena>();

    // --- rebuild writer (write/)
    bool write(const platform::FolderItemPtr& file, const std::shared_ptr<Map_Rebuild_Window>& window);
    // Writes one expanded tag's meta at the stream's position, translated for
    // the file being rebuilt (reflexives, dependencies, lone IDs, and for model,
    // sound and bitmap tags their raw-data references); leaves the stream at
    // start + data.size. A reference whose class and name lead to no tag is
    // written empty: a lone ID as 0xFFFFFFFF, a dependency with name address 0
    // and ID 0xFFFFFFFF (its class word and zero word as the meta holds them).
    // False when a record or relocation cannot be applied inside the meta, or
    // a write fails. A tag whose CE_flag is 1 writes nothing.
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
    // about bitmap and sound data of another version first). Each name is
    // settled once, in the order of metas: an imported tag whose class and
    // name are taken (by the map or by a tag imported before it) gets "+"
    // appended until they are free, and every imported tag's final key is
    // taken from then on. Each dependency and lone-ID record is renamed at
    // most once per call, from the name it had before the call, to the final
    // name of the first imported tag that bore that class and name.
    // The copies share their reference and reflexive records with the given
    // tags (Meta::copy): the renames made here, and renaming or removing the
    // imported tags in this map later, show in the given tags and so in their
    // own map. A caller that must keep that map independent gives copies with
    // records of their own (see Meta::copy).
    bool addTags(const std::vector<MetaPtr>& metas, bool skip_existing);
    // The same; the references of the map's tag at `target` also follow the
    // renames. False, with nothing changed, when `target` is not an expanded
    // tag of this map.
    bool addTags(const std::vector<MetaPtr>& metas, int32_t target, bool skip_existing);

    // Further operations (editing) are declared by their subsystems below.

    // --- map editing: dependency closure, reordering, renaming, removal, meta export (edit/)
    // Appends to `list` the position of every tag that the tag at `index`
    // references, directly or through other tags (expanded tags through their
    // records, others by scanning their meta words for tag IDs), never a value
    // the list holds; returns the same list with repetitions removed. The list
    // comes back untouched for an unexpanded tag whose CE_flag is 1 and for an
    // index outside tags.
    std::vector<int32_t>& recursive_tags(int32_t index, std::vector<int32_t>& list);
    // Puts the scenario and its closure first, then the fixed globals,
    // interface and sound tags with theirs, then the structure BSPs with
    // theirs, then (unless `garbage_collect`) every other tag in its old
    // order; with `garbage_collect` the others leave the map. Rebuilds both
    // tables and both folder trees; base_scnr becomes 0 when the map has a
    // scenario. Behind a "Reorganizing Tags" progress window.
    void reorder_tags(bool garbage_collect);
    // Saves the expanded meta bytes of the tag at `index` to a file the user
    // names (default "file data"); nothing on cancel or for an index outside
    // tags. The file is written beside the chosen one and renamed over it.
    void write_data(int32_t index);
    // Renames the tag at `index`: moves its class-and-name key, regenerates the
    // folder trees and carries the new name into every record of an expanded
    // tag that named it, behind an "Updating References" progress window.
    // Does nothing for an index outside tags or a name that another tag of
    // the class bears (with an error dialog).
    void change_name(int32_t index, const std::string& new_name);
    // Removes the tag at `index` from an expanded map: references to it become
    // "nulled out" (unless its key leads to another tag of the same class and
    // name, which they keep), the tables and folder trees are rebuilt and base_scnr
    // follows the scenario. False, with nothing changed, for an unexpanded map,
    // an index outside tags, the scenario tag or a tag a BSP record names (the
    // last two with an error dialog).
    bool remove_tag(int32_t index);
    // Replaces tagIDTable and tagClassNameTable by tables built from tags in
    // their current positions (a later tag with the same ID or key wins).
    void rebuild_lookup_tables();

    // --- map editing: structure BSP (edit/)
    // Replaces the structure BSP tag at `index` by a copy of the expanded BSP
    // tag `meta`: the copy takes the tag's place and ID, its BSP record gets
    // the copy's size and a base of its version, and when the new BSP has DOBC
    // entries or decals the user is asked whether to keep or remove them.
    // False, with nothing changed, for an unexpanded map, an index outside
    // tags, a tag or meta that is no "psbs" tag, an unexpanded meta, a tag
    // without BSP record, or a BSP of an incompatible version (with an error
    // dialog); False with the replacement made when the user cancels.
    // The copy shares meta's reflexive and reference records (Meta::copy): the
    // removal of implied references sets counts in meta's records to 0 too,
    // and later renames and removals in this map reach meta's records. A
    // caller that must keep meta's map independent passes a tag with records
    // of its own (see Meta::copy).
    bool replaceSBSP(int32_t index, const MetaPtr& meta);
    // The same with a copy of the pack's element 0, which also carries its new
    // base as its magic; then imports copies of the pack's other tags against
    // the new BSP (addTags with it as the target). False, with nothing changed,
    // for a pack that is not a "psbs" pack (main_class, element 0, a further
    // "psbs" or missing element) or whose element 0 is not expanded; otherwise
    // as the single form, and the import's result once the import runs. The
    // copies share the pack's records as in the single form and addTags, so
    // the import's renames show in the pack's tags; a caller that must keep
    // the pack's map independent gives the pack tags records of their own.
    bool replaceSBSP(int32_t index, const std::shared_ptr<Meta_Pack>& pack, bool skip_existing);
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
