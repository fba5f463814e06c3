#pragma once
// The main window: the FROM and TO map files, the safety mode, and SWAP, which
// hands them to a new swap worker.
#include <QMainWindow>
#include <cstdint>

#include <memory>

#include "app/velquor.h"
#include "platform/folder_item.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class Window1 : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, created (laid out, its controls made, shown) on the first call.
    static Window1* instance();
    // The window if it exists, else null.
    static Window1* existing();
    ~Window1() override;

    // Properties.
    platform::FolderItemPtr from_f;  // the FROM map file last chosen
    platform::FolderItemPtr to_f;    // the TO map file last chosen

    // Controls, in creation order.
    QPushButton* from_push = nullptr;
    QLineEdit* from_edit = nullptr;
    QLineEdit* to_edit = nullptr;
    QPushButton* to_push = nullptr;
    QPushButton* swap_push = nullptr;
    QComboBox* safety_popup = nullptr;
    QLabel* StaticText1 = nullptr;

    static constexpr int kContentWidth = 400;
    static constexpr int kContentHeight = 124;
    static constexpr const char* kTitle = "VELQUOR";

    // Choose the FROM / TO map file; a cancelled dialog or a missing file changes
    // nothing. The dialog starts where the ui's open dialogs last chose a file.
    void from_push_Action();
    void to_push_Action();
    // Starts a swap with the popup's row as the safety mode.
    void swap_push_Action();

    // The items of the window's menu bar, by name.
    QMenu* EditMenu() const;
    QAction* EditSelectAll() const;
    QAction* EditClear() const;
    QAction* EditPaste() const;
    QAction* EditCopy() const;
    QAction* EditCut() const;
    QAction* EditUndo() const;
    QMenu* FileMenu() const;
    QAction* FileQuit() const;

    // The save dialog (in the TO file's folder, proposing its name), then a new
    // swap worker with the FROM and TO files, the chosen output (empty when
    // cancelled) and `mode`, started. Returns at once.
    void velquorize(int32_t mode);

signals:
    // Each swap this window starts, as it starts (the window keeps no reference).
    void swapStarted(const std::shared_ptr<velquor>& worker);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Window1();
    void layOut();
    void createControls();
    void choose(platform::FolderItemPtr& file, QLineEdit* edit);
    QMenu* menuNamed(const char* name) const;
    QAction* itemNamed(const char* name) const;
};
