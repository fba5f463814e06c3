// New resource map files from the entries held in memory, and new entries
// from DDS files.
#include <algorithm>
#include <sstream>

#include "bitmap/h1_support_map.h"
#include "map/file_manip.h"
#include "map/h1_filetypes.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "platform/replacement_file.h"
#include "platform/ticks.h"
#include "platform/ui.h"

namespace H1SupportMap {

namespace {

constexpr int64_t kDdsHeaderSize = 128;

const std::string kCannotCreate = "Error: Unable to create the new resource map file";
const std::string kWriteFailed = "Error: Unable to write the new resource map file";
const std::string kTooLarge = "Error: The entries do not fit in one resource map file";
const std::string kNulInPath = "Error: A resource path holds a NUL byte";

// Reports the failure and gives false.
bool failed(const std::string& message) {
    FileManip::errorbox(message);
    return false;
}

// The file's path text with the first occurrence of `base` removed, cut
// before its first ".dds".
std::string entryPath(const std::string& full, const std::string& base) {
    std::string path = full;
    if (!base.empty()) {
        const size_t at = path.find(base);
        if (at != std::string::npos) path.erase(at, base.size());
    }
    const size_t dds = path.find(".dds");
    if (dds != std::string::npos) path.resize(dds);
    return path;
}

// The bytes of a DDS file behind its header; null when the file cannot be
// opened or its data would not fit a 32-bit size.
platform::MemoryBlockPtr ddsPayload(const platform::FolderItem& file) {
    auto stream = platform::BinaryStream::open(file, false);
    if (!stream) return nullptr;
    const int64_t size = std::max<int64_t>(stream->length() - kDdsHeaderSize, 0);
    if (size > INT32_MAX) return nullptr;
    auto data = platform::MemoryBlock::create(size);
    stream->setPosition(kDdsHeaderSize);
    stream->readInto(data->data(), size);
    stream->close();
    return data;
}

int32_t typeWord(const std::string& type) {
    if (type == "bitmaps") return 1;
    if (type == "sounds") return 2;
    if (type == "loc") return 3;
    return -1;
}

int64_t dataLength(const SupportData& entry) { return entry.Data ? entry.Data->size() : 0; }

std::string mapFileType() {
    const auto type = H1_Filetypes::HaloMapFile();
    return type ? type->toString() : std::string("map");
}

}  // namespace

void SupportMap::addNewEntry(const SupportDataPtr& entry) {
    NewTags.push_back(entry);
    if (!NewTagDic) NewTagDic = std::make_shared<PathDictionary>();
    (*NewTagDic)[entry->Path] = NewTagCount;
    NewTagCount += 1;
}

std::string SupportMap::SpliceNewData(const platform::FolderItemPtr& file) {
    if (!file) return std::string();
    auto entry = std::make_shared<SupportData>();
    if (MapType == "bitmaps") {
        entry->Data = ddsPayload(*file);
        if (!entry->Data) return std::string();
        entry->Size = static_cast<int32_t>(entry->Data->size());
        entry->Path = entryPath(file->fullPath(), MainDirectory ? MainDirectory->fullPath() : std::string());
    } else if (!platform::BinaryStream::open(*file, false)) {
        return std::string();
    }
    addNewEntry(entry);
    return entry->Path;
}

void SupportMap::SpliceNoString(const platform::FolderItemPtr& file, const std::string& base) {
    if (!file) return;
    auto entry = std::make_shared<SupportData>();
    entry->Data = ddsPayload(*file);
    if (!entry->Data) return;
    entry->Size = static_cast<int32_t>(entry->Data->size());
    entry->Path = entryPath(file->fullPath(), base);
    addNewEntry(entry);
}

bool SupportMap::BuildOnMap() {
    std::vector<SupportDataPtr> entries = TagCache;
    entries.insert(entries.end(), NewTags.begin(), NewTags.end());
    return writeNewFile(entries);
}

bool SupportMap::CreateNewMap() { return writeNewFile(NewTags); }

bool SupportMap::writeNewFile(const std::vector<SupportDataPtr>& all) {
    platform::SaveDialogSpec spec;
    spec.filter = mapFileType();
    spec.proposedName = MapType + "_new";
    const platform::FolderItemPtr target = platform::ui().saveFileDialog(spec);
    if (!target) return false;
    const int64_t start = platform::ticks();

    std::vector<SupportDataPtr> entries;
    entries.reserve(all.size());
    int64_t total = header_size;
    for (const auto& entry : all) {
        if (!entry) continue;
        // The reader ends a path at its first NUL.
        if (entry->Path.find('\0') != std::string::npos) return failed(kNulInPath);
        entries.push_back(entry);
        total += dataLength(*entry) + static_cast<int64_t>(entry->Path.size()) + 1 + index_entry_size;
    }
    // Every offset and the count must fit a signed 32-bit word.
    if (total > INT32_MAX) return failed(kTooLarge);

    platform::BinaryStreamPtr stream;
    platform::ReplacementFile file(stream);
    if (!file.create(*target, "rebuild", mapFileType())) return failed(kCannotCreate);

    stream->setPosition(0);
    stream->writeInt32(typeWord(MapType));
    // The count is the number of index entries written, and each entry's size
    // the length of the data written for it: the header and the index always
    // describe the file as written (IndexCount + NewTagCount and Size give the
    // same values while they match the arrays and the buffers, and would
    // otherwise make the file unreadable).
    stream->setPosition(12);
    stream->writeInt32(static_cast<int32_t>(entries.size()));

    std::vector<int32_t> data_offsets;
    data_offsets.reserve(entries.size());
    for (const auto& entry : entries) {
        data_offsets.push_back(static_cast<int32_t>(stream->length()));
        stream->setPosition(stream->length());
        if (entry->Data) stream->writeBytes(entry->Data->data(), entry->Data->size());
        platform::yield();
    }
    const auto path_table = static_cast<int32_t>(stream->length());
    stream->setPosition(4);
    stream->writeInt32(path_table);

    std::vector<int32_t> name_offsets;
    name_offsets.reserve(entries.size());
    for (const auto& entry : entries) {
        name_offsets.push_back(static_cast<int32_t>(stream->length() - path_table));
        stream->setPosition(stream->length());
        stream->write(entry->Path);
        stream->writeUInt8(0);
        platform::yield();
    }
    const auto index = static_cast<int32_t>(stream->length());
    stream->setPosition(8);
    stream->writeInt32(index);

    stream->setPosition(index);
    for (size_t k = 0; k < entries.size(); ++k) {
        stream->writeInt32(name_offsets[k]);
        stream->writeInt32(static_cast<int32_t>(dataLength(*entries[k])));
        stream->writeInt32(data_offsets[k]);
        platform::yield();
    }

    if (!file.commit(*target)) return failed(kWriteFailed);

    const double seconds = static_cast<double>(platform::ticks() - start) / 60.0;
    std::ostringstream text;
    text << "It took " << seconds << " seconds to build the new file";
    platform::ui().messageBox(text.str());
    return true;
}

}  // namespace H1SupportMap
