#pragma once
// A shared resource map file ("bitmaps", "sounds" or "loc") and its entries in
// memory.
//
// File layout (signed 32-bit little-endian words; offsets absolute unless said):
//   header, 16 bytes: type word (1 bitmaps, 2 sounds, 3 loc), path table
//   offset, index offset, entry count;
//   index: count entries of 12 bytes from the index offset: name offset
//   (counted from the path table offset), data size, data offset;
//   path table: NUL-terminated byte strings.
// Files this system writes are laid out header, data area (from byte 16),
// path table, index, with nothing after the index; inject relies on that.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/folder_item.h"
#include "platform/memory_block.h"

namespace platform {
class BinaryStream;
}

namespace H1SupportMap {

// One entry.
class SupportData {
public:
    std::string Path;       // without its NUL
    int32_t Size = 0;       // data bytes, as stored in the index
    int32_t Offset = 0;     // absolute offset of the data
    int32_t PathOffset = 0; // absolute offset of the path (set by read only)
    platform::MemoryBlockPtr Data;
};

using SupportDataPtr = std::shared_ptr<SupportData>;
// Path to entry index; keys compare byte for byte.
using PathDictionary = std::unordered_map<std::string, int32_t>;
using PathDictionaryPtr = std::shared_ptr<PathDictionary>;

class SupportMap {
public:
    static constexpr int32_t header_size = 16;
    static constexpr int32_t index_entry_size = 12;

    std::string MapType;  // "bitmaps", "sounds", "loc"; empty at creation
    int32_t IndexCount = 0;
    int32_t PathOffset = 0;
    int32_t IndexOffset = 0;
    PathDictionaryPtr TagDic;
    std::vector<SupportDataPtr> TagCache;
    std::vector<SupportDataPtr> NewTags;
    platform::FolderItemPtr MainDirectory;
    int32_t NewTagCount = 0;
    PathDictionaryPtr NewTagDic;
    platform::FolderItemPtr f;

    // Loads the file's header and every entry with its path and data into a
    // new TagCache, and a new TagDic over it: what an earlier read cached is
    // dropped, so both describe the file just read. A path whose first byte is
    // NUL is the empty path. True when the file was read. A file of none, one
    // that cannot be opened, one whose count is negative, or one whose header
    // or index points outside the file (or whose entries claim more bytes than
    // the file holds) gives false and leaves the object as it was.
    bool read(const platform::FolderItemPtr& file);

    // What inject needs of a file, without the data of any entry: checks the
    // file as read does and sets f, MapType, PathOffset, IndexOffset and
    // IndexCount as read does; TagCache and TagDic are emptied (they would no
    // longer describe f). False, with the object as it was, where read fails.
    bool readIndex(const platform::FolderItemPtr& file);

    // TagDic / NewTagDic become new tables mapping each entry's Path to its index.
    void UpdateTagDic();
    void UpdateNewTagDic();

    // Appends `data` to f in place as a new entry named
    // "Zorvanth\<name>_0:<IndexCount + 1>" and returns the absolute offset of
    // its first byte (the file's old path table offset). It moves the path
    // table and the index up behind the new data, so it takes only a file that
    // read accepts and that is laid out as this system writes them: header,
    // data area, path table, index and nothing after the index, every entry's
    // data inside the data area and every path, with its NUL, inside the path
    // table; the file it leaves then reads with every old entry as before.
    // -1, with the file unchanged, when f is none or cannot be opened for
    // writing, when the file is not in that layout, when the name holds a NUL
    // byte, when the grown file would not fit 32-bit offsets, or when a write
    // fails.
    int32_t inject(const platform::MemoryBlockPtr& data, const std::string& name);

    // New entries from DDS files: everything behind the 128-byte header becomes
    // the data. SpliceNewData (bitmaps maps) names the entry by the file's path
    // below MainDirectory and returns that path; for another MapType it appends
    // an empty entry and returns "". SpliceNoString names it by the path below
    // `base`. A file that cannot be opened adds nothing.
    std::string SpliceNewData(const platform::FolderItemPtr& file);
    void SpliceNoString(const platform::FolderItemPtr& file, const std::string& base);

    // Write a new resource map file chosen in a save dialog: every TagCache
    // entry then every NewTags entry (BuildOnMap), or the NewTags entries only
    // (CreateNewMap). The file is written beside the chosen one and renamed
    // over it at the end. True when the file was written; false when the dialog
    // was cancelled, or when the file could not be written, which is reported
    // through FileManip::errorbox (the chosen file is then untouched): its
    // folder cannot take a new file, a write fails, the entries would not fit
    // 32-bit offsets, or a path holds a NUL byte (it would not read back).
    bool BuildOnMap();
    bool CreateNewMap();

private:
    // A file's header and index, each entry with its path but no data, every
    // path and data block checked against the file.
    struct ScannedIndex {
        int32_t type = 0;
        int32_t path_offset = 0;
        int32_t index_offset = 0;
        int32_t count = 0;
        int64_t length = 0;
        std::vector<SupportDataPtr> entries;
    };
    // Nothing when the file does not read (see read).
    static std::optional<ScannedIndex> scanIndex(platform::BinaryStream& stream);
    // Whether inject may append to a file with this index (see inject).
    static bool appendable(const ScannedIndex& index);
    // Takes the header fields of a file read.
    void takeHeader(const platform::FolderItemPtr& file, const ScannedIndex& index);
    // Sets MapType from a type word; other words leave it as it was.
    void takeType(int32_t word);
    void addNewEntry(const SupportDataPtr& entry);
    bool writeNewFile(const std::vector<SupportDataPtr>& entries);
};

}  // namespace H1SupportMap
