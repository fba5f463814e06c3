// Tag meta export: the expanded meta bytes of one tag, alone, in a file the
// user names.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace H1 {

namespace {

const std::string kProposedName = "file data";
const std::string kWriteFailed = "Error: Unable to write the tag data file";
constexpr int64_t kChunk = 1 << 16;

// A new, empty file beside `target` (same folder, a hidden temporary name);
// null when none can be made.
platform::FolderItemPtr temporaryBeside(const platform::FolderItem& target, platform::BinaryStreamPtr& stream) {
    const auto folder = target.parent();
    if (!folder) return nullptr;
    std::random_device entropy;
    std::mt19937_64 numbers((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = ".";
        name.append(target.name()).append(".export-");
        name.append(platform::text::hex(static_cast<uint32_t>(numbers()))).append(".tmp");
        auto candidate = folder->child(name);
        if (!candidate || candidate->exists()) continue;
        // A binary file of no file type.
        stream = platform::BinaryStream::create(*candidate, std::string());
        if (!stream) {
            candidate->remove();
            return nullptr;
        }
        return candidate;
    }
    return nullptr;
}

// Writes the bytes to a temporary file and renames it over `target`, so a
// failure never leaves a partial file under the chosen name.
bool writeBeside(const platform::FolderItem& target, const platform::MemoryBlockPtr& bytes) {
    platform::BinaryStreamPtr output;
    const auto temporary = temporaryBeside(target, output);
    if (!temporary) return false;
    output->setLittleEndian(true);
    const int64_t length = bytes ? bytes->size() : 0;
    for (int64_t at = 0; at < length; at += kChunk) {
        output->writeBytes(bytes->data() + at, std::min(kChunk, length - at));
        platform::yield();
    }
    const bool written = output->flush() && !output->writeError();
    output->close();
    std::error_code error;
    if (written) std::filesystem::rename(temporary->path(), target.path(), error);
    if (!written || error) {
        temporary->remove();
        return false;
    }
    return true;
}

}  // namespace

void Map::write_data(int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tags.size() || !tags[static_cast<std::size_t>(index)]) return;
    platform::SaveDialogSpec spec;
    spec.filter.clear();
    spec.proposedName = kProposedName;
    const platform::FolderItemPtr target = platform::ui().saveFileDialog(spec);
    if (!target) return;
    const Meta& tag = *tags[static_cast<std::size_t>(index)];
    // The buffer's whole length, as patched since the expansion (not data.size).
    if (!writeBeside(*target, tag.data ? tag.data->bin : nullptr)) FileManip::errorbox(kWriteFailed);
}

}  // namespace H1
