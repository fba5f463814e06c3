#pragma once
// One structure BSP tag together with the tags that it brings along: element 0
// of metas is the BSP ("psbs"), the others follow in import order. A plain
// record that its creator fills; the operations that take it never change it.
#include <memory>
#include <string>
#include <vector>

#include "map/meta.h"

namespace H1 {

class Meta_Pack {
public:
    std::vector<MetaPtr> metas;
    std::string main_class;  // stored class code of element 0: "psbs" for a BSP pack
};

using Meta_PackPtr = std::shared_ptr<Meta_Pack>;

}  // namespace H1
