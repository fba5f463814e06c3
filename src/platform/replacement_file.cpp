#include "platform/replacement_file.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/text.h"

namespace platform {

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    if (stream_) stream_->close();
    stream_.reset();
    if (item_) item_->remove();
}

bool ReplacementFile::create(const FolderItem& target, const std::string& purpose, const std::string& fileType) {
    const auto folder = target.parent();
    if (!folder) return false;
    std::random_device entropy;
    std::mt19937_64 numbers((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = ".";
        name.append(target.name()).append(".").append(purpose).append("-");
        name.append(text::hex(static_cast<uint32_t>(numbers()))).append(".tmp");
        auto candidate = folder->child(name);
        if (!candidate || candidate->exists()) continue;
        item_ = candidate;
        stream_ = BinaryStream::create(*candidate, fileType);
        if (!stream_) return false;  // the destructor removes whatever was made
        stream_->setLittleEndian(true);
        return true;
    }
    return false;
}

bool ReplacementFile::commit(const FolderItem& target) {
    if (!stream_ || !item_) return false;
    const bool flushed = stream_->flush() && !stream_->writeError();
    stream_->close();
    stream_.reset();
    if (!flushed) return false;
    std::error_code error;
    std::filesystem::rename(item_->path(), target.path(), error);
    if (error) return false;
    committed_ = true;
    return true;
}

}  // namespace platform
