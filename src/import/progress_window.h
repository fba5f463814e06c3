#pragma once
// The generic progress window, opened by long engine operations (tag import,
// reordering, renaming) under a title of their choice.
#include <string>

#include "platform/ui.h"
#include "write/status_progress_window.h"

class Progress_Window : public Status_Progress_Window {
public:
    // Builds the window from its layout under `title` and shows it.
    explicit Progress_Window(const std::string& title);

    // The window is shown when created; show() is there for callers that show
    // it explicitly after the first tick.
    void show() {}

    // The layout the window is built from (title replaced by `title`).
    static platform::WindowSpec layout(const std::string& title);

    static constexpr const char* kLayoutTitle = "Title";
    static constexpr const char* kInitialStatus = "Action in progress:";
};
