/*
 * Manages the life of one raw-data piece and builds the text keys that identify pieces by kind and
 * index. The keys are plain strings, so their spelling must stay the same wherever they are
 * compared.
 */
#include "map/meta_raw.h"

#include "map/buffer_copy.h"
#include "platform/text.h"

namespace H1 {

Meta_Raw::Meta_Raw() { Constructor(); }

Meta_Raw::~Meta_Raw() {
    // A piece made through the bare constructor has no block until copy() assigns one.
    if (bin) bin->setSize(0);
}

void Meta_Raw::Constructor() { bin = platform::MemoryBlock::create(0); }

std::shared_ptr<Meta_Raw> Meta_Raw::copy() const {
    auto result = std::make_shared<Meta_Raw>(Bare{});
    result->bin = copyBuffer(bin);
    result->size = size;
    result->str_info = str_info;
    result->offset = offset;
    return result;
}

std::string Meta_Raw::bitmapKey(int32_t image) { return "bitm:image_info:" + platform::text::str(image); }

std::string Meta_Raw::soundKey(int32_t pitch, int32_t permutation) {
    return "snd!:pitch:" + platform::text::str(pitch) + ":permutation:" + platform::text::str(permutation);
}

// Geometry 1, part 0 gives "mod2:geometry:1:part:0:vert"; the index key differs only in its last
// word.
std::string Meta_Raw::modelVertKey(int32_t geometry, int32_t part) {
    return "mod2:geometry:" + platform::text::str(geometry) + ":part:" + platform::text::str(part) + ":vert";
}

std::string Meta_Raw::modelIndKey(int32_t geometry, int32_t part) {
    return "mod2:geometry:" + platform::text::str(geometry) + ":part:" + platform::text::str(part) + ":ind";
}

}  // namespace H1
