#include "platform/folder_item.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Whether `path` is absolute and in normal form already: no "." or ".." part
// and no doubled slash (a trailing slash is kept by the normal form too).
bool isNormalAbsolute(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..") return false;
        if (end == path.size()) return true;
        if (part.empty()) return false;
        start = end + 1;
    }
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    // The usual case, a full path as the dialogs and the folders give it, without the work.
    if (isNormalAbsolute(path.native())) return path;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    return full.lexically_normal();
}

}  // namespace

FolderItem::FolderItem(std::filesystem::path path) : path_(std::move(path)) {}

FolderItemPtr FolderItem::fromPath(const std::filesystem::path& path) { return std::make_shared<FolderItem>(path); }

bool FolderItem::exists() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

bool FolderItem::isDirectory() const {
    std::error_code ec;
    return std::filesystem::is_directory(path_, ec);
}

std::string FolderItem::fullPath() const {
    std::string full = absolutePath(path_).string();
    // "/a/b/" normalises to "/a/b/"; the item is the folder itself.
    if (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}

std::string FolderItem::name() const {
    const std::filesystem::path full = absolutePath(path_);
    if (full.has_filename()) return full.filename().string();
    return full.parent_path().filename().string();
}

FolderItemPtr FolderItem::parent() const {
    std::filesystem::path full = absolutePath(path_);
    if (!full.has_filename()) full = full.parent_path();
    const std::filesystem::path up = full.parent_path();
    if (up.empty() || up == full) return nullptr;
    return fromPath(up);
}

FolderItemPtr FolderItem::child(const std::string& name) const { return fromPath(path_ / name); }

int64_t FolderItem::length() const {
    // One look at the file answers both whether it is a file and how long.
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool FolderItem::remove() const {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    return !exists();
}

bool FolderItem::samePath(const FolderItem& other) const {
    std::error_code ec1, ec2;
    const auto a = std::filesystem::weakly_canonical(path_, ec1);
    const auto b = std::filesystem::weakly_canonical(other.path_, ec2);
    if (!ec1 && !ec2) return a == b;
    return FolderItem(absolutePath(path_)).fullPath() == FolderItem(absolutePath(other.path_)).fullPath();
}

}  // namespace platform
