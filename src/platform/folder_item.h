#pragma once
// A file on disk, named by its path. "None" is an empty FolderItemPtr.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class FolderItem;
using FolderItemPtr = std::shared_ptr<FolderItem>;

class FolderItem {
public:
    explicit FolderItem(std::filesystem::path path);
    static FolderItemPtr fromPath(const std::filesystem::path& path);

    bool exists() const;
    bool isDirectory() const;
    // Absolute path as raw bytes.
    std::string fullPath() const;
    // The last component of the path.
    std::string name() const;
    const std::filesystem::path& path() const { return path_; }

    FolderItemPtr parent() const;
    FolderItemPtr child(const std::string& name) const;

    // File length in bytes, -1 when the file does not exist.
    int64_t length() const;
    // Removes the file; true when it is gone afterwards.
    bool remove() const;

    // Same file path (after making both absolute).
    bool samePath(const FolderItem& other) const;

private:
    std::filesystem::path path_;
};

}  // namespace platform
