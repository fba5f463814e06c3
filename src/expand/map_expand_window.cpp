#include "expand/map_expand_window.h"

#include <string>

#include "platform/text.h"

namespace {

platform::ControlSpec control(platform::ControlKind kind, const char* name, int left, int top, int width, int height,
                              const char* text = "") {
    platform::ControlSpec c;
    c.kind = kind;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.text = text;
    return c;
}

}  // namespace

platform::WindowSpec Map_Expand_Window::layout() {
    using platform::ControlKind;
    platform::WindowSpec spec;
    spec.title = kTitle;
    spec.width = 332;
    spec.height = 100;
    spec.kind = platform::WindowKind::MovableModal;
    spec.closeBox = false;
    spec.maximizeBox = false;
    spec.minimizeBox = true;
    spec.resizable = false;
    spec.controls.push_back(control(ControlKind::Canvas, "Canvas1", 20, 14, 66, 66));
    platform::ControlSpec standBy = control(ControlKind::StaticText, "StaticText1", 98, 14, 65, 20, "Stand By");
    standBy.bold = true;
    spec.controls.push_back(standBy);
    spec.controls.push_back(
        control(ControlKind::StaticText, "StaticText2", 98, 37, 214, 20, "Loading map into memory:"));
    platform::ControlSpec bar = control(ControlKind::ProgressBar, "ProgressBar1", 98, 69, 214, 11);
    bar.maximum = 100;
    bar.value = 0;
    spec.controls.push_back(bar);
    return spec;
}

Map_Expand_Window::Map_Expand_Window() : window_(platform::ui().openWindow(layout())) {}

void Map_Expand_Window::tick(int32_t percent) {
    if (!window_) return;
    window_->setValue("ProgressBar1", percent);
    window_->setText("StaticText2", "Loading map into memory: " + platform::text::str(percent) + "%");
}

void Map_Expand_Window::close() {
    if (window_) window_->close();
}
