#include "platform/stored_window.h"

namespace platform {

StoredWindow::StoredWindow(const WindowSpec& spec) {
    for (const ControlSpec& c : spec.controls) {
        texts_[c.name] = c.text;
        values_[c.name] = c.value;
    }
}

void StoredWindow::setText(const std::string& control, const std::string& text) {
    if (open_) texts_[control] = text;
}

void StoredWindow::setValue(const std::string& control, int value) {
    if (open_) values_[control] = value;
}

std::string StoredWindow::text(const std::string& control) const {
    auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
}

int StoredWindow::value(const std::string& control) const {
    auto it = values_.find(control);
    return it == values_.end() ? 0 : it->second;
}

}  // namespace platform
