/*
 * Shows a small modal progress window whose layout is built as plain data, opened once on
 * construction, and then updated through control names, so the names in the layout and in the
 * updates must agree.
 */
#include "expand/map_expand_window.h"

#include <string>

#include "platform/text.h"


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
    spec.controls.push_back(platform::makeControl(ControlKind::Canvas, "Canvas1", 20, 14, 66, 66));
    platform::ControlSpec standBy = platform::makeControl(ControlKind::StaticText, "StaticText1", 98, 14, 65, 20, "Stand By");
    standBy.bold = true;
    spec.controls.push_back(standBy);
    spec.controls.push_back(
        platform::makeControl(ControlKind::StaticText, "StaticText2", 98, 37, 214, 20, "Loading map into memory:"));
    // With a maximum of 100, tick() can store its percentage as the bar's value without scaling.
    platform::ControlSpec bar = platform::makeControl(ControlKind::ProgressBar, "ProgressBar1", 98, 69, 214, 11);
    bar.maximum = 100;
    bar.value = 0;
    spec.controls.push_back(bar);
    return spec;
}

Map_Expand_Window::Map_Expand_Window() : window_(platform::ui().openWindow(layout())) {}

void Map_Expand_Window::tick(int32_t percent) {
    // With no window there is nothing to update, so the call does nothing and the caller's work
    // goes on undisplayed.
    if (!window_) return;
    window_->setValue("ProgressBar1", percent);
    window_->setText("StaticText2", "Loading map into memory: " + platform::text::str(percent) + "%");
}

void Map_Expand_Window::close() {
    if (window_) window_->close();
}
