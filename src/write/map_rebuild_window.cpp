/*
 * The static layout() feeds the base constructor before the object exists.
 */
#include "write/map_rebuild_window.h"

platform::WindowSpec Map_Rebuild_Window::layout() {
    return Status_Progress_Window::layout(kTitle, 338, 71, "Rebuilding map:");
}

Map_Rebuild_Window::Map_Rebuild_Window() : Status_Progress_Window(layout()) {}
