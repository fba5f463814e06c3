// Expanding a whole map on the expander thread.
#include "expand/map_expander.h"
#include "map/file_manip.h"
#include "map/map.h"
#include "map/map_header.h"

namespace H1 {

bool Map::expandMap() {
    if (Header && Header->version == 609) {
        FileManip::errorbox("ERROR: Can not expand CE Map");
        // A refusal also sets the finished flag, so code waiting on it does not wait for an
        // expander that was never started.
        expansion_failed = true;
        expansion_finished = true;
        return false;
    }
    // Both flags are cleared before Run so an earlier expansion's result cannot be mistaken for
    // this one's.
    expansion_finished = false;
    expansion_failed = false;
    expander = std::make_shared<map_expander>(*this);
    expander->Run();
    return true;
}

}  // namespace H1
