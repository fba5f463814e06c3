#pragma once
// The progress window pattern shared by the rebuild window and the generic
// progress window: a small movable modal window with a bold "Stand By", a
// status line and a progress bar, driven through tick(label, percent).
#include <cstdint>
#include <string>

#include "platform/ui.h"

class Status_Progress_Window {
public:
    Status_Progress_Window(const Status_Progress_Window&) = delete;
    Status_Progress_Window& operator=(const Status_Progress_Window&) = delete;

    // Bar := percent, then the status line := label + ": " + percent + "%".
    // Neither redraws nor yields.
    void tick(const std::string& label, int32_t percent);
    void close();
    bool isOpen() const;

    const platform::WindowPtr& window() const { return window_; }

    static constexpr const char* kStandBy = "Stand By";

protected:
    // The pattern's layout: `width` x 100, "Stand By" `standByWidth` wide, the
    // status line and the bar as wide as the window less 20 on each side.
    static platform::WindowSpec layout(const std::string& title, int width, int standByWidth,
                                       const std::string& initialStatus);
    // Builds the window from the layout and shows it.
    explicit Status_Progress_Window(const platform::WindowSpec& spec);
    ~Status_Progress_Window() = default;

private:
    platform::WindowPtr window_;
    std::string line_;  // the status line of the last tick
};
