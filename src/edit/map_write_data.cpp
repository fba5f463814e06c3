// Tag meta export: the expanded meta bytes of one tag, alone, in a file the
// user names.
#include <algorithm>
#include <string>

#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "platform/binary_stream.h"
#include "platform/cooperative_thread.h"
#include "platform/replacement_file.h"
#include "platform/ui.h"

namespace H1 {

namespace {

const std::string kProposedName = "file data";
const std::string kWriteFailed = "Error: Unable to write the tag data file";
constexpr int64_t kChunk = 1 << 16;

// Writes the bytes to a temporary file and renames it over `target`, so a
// failure never leaves a partial file under the chosen name. The file has no
// file type.
bool writeBeside(const platform::FolderItem& target, const platform::MemoryBlockPtr& bytes) {
    platform::BinaryStreamPtr output;
    platform::ReplacementFile file(output);
    if (!file.create(target, "export", std::string())) return false;
    const int64_t length = bytes ? bytes->size() : 0;
    for (int64_t at = 0; at < length; at += kChunk) {
        output->writeBytes(bytes->data() + at, std::min(kChunk, length - at));
        platform::yield();
    }
    return file.commit(target);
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
