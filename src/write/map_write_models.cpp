// Model vertex and index data: every vertex piece of the model tags, then every
// index piece, in the order of the model class folder and of each tag's pieces.
// A part's vertex offset will count from the start of the vertex area and its
// index offsets from the start of the index area, which follows it.
#include "map/map.h"
#include "map/meta.h"
#include "map/v_folder.h"
#include "platform/cooperative_thread.h"
#include "write/rebuild_state.h"

namespace H1::rebuild {

namespace {

// Writes every piece of the folder's tags whose key ends in `kind`; returns the number written.
int32_t placePieces(State& state, const std::string& kind, const std::string& label) {
    Map& map = state.map;
    const auto& items = map.meta_class_folders->child[static_cast<std::size_t>(state.class_folder)]->item;
    int32_t count = 0;
    PieceWriter writer(state);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int32_t index = items[i];
        if (index < 0 || static_cast<std::size_t>(index) >= map.tags.size()) {
            state.fail();
            return count;
        }
        state.tick(label, static_cast<int64_t>(i), 5, static_cast<int64_t>(items.size()));
        for (const auto& piece : map.tags[static_cast<std::size_t>(index)]->raw_data) {
            if (lastField(piece->str_info) == kind) {
                if (!writer.place(*piece)) return count;
                ++count;
            }
            platform::yield();
        }
        if (!state.healthy()) return count;
        platform::yield();
    }
    writer.flush();
    return count;
}

}  // namespace

void placeModelData(State& state) {
    state.pct_base = 25;
    state.class_folder = findClassFolder(state.map, "mod2");
    state.vert_pieces = 0;
    state.vert_start = state.position();
    state.ind_pieces = 0;
    // A map without models gets an empty model data region.
    if (state.class_folder >= 0) {
        state.vert_pieces = placePieces(state, "vert", "Writing model vertex data");
        state.vert_size = state.position() - state.vert_start;
        state.pct_base = 30;
        state.ind_pieces = placePieces(state, "ind", "Writing model index data");
        state.model_size = state.position() - state.vert_start;
    }
    state.model_size = state.position() - state.vert_start;
}

}  // namespace H1::rebuild
