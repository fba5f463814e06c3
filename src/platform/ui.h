#pragma once
// The user-interface calls the engine and the app make. Two implementations:
// Qt (platform/qt) and a scripted one for tests (scripted_ui.h).
//
// Every call may come from a cooperative worker thread. An implementation never
// runs a nested event loop for a worker: it opens the dialog and polls with
// yield_now() until the dialog is dismissed.
#include <memory>
#include <string>
#include <vector>

#include "platform/folder_item.h"

namespace platform {

enum class DialogIcon { Note, Caution, Stop };
enum class DialogButton { Action, Alternate, Cancel };

struct MessageDialogSpec {
    DialogIcon icon = DialogIcon::Caution;
    std::string message;
    std::string explanation;
    std::string actionCaption = "OK";
    std::string alternateCaption;  // empty: no alternate button
    std::string cancelCaption;     // empty: no cancel button
};

// Where a file dialog starts when no folder is given: in the folder of the last
// file chosen in an open dialog, or before any, in the user's home folder.
struct OpenDialogSpec {
    std::string filter;  // a file type's string form (its name); empty: all files
    std::string title;
    std::string prompt;
    std::string actionCaption;
    FolderItemPtr folder = nullptr;  // the folder it starts in; null (or not a folder): as above
};

struct SaveDialogSpec {
    std::string filter;  // a file type's string form (its name)
    std::string proposedName;
    std::string title;
    FolderItemPtr folder = nullptr;  // the folder it starts in; null (or not a folder): as above
};

enum class ControlKind { StaticText, ProgressBar, Canvas, PushButton };

struct ControlSpec {
    ControlKind kind = ControlKind::StaticText;
    std::string name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::string text;  // static text or button caption
    bool bold = false;
    int maximum = 100;  // progress bar
    int value = 0;      // progress bar
};

// A control at a fixed place, the way window layouts are written down.
ControlSpec makeControl(ControlKind kind, std::string name, int left, int top, int width, int height,
                        std::string text = "");

enum class WindowKind { Document, MovableModal, Modal, Floating, PlainBox };

struct WindowSpec {
    std::string title;
    int width = 0;
    int height = 0;
    WindowKind kind = WindowKind::Document;
    bool closeBox = false;
    bool minimizeBox = true;
    bool maximizeBox = false;
    bool resizable = false;
    std::vector<ControlSpec> controls;
};

// A window built from a WindowSpec; shown when created.
class Window {
public:
    virtual ~Window() = default;
    virtual void setText(const std::string& control, const std::string& text) = 0;
    virtual void setValue(const std::string& control, int value) = 0;
    virtual std::string text(const std::string& control) const = 0;
    virtual int value(const std::string& control) const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};
using WindowPtr = std::shared_ptr<Window>;

class Ui {
public:
    virtual ~Ui() = default;
    // A modal message dialog; returns the button pressed.
    virtual DialogButton messageDialog(const MessageDialogSpec& spec) = 0;
    // A plain message box with one OK button.
    virtual void messageBox(const std::string& text) = 0;
    // Null when cancelled. A save dialog asks before it gives an existing file.
    virtual FolderItemPtr openFileDialog(const OpenDialogSpec& spec) = 0;
    virtual FolderItemPtr saveFileDialog(const SaveDialogSpec& spec) = 0;
    virtual WindowPtr openWindow(const WindowSpec& spec) = 0;
};

// The implementation in use. Until one is installed, a headless one that
// answers every dialog with Cancel (or no file) and discards windows.
Ui& ui();
void setUi(std::shared_ptr<Ui> implementation);
std::shared_ptr<Ui> currentUi();

}  // namespace platform
