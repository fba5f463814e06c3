/*
 * Controls live in a list searched by name. Writing to an unknown name adds a control, while
 * reading one gives an empty text or 0 and adds nothing.
 */
#include "platform/stored_window.h"

namespace platform {

StoredWindow::StoredWindow(const WindowSpec& spec) {
    controls_.reserve(spec.controls.size());
    for (const ControlSpec& c : spec.controls) {
        // Going through control() folds repeated names into one entry, where the later spec's text
        // and value win.
        Control& stored = control(c.name);
        stored.text = c.text;
        stored.value = c.value;
    }
}

// Adding a control may move the list, so the reference holds only until the next addition.
StoredWindow::Control& StoredWindow::control(const std::string& name) {
    for (Control& c : controls_)
        if (c.name == name) return c;
    controls_.push_back(Control{name, {}, 0});
    return controls_.back();
}

const StoredWindow::Control* StoredWindow::find(const std::string& name) const {
    for (const Control& c : controls_)
        if (c.name == name) return &c;
    return nullptr;
}

void StoredWindow::setText(const std::string& control, const std::string& text) {
    // The parameter hides the method of the same name, hence `this->`.
    if (open_) this->control(control).text = text;
}

void StoredWindow::setValue(const std::string& control, int value) {
    if (open_) this->control(control).value = value;
}

std::string StoredWindow::text(const std::string& control) const {
    const Control* c = find(control);
    return c ? c->text : std::string();
}

int StoredWindow::value(const std::string& control) const {
    const Control* c = find(control);
    return c ? c->value : 0;
}

}  // namespace platform
