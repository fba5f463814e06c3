#pragma once
// A window nobody sees: it keeps its controls' texts and values so they can be
// read back. The headless ui shows these; the scripted ui records on top of them.
#include <map>
#include <string>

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
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> values_;
    bool open_ = true;
};

}  // namespace platform
