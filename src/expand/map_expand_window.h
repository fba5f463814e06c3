#pragma once
// The small progress window shown while a whole map is expanded.
#include <cstdint>

#include "platform/ui.h"

class Map_Expand_Window {
public:
    // Builds the window from its fixed layout; it is shown at once.
    Map_Expand_Window();

    // ProgressBar1 := percent; StaticText2 := "Loading map into memory: " + percent + "%".
    void tick(int32_t percent);
    void close();

    // The window's fixed layout.
    static platform::WindowSpec layout();

    static constexpr const char* kTitle = "Map Expanding";

private:
    platform::WindowPtr window_;
};
