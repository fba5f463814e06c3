#pragma once
// A node of a tag folder tree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace H1 {

class vFolder {
public:
    vFolder() { Constructor(); }
    void Constructor() {
        item.clear();
        child.clear();
    }

    std::string name;
    std::vector<int32_t> item;
    std::vector<std::shared_ptr<vFolder>> child;
};

using vFolderPtr = std::shared_ptr<vFolder>;

}  // namespace H1
