/*
 * Builds the window by handing the base class a layout made from the caller's title and a fixed
 * opening status.
 */
#include "import/progress_window.h"

platform::WindowSpec Progress_Window::layout(const std::string& title) {
    return Status_Progress_Window::layout(title, 327, 60, kInitialStatus);
}

Progress_Window::Progress_Window(const std::string& title) : Status_Progress_Window(layout(title)) {}
