/*
 * Lays out a small progress window and drives it. A derived class hands the result of layout to
 * the protected constructor, which opens the window; tick then reaches the bar and the status line
 * by the control names given in layout, so the names must agree in both places.
 */
#include "write/status_progress_window.h"

#include "platform/text.h"

platform::WindowSpec Status_Progress_Window::layout(const std::string& title, int width, int standByWidth,
                                                    const std::string& initialStatus) {
    using platform::ControlKind;
    platform::WindowSpec spec;
    spec.title = title;
    spec.width = width;
    spec.height = 100;
    spec.kind = platform::WindowKind::MovableModal;
    spec.closeBox = false;
    spec.minimizeBox = true;
    spec.maximizeBox = false;
    spec.resizable = false;

    const int lineWidth = width - 40;
    platform::ControlSpec standBy =
        platform::makeControl(ControlKind::StaticText, "StaticText1", 20, 14, standByWidth, 20, kStandBy);
    standBy.bold = true;
    platform::ControlSpec bar = platform::makeControl(ControlKind::ProgressBar, "ProgressBar1", 20, 69, lineWidth, 11);
    bar.maximum = 100;
    bar.value = 0;
    spec.controls = {standBy,
                     platform::makeControl(ControlKind::StaticText, "StaticText2", 20, 37, lineWidth, 20, initialStatus),
                     bar};
    return spec;
}

Status_Progress_Window::Status_Progress_Window(const platform::WindowSpec& spec)
    : window_(platform::ui().openWindow(spec)) {}

void Status_Progress_Window::tick(const std::string& label, int32_t percent) {
    // Without a window a tick does nothing, so callers need no check.
    if (!window_) return;
    // Static, so that the names are not built again on each tick.
    static const std::string bar = "ProgressBar1";
    static const std::string status = "StaticText2";
    // The line is built where the last one was: a window ticks once per tag.
    line_.assign(label).append(": ").append(platform::text::str(percent)).push_back('%');
    window_->setValue(bar, percent);
    window_->setText(status, line_);
}

void Status_Progress_Window::close() {
    if (window_) window_->close();
}

bool Status_Progress_Window::isOpen() const { return window_ && window_->isOpen(); }
