#pragma once
// The progress window of a map rebuild: a bold "Stand By", a status line and
// a progress bar, driven through tick(label, percent).
#include <cstdint>
#include <string>

#include "platform/ui.h"

class Map_Rebuild_Window {
public:
    // Builds the window from its layout and shows it.
    Map_Rebuild_Window();
    ~Map_Rebuild_Window();
    Map_Rebuild_Window(const Map_Rebuild_Window&) = delete;
    Map_Rebuild_Window& operator=(const Map_Rebuild_Window&) = delete;

    // Bar := percent, then the status line := label + ": " + percent + "%".
    // Neither redraws nor yields.
    void tick(const std::string& label, int32_t percent);
    void close();

    // The layout, for the ui implementations and tests.
    static platform::WindowSpec layout();

    static constexpr const char* kTitle = "Map Rebuilding";

private:
    platform::WindowPtr window_;
};
