// The two tag folder trees: by class and by name path.
#include "map/file_manip.h"
#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/cooperative_thread.h"
#include "platform/text.h"

namespace H1 {

void Map::generate_class_folders() {
    auto root = std::make_shared<vFolder>();
    meta_class_folders = root;
    std::vector<vFolderPtr> folders;
    std::unordered_map<std::string, std::size_t> position;  // stored class code -> folder
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string& class1 = tags[i]->class1;
        const auto found = position.find(class1);
        if (found != position.end()) {
            folders[found->second]->item.push_back(static_cast<int32_t>(i));
        } else {
            const std::string code = FileManip::reverse(class1);
            const auto type = cTagTypes.find(code);
            auto folder = std::make_shared<vFolder>();
            folder->name = code + ": " + (type != cTagTypes.end() ? type->second : std::string("Unknown"));
            folder->item.push_back(static_cast<int32_t>(i));
            root->childIndex.emplace(folder->name, folders.size());
            position.emplace(class1, folders.size());
            folders.push_back(folder);
        }
        platform::yield();
    }
    root->child = std::move(folders);
}

void Map::generate_name_folders() {
    auto root = std::make_shared<vFolder>();
    meta_name_folders = root;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::vector<std::string> components = platform::text::split(tags[i]->name, "\\");
        vFolder* current = root.get();
        for (std::size_t c = 0; c + 1 < components.size(); ++c) {
            const std::string& component = components[c];
            const auto found = current->childIndex.find(component);
            if (found != current->childIndex.end()) {
                current = current->child[found->second].get();
            } else {
                auto folder = std::make_shared<vFolder>();
                folder->name = component;
                current->childIndex.emplace(component, current->child.size());
                current->child.push_back(folder);
                current = folder.get();
            }
            platform::yield();
        }
        current->item.push_back(static_cast<int32_t>(i));
        platform::yield();
    }
}

}  // namespace H1
