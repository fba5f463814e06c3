#pragma once
// The progress window of a map rebuild.
#include "platform/ui.h"
#include "write/status_progress_window.h"

class Map_Rebuild_Window : public Status_Progress_Window {
public:
    // Builds the window from its layout and shows it.
    Map_Rebuild_Window();

    // The layout, for the ui implementations and tests.
    static platform::WindowSpec layout();

    static constexpr const char* kTitle = "Map Rebuilding";
};
