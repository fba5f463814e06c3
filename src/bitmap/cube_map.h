#pragma once
// The six decoded faces of one cube map, each a bitm_image with its mip levels.
#include <memory>
#include <vector>

#include "bitmap/bitm_image.h"

using bitm_image_array = std::vector<bitm_imagePtr>;
using bitm_image_arrayPtr = std::shared_ptr<bitm_image_array>;

class cube_map {
public:
    // face is a new, empty array.
    cube_map();
    // face is the given array itself, shared with the caller (not copied).
    explicit cube_map(bitm_image_arrayPtr faces);

    bitm_image_arrayPtr face;  // element k is face k
};

using cube_mapPtr = std::shared_ptr<cube_map>;
