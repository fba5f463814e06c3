#pragma once
// The Qt 6 Widgets implementation of the ui interface.
//
// Dialogs asked for by a cooperative worker are opened application-modal and
// awaited by polling with yield_now(), so the worker never runs a nested event
// loop; the Qt event loop (through QtSchedulerDriver) keeps running meanwhile.
// On the main thread a dialog runs with exec().
#include <QString>
#include <string>

#include "platform/ui.h"

class QWidget;

namespace platform {

// Bytes to a Qt string: UTF-8 when they are valid UTF-8, Latin-1 otherwise.
QString toQString(const std::string& bytes);

// The file-dialog name filter of the file type registered under `filter`:
// "Halo Map File" with extensions ".map" gives "Halo Map File (*.map)".
// Empty when no such type is registered.
QString nameFilterFor(const std::string& filter);

class QtUi : public Ui {
public:
    DialogButton messageDialog(const MessageDialogSpec& spec) override;
    void messageBox(const std::string& text) override;
    FolderItemPtr openFileDialog(const OpenDialogSpec& spec) override;
    FolderItemPtr saveFileDialog(const SaveDialogSpec& spec) override;
    WindowPtr openWindow(const WindowSpec& spec) override;

    // The top-level widget of a window this ui opened; null once it is closed
    // (or for a window of another ui).
    static QWidget* widgetOf(const WindowPtr& window);
};

}  // namespace platform
