// Internalized bitmap and sound data: the raw-data pieces of the bitmap tags,
// then those of the sound tags, back to back right after the BSP slots. Each
// piece's offset becomes its position in the output, where the tag's meta will
// be re-pointed when it is written.
#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/cooperative_thread.h"
#include "write/rebuild_state.h"

namespace H1::rebuild {

namespace {

struct RawClass {
    const char* prefix;
    int32_t base;
    const char* label;
};

constexpr RawClass kClasses[] = {
    {"bitm", 15, "Writing internalized bitmap data"},
    {"snd!", 20, "Writing internalized sound data"},
};

}  // namespace

void placeRawData(State& state) {
    Map& map = state.map;
    for (const RawClass& rawClass : kClasses) {
        state.pct_base = rawClass.base;
        state.class_folder = findClassFolder(map, rawClass.prefix);
        if (state.class_folder < 0) continue;
        const auto& items = map.meta_class_folders->child[static_cast<std::size_t>(state.class_folder)]->item;
        const int64_t n = static_cast<int64_t>(items.size());
        PieceWriter writer(state);
        for (int64_t j = 0; j < n; ++j) {
            const int32_t index = items[static_cast<std::size_t>(j)];
            if (index < 0 || static_cast<std::size_t>(index) >= map.tags.size()) {
                state.fail();
                return;
            }
            const Meta& tag = *map.tags[static_cast<std::size_t>(index)];
            if (!tag.raw_data.empty()) state.tick(rawClass.label, j, 5, n);
            for (const auto& piece : tag.raw_data) {
                if (!writer.place(*piece)) return;
                platform::yield();
            }
            if (!state.healthy()) return;
            platform::yield();
        }
        writer.flush();
        if (!state.healthy()) return;
    }
}

}  // namespace H1::rebuild
