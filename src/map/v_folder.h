#pragma once
// A node of a tag folder tree.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace H1 {

class vFolder {
public:
    vFolder() { Constructor(); }
    void Constructor() {
        item.clear();
        child.clear();
        childIndex.clear();
    }

    std::string name;
    std::vector<int32_t> item;
    std::vector<std::shared_ptr<vFolder>> child;

    // Index of `child` by name, kept by the tree builders (sibling names are unique).
    std::unordered_map<std::string, std::size_t> childIndex;
};

using vFolderPtr = std::shared_ptr<vFolder>;

}  // namespace H1
