// The two tag folder trees: by class and by name path.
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

// The folders of a tree being built, found by their parent and a key (a view
// of bytes that stay put while the tree is built). One open-addressing table
// for the whole tree: a table in every folder cost an allocation or three per
// folder, more than the folder itself.
class FolderIndex {
public:
    // The folder under `parent` with `key`, or null.
    vFolder* find(const vFolder* parent, std::string_view key) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hashOf(parent, key) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.folder == nullptr) return nullptr;
            if (slot.parent == parent && slot.key == key) return slot.folder;
        }
    }

    // Adds `folder` under `parent` with `key` (not there yet).
    void add(const vFolder* parent, std::string_view key, vFolder* folder) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(Slot{parent, key, folder});
        ++used_;
    }

private:
    struct Slot {
        const vFolder* parent = nullptr;
        std::string_view key;
        vFolder* folder = nullptr;  // null: a free slot
    };

    static std::size_t hashOf(const vFolder* parent, std::string_view key) {
        return std::hash<std::string_view>()(key) ^ (reinterpret_cast<std::uintptr_t>(parent) * 0x9E3779B97F4A7C15ull);
    }

    void place(const Slot& entry) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashOf(entry.parent, entry.key) & mask;
        while (slots_[at].folder != nullptr) at = (at + 1) & mask;
        slots_[at] = entry;
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 32 : 2 * slots_.size());
        old.swap(slots_);
        for (const Slot& entry : old)
            if (entry.folder != nullptr) place(entry);
    }

    std::vector<Slot> slots_;  // a power of two long, at most half used
    std::size_t used_ = 0;
};

}  // namespace

void Map::generate_class_folders() {
    auto root = std::make_shared<vFolder>();
    meta_class_folders = root;
    std::vector<vFolderPtr> folders;
    FolderIndex byClass;  // by stored class code
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string& class1 = tags[i]->class1;
        if (vFolder* found = byClass.find(nullptr, class1)) {
            found->item.push_back(static_cast<int32_t>(i));
        } else {
            const std::string code = FileManip::reverse(class1);
            const auto type = cTagTypes.find(code);
            const std::string_view display = type != cTagTypes.end() ? std::string_view(type->second) : "Unknown";
            auto folder = std::make_shared<vFolder>();
            folder->name.reserve(code.size() + 2 + display.size());
            folder->name.append(code).append(": ").append(display);
            folder->item.push_back(static_cast<int32_t>(i));
            byClass.add(nullptr, class1, folder.get());
            folders.push_back(std::move(folder));
        }
        platform::yield();
    }
    root->child = std::move(folders);
}

void Map::generate_name_folders() {
    auto root = std::make_shared<vFolder>();
    meta_name_folders = root;
    FolderIndex byName;  // by parent and name
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Every part of the name before a backslash is a folder; the rest names the tag.
        std::string_view rest = tags[i]->name;
        vFolder* current = root.get();
        for (std::size_t at = rest.find('\\'); at != std::string_view::npos; at = rest.find('\\')) {
            const std::string_view component = rest.substr(0, at);
            rest.remove_prefix(at + 1);
            if (vFolder* found = byName.find(current, component)) {
                current = found;
            } else {
                auto folder = std::make_shared<vFolder>();
                folder->name = component;
                vFolder* parent = current;
                current = folder.get();
                byName.add(parent, current->name, current);
                parent->child.push_back(std::move(folder));
            }
            platform::yield();
        }
        current->item.push_back(static_cast<int32_t>(i));
        platform::yield();
    }
}

}  // namespace H1
