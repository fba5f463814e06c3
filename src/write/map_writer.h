#pragma once
// The map writer thread: writes an expanded map into a file behind the
// rebuild progress window, then tells the user whether the map was rebuilt.
#include <memory>

#include "map/map.h"
#include "platform/cooperative_thread.h"
#include "platform/folder_item.h"

namespace H1 {

class map_writer : public platform::CooperativeThread {
public:
    // Properties, in declaration order.
    std::shared_ptr<Map> map;
    platform::FolderItemPtr f;
    bool garbage_collect = false;

    // True once the body has run and the rebuild succeeded (valid when finished()).
    bool succeeded = false;

    // The thread body: window, write, close, closing message.
    void Event_Run();
    // Keeps the map the caller's variable holds (not the variable), the output file and the flag.
    void init(const std::shared_ptr<Map>& map, const platform::FolderItemPtr& f, bool garbage_collect);

    static constexpr const char* kSuccessMessage = "Map Rebuilt Successfully";
    static constexpr const char* kFailureMessage = "ERROR: map write failed";

protected:
    void body() override { Event_Run(); }
};

}  // namespace H1
