#pragma once
// The generic progress window: a small movable modal window with a bold
// "Stand By" label, a status line and a progress bar, opened by long engine
// operations (tag import, reordering, renaming) under a title of their choice.
#include <cstdint>
#include <string>

#include "platform/ui.h"

class Progress_Window {
public:
    // Builds the window from its layout, shows it, then gives it `title`.
    explicit Progress_Window(const std::string& title);
    ~Progress_Window();
    Progress_Window(const Progress_Window&) = delete;
    Progress_Window& operator=(const Progress_Window&) = delete;

    // Bar := percent; status line := label + ": " + percent + "%". Neither
    // redraws nor yields.
    void tick(const std::string& label, int32_t percent);
    // The window is shown when created; show() is there for callers that show
    // it explicitly after the first tick.
    void show();
    void close();
    bool isOpen() const;

    // The layout the window is built from (title replaced by `title`).
    static platform::WindowSpec layout(const std::string& title);

    static constexpr const char* kLayoutTitle = "Title";
    static constexpr const char* kStandBy = "Stand By";
    static constexpr const char* kInitialStatus = "Action in progress:";

    const platform::WindowPtr& window() const { return window_; }

private:
    platform::WindowPtr window_;
};
