/*
 * Holds the process-wide Ui object through which dialogs and windows are requested. ui() and
 * currentUi() read the same static pointer that setUi() replaces, and a headless object fills it
 * on first use.
 */
#include "platform/ui.h"

#include <utility>

#include "platform/stored_window.h"

namespace platform {

namespace {

// The ui in use until another is installed: shows nothing, cancels every dialog.
class HeadlessUi : public Ui {
public:
    DialogButton messageDialog(const MessageDialogSpec&) override { return DialogButton::Cancel; }
    void messageBox(const std::string&) override {}
    FolderItemPtr openFileDialog(const OpenDialogSpec&) override { return nullptr; }
    FolderItemPtr saveFileDialog(const SaveDialogSpec&) override { return nullptr; }
    WindowPtr openWindow(const WindowSpec& spec) override { return std::make_shared<StoredWindow>(spec); }
};

std::shared_ptr<Ui>& installed() {
    static std::shared_ptr<Ui> current = std::make_shared<HeadlessUi>();
    return current;
}

}  // namespace

Ui& ui() { return *installed(); }

// Null brings back a headless Ui. A reference taken earlier from ui() stays valid after the swap
// only while someone still holds the old object, for instance through currentUi().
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
