#include "platform/ui.h"

#include <map>
#include <utility>

namespace platform {

namespace {

// A window nobody sees: it keeps its texts and values so they can be read back.
class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(const WindowSpec& spec) {
        for (const ControlSpec& c : spec.controls) {
            texts_[c.name] = c.text;
            values_[c.name] = c.value;
        }
    }
    void setText(const std::string& control, const std::string& text) override {
        if (open_) texts_[control] = text;
    }
    void setValue(const std::string& control, int value) override {
        if (open_) values_[control] = value;
    }
    std::string text(const std::string& control) const override {
        auto it = texts_.find(control);
        return it == texts_.end() ? std::string() : it->second;
    }
    int value(const std::string& control) const override {
        auto it = values_.find(control);
        return it == values_.end() ? 0 : it->second;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> values_;
    bool open_ = true;
};

// The ui in use until another is installed: shows nothing, cancels every dialog.
class HeadlessUi : public Ui {
public:
    DialogButton messageDialog(const MessageDialogSpec&) override { return DialogButton::Cancel; }
    void messageBox(const std::string&) override {}
    FolderItemPtr openFileDialog(const OpenDialogSpec&) override { return nullptr; }
    FolderItemPtr saveFileDialog(const SaveDialogSpec&) override { return nullptr; }
    WindowPtr openWindow(const WindowSpec& spec) override { return std::make_shared<HeadlessWindow>(spec); }
};

std::shared_ptr<Ui>& installed() {
    static std::shared_ptr<Ui> current = std::make_shared<HeadlessUi>();
    return current;
}

}  // namespace

Ui& ui() { return *installed(); }

void setUi(std::shared_ptr<Ui> implementation) {
    installed() = implementation ? std::move(implementation) : std::make_shared<HeadlessUi>();
}

std::shared_ptr<Ui> currentUi() { return installed(); }

ControlSpec makeControl(ControlKind kind, std::string name, int left, int top, int width, int height,
                        std::string text) {
    ControlSpec c;
    c.kind = kind;
    c.name = std::move(name);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.text = std::move(text);
    return c;
}

}  // namespace platform
