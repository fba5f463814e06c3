#pragma once
// The menu bar: File (Quit) and Edit (Undo, Cut, Copy, Paste, Delete, Select
// All). One instance, created and built on first use; it is the menu bar of the
// application object and of the main window.
#include <QMenuBar>

class QAction;
class QMenu;

class MenuBar1 : public QMenuBar {
    Q_OBJECT
public:
    // The one menu bar, created (File menu first, then Edit) on the first call.
    static MenuBar1* instance();
    // The instance if it has been created, else null.
    static MenuBar1* existing();

    // A menu or item by its name ("FileMenu", "FileQuit", "EditUndo", ...); null when there is none.
    QMenu* menu(const QString& name) const;
    QAction* item(const QString& name) const;

private:
    MenuBar1();
    void buildFileMenu();
    void buildEditMenu();
    // Enables each Edit item that the focused control can carry out.
    void updateEditItems();
    void enableEditItems();
};
