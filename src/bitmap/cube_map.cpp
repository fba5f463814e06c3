/*
 * Both constructors leave face non-null, replacing a null argument with an empty array.
 */
#include "bitmap/cube_map.h"

cube_map::cube_map() : face(std::make_shared<bitm_image_array>()) {}

cube_map::cube_map(bitm_image_arrayPtr faces) : face(faces ? std::move(faces) : std::make_shared<bitm_image_array>()) {}
