#include "write/map_rebuild_window.h"

#include "platform/text.h"

platform::WindowSpec Map_Rebuild_Window::layout() {
    platform::WindowSpec spec;
    spec.title = kTitle;
    spec.width = 338;
    spec.height = 100;
    spec.kind = platform::WindowKind::MovableModal;
    spec.closeBox = false;
    spec.minimizeBox = true;
    spec.maximizeBox = false;
    spec.resizable = false;

    platform::ControlSpec standBy;
    standBy.kind = platform::ControlKind::StaticText;
    standBy.name = "StaticText1";
    standBy.left = 20;
    standBy.top = 14;
    standBy.width = 71;
    standBy.height = 20;
    standBy.text = "Stand By";
    standBy.bold = true;
    spec.controls.push_back(standBy);

    platform::ControlSpec status;
    status.kind = platform::ControlKind::StaticText;
    status.name = "StaticText2";
    status.left = 20;
    status.top = 37;
    status.width = 298;
    status.height = 20;
    status.text = "Rebuilding map:";
    spec.controls.push_back(status);

    platform::ControlSpec bar;
    bar.kind = platform::ControlKind::ProgressBar;
    bar.name = "ProgressBar1";
    bar.left = 20;
    bar.top = 69;
    bar.width = 298;
    bar.height = 11;
    bar.maximum = 100;
    bar.value = 0;
    spec.controls.push_back(bar);
    return spec;
}

Map_Rebuild_Window::Map_Rebuild_Window() : window_(platform::ui().openWindow(layout())) {}

Map_Rebuild_Window::~Map_Rebuild_Window() = default;

void Map_Rebuild_Window::tick(const std::string& label, int32_t percent) {
    if (!window_) return;
    window_->setValue("ProgressBar1", percent);
    window_->setText("StaticText2", label + ": " + platform::text::str(percent) + "%");
}

void Map_Rebuild_Window::close() {
    if (window_) window_->close();
}
