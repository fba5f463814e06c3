// The two tag folder trees: by class and by name path.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/cooperative_thread.h"

namespace H1 {

namespace {

// The folders of a tree being built, by their parent's position and a key (a
// view of bytes that stay put while the tree is built): one open-addressing
// table for the whole tree.
class FolderIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The position of the folder under `parent` with `key`, or kNone.
    std::size_t find(std::size_t parent, std::string_view key) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hashOf(parent, key) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.folder == kNone) return kNone;
            if (slot.parent == parent && slot.key == key) return slot.folder;
        }
    }

    // Adds the folder at `folder` under `parent` with `key` (not there yet).
    void add(std::size_t parent, std::string_view key, std::size_t folder) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(Slot{parent, key, folder});
        ++used_;
    }

private:
    struct Slot {
        std::size_t parent = 0;
        std::string_view key;
        std::size_t folder = kNone;  // kNone: a free slot
    };

    static std::size_t hashOf(std::size_t parent, std::string_view key) {
        return std::hash<std::string_view>()(key) ^ (parent * 0x9E3779B97F4A7C15ull);
    }

    void place(const Slot& entry) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashOf(entry.parent, entry.key) & mask;
        while (slots_[at].folder != kNone) at = (at + 1) & mask;
        slots_[at] = entry;
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 32 : 2 * slots_.size());
        old.swap(slots_);
        for (const Slot& entry : old)
            if (entry.folder != kNone) place(entry);
    }

    std::vector<Slot> slots_;  // a power of two long, at most half used
    std::size_t used_ = 0;
};

// What a tree's folder will hold, found before the folders are made.
struct FolderShape {
    std::size_t parent = 0;
    std::size_t folders = 0;  // sub-folders
    std::size_t items = 0;    // tags
};

// The folders of a tree, made from their shapes (each list allocated once, at
// its final size; every folder's sub-folders in the order of their positions)
// with the tags put in: tag i into the folder at folderOf[i]. Position 0 is
// the root.
std::vector<vFolderPtr> makeFolders(const std::vector<FolderShape>& shapes, const std::vector<std::size_t>& folderOf) {
    std::vector<vFolderPtr> folders;
    folders.reserve(shapes.size());
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        auto folder = std::make_shared<vFolder>();
        folder->item.reserve(shapes[k].items);
        folder->child.reserve(shapes[k].folders);
        if (k > 0) folders[shapes[k].parent]->child.push_back(folder);
        folders.push_back(std::move(folder));
        platform::yield();
    }
    for (std::size_t i = 0; i < folderOf.size(); ++i) {
        folders[folderOf[i]]->item.push_back(static_cast<int32_t>(i));
        platform::yield();
    }
    return folders;
}

}  // namespace

void Map::generate_class_folders() {
    // One folder per stored class code, in the order of first appearance.
    std::vector<FolderShape> shapes(1);
    std::vector<std::size_t> firstTag(1);  // a tag of each folder's class
    const std::size_t expected = std::min<std::size_t>(tags.size(), 256) + 1;  // maps have a few dozen classes
    shapes.reserve(expected);
    firstTag.reserve(expected);
    std::vector<std::size_t> folderOf(tags.size());
    FolderIndex byClass;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string& class1 = tags[i]->class1;
        std::size_t folder = byClass.find(0, class1);
        if (folder == FolderIndex::kNone) {
            folder = shapes.size();
            shapes.push_back(FolderShape{});
            firstTag.push_back(i);
            ++shapes[0].folders;
            byClass.add(0, class1, folder);
        }
        ++shapes[folder].items;
        folderOf[i] = folder;
        platform::yield();
    }
    const std::vector<vFolderPtr> folders = makeFolders(shapes, folderOf);
    for (std::size_t k = 1; k < folders.size(); ++k) {
        const std::string code = FileManip::reverse(tags[firstTag[k]]->class1);
        const auto type = cTagTypes.find(code);
        const std::string_view display = type != cTagTypes.end() ? std::string_view(type->second) : "Unknown";
        std::string& name = folders[k]->name;
        name.reserve(code.size() + 2 + display.size());
        name.append(code).append(": ").append(display);
        platform::yield();
    }
    meta_class_folders = folders[0];
}

void Map::generate_name_folders() {
    std::vector<FolderShape> shapes(1);
    std::vector<std::string_view> names(1);
    shapes.reserve(tags.size() + 1);  // names share most of their folders
    names.reserve(tags.size() + 1);
    std::vector<std::size_t> folderOf(tags.size());
    FolderIndex byName;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Every part of the name before a backslash is a folder; the rest names the tag.
        std::string_view rest = tags[i]->name;
        std::size_t current = 0;
        for (std::size_t at = rest.find('\\'); at != std::string_view::npos; at = rest.find('\\')) {
            const std::string_view component = rest.substr(0, at);
            rest.remove_prefix(at + 1);
            std::size_t found = byName.find(current, component);
            if (found == FolderIndex::kNone) {
                found = shapes.size();
                shapes.push_back(FolderShape{current});
                names.push_back(component);
                ++shapes[current].folders;
                byName.add(current, component, found);
            }
            current = found;
            platform::yield();
        }
        ++shapes[current].items;
        folderOf[i] = current;
        platform::yield();
    }
    const std::vector<vFolderPtr> folders = makeFolders(shapes, folderOf);
    for (std::size_t k = 1; k < folders.size(); ++k) {
        folders[k]->name = names[k];
        platform::yield();
    }
    meta_name_folders = folders[0];
}

}  // namespace H1
