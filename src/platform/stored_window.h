#pragma once
// A window nobody sees: it keeps its controls' texts and values so they can be
// read back. The headless ui shows these; the scripted ui records on top of them.
#include <string>
#include <vector>

#include "platform/ui.h"

namespace platform {

class StoredWindow : public Window {
public:
    explicit StoredWindow(const WindowSpec& spec);

    // Changes are kept while the window is open.
    void setText(const std::string& control, const std::string& text) override;
    void setValue(const std::string& control, int value) override;
    std::string text(const std::string& control) const override;
    int value(const std::string& control) const override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    struct Control {
        std::string name;
        std::string text;
        int value = 0;
    };
    // The control named `name`, added (empty, 0) when there is none.
    Control& control(const std::string& name);
    const Control* find(const std::string& name) const;

    // A window has a handful of controls: a list looked through costs less
    // than a table of them.
    std::vector<Control> controls_;
    bool open_ = true;
};

}  // namespace platform
