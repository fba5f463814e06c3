#include "import/progress_window.h"

#include <string>

Progress_Window::Progress_Window(const std::string& title) : window_(platform::ui().openWindow(layout(title))) {}

Progress_Window::~Progress_Window() = default;

platform::WindowSpec Progress_Window::layout(const std::string& title) {
    using platform::ControlKind;
    using platform::ControlSpec;
    platform::WindowSpec spec;
    spec.title = title;
    spec.width = 327;
    spec.height = 100;
    spec.kind = platform::WindowKind::MovableModal;
    spec.closeBox = false;
    spec.minimizeBox = true;
    spec.maximizeBox = false;
    spec.resizable = false;

    ControlSpec standBy;
    standBy.kind = ControlKind::StaticText;
    standBy.name = "StaticText1";
    standBy.left = 20;
    standBy.top = 14;
    standBy.width = 60;
    standBy.height = 20;
    standBy.text = kStandBy;
    standBy.bold = true;

    ControlSpec status;
    status.kind = ControlKind::StaticText;
    status.name = "StaticText2";
    status.left = 20;
    status.top = 37;
    status.width = 287;
    status.height = 20;
    status.text = kInitialStatus;

    ControlSpec bar;
    bar.kind = ControlKind::ProgressBar;
    bar.name = "ProgressBar1";
    bar.left = 20;
    bar.top = 69;
    bar.width = 287;
    bar.height = 11;
    bar.maximum = 100;
    bar.value = 0;

    spec.controls = {standBy, status, bar};
    return spec;
}

void Progress_Window::tick(const std::string& label, int32_t percent) {
    if (!window_) return;
    window_->setValue("ProgressBar1", percent);
    window_->setText("StaticText2", label + ": " + std::to_string(percent) + "%");
}

void Progress_Window::show() {}

void Progress_Window::close() {
    if (window_) window_->close();
}

bool Progress_Window::isOpen() const { return window_ && window_->isOpen(); }
