/*
 * Runs one map rebuild: init stores the inputs, and Event_Run writes the map, closes the progress
 * window and then reports the outcome.
 */
#include "write/map_writer.h"

#include "map/file_manip.h"
#include "platform/ui.h"
#include "write/map_rebuild_window.h"

namespace H1 {

void map_writer::init(const std::shared_ptr<Map>& map_, const platform::FolderItemPtr& f_, bool garbage_collect_) {
    map = map_;
    f = f_;
    garbage_collect = garbage_collect_;
}

void map_writer::Event_Run() {
    auto window = std::make_shared<Map_Rebuild_Window>();
    // A null map or file skips the write and counts as a failure.
    const bool ok = map && f && map->write(f, window);
    window->close();
    succeeded = ok;
    if (ok) {
        platform::ui().messageBox(kSuccessMessage);
    } else {
        FileManip::errorbox(kFailureMessage);
    }
}

}  // namespace H1
