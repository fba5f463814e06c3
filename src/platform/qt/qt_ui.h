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

// File dialogs start where the user's files are (see OpenDialogSpec): a QtUi
// remembers the folder of the last file chosen in its open dialogs, for as long
// as it lives. Nothing is kept between runs: Qt's own file dialog would keep its
// history and last folder in a settings file of the user's, so a QtUi turns
// Qt's settings files off for the process.
class QtUi : public Ui {
public:
    QtUi();

    DialogButton messageDialog(const MessageDialogSpec& spec) override;
    void messageBox(const std::string& text) override;
    FolderItemPtr openFileDialog(const OpenDialogSpec& spec) override;
    FolderItemPtr saveFileDialog(const SaveDialogSpec& spec) override;
    WindowPtr openWindow(const WindowSpec& spec) override;

    // The top-level widget of a window this ui opened; null once it is closed
    // (or for a window of another ui).
    static QWidget* widgetOf(const WindowPtr& window);

    // Message dialogs are at least as wide as their longest line of text, up to
    // this many average characters; longer lines wrap.
    static constexpr int kReadingWidthInCharacters = 80;

private:
    // `folder` when it is a folder, else the folder of the last file chosen in
    // an open dialog, else the user's home folder.
    QString startFolder(const FolderItemPtr& folder) const;

    FolderItemPtr lastOpenFolder_;  // of the last file chosen in an open dialog
};

}  // namespace platform
