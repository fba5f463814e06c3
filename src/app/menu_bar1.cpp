/*
 * Builds the File and Edit menus and routes Edit commands to whichever control has the keyboard
 * focus. One table, kEditItems, drives the Edit menu: the items are made from it, and later found
 * again by the object names it gives. Choosing an item calls onFocus with run set, which checks
 * the focused control and acts on it. Opening the menu makes the same call without run, so the
 * answer only sets which items are enabled. Closing the menu enables them all again.
 */
#include "app/menu_bar1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// A new command needs a case in both onTextEdit and onFocus. Without one, control drops out of the
// switch to return false, so the item is grey in the open menu and does nothing.
enum class EditCommand { Undo, Cut, Copy, Paste, Clear, SelectAll };

struct EditItem {
    // Null marks a separator; the row's other fields are then not read.
    const char* name;
    const char* caption;
    QKeyCombination shortcut;  // Qt::Key_unknown: none
    EditCommand command;
};

// Qt::CTRL is the Command key on a Mac and Ctrl elsewhere.
const EditItem kEditItems[] = {
    {"EditUndo", "&Undo", Qt::CTRL | Qt::Key_Z, EditCommand::Undo},
    {nullptr, "-", QKeyCombination(Qt::Key_unknown), EditCommand::Undo},
    {"EditCut", "Cu&t", Qt::CTRL | Qt::Key_X, EditCommand::Cut},
    {"EditCopy", "&Copy", Qt::CTRL | Qt::Key_C, EditCommand::Copy},
    {"EditPaste", "&Paste", Qt::CTRL | Qt::Key_V, EditCommand::Paste},
    {"EditClear", "&Delete", QKeyCombination(Qt::Key_unknown), EditCommand::Clear},
    {nullptr, "-", QKeyCombination(Qt::Key_unknown), EditCommand::Undo},
    {"EditSelectAll", "Select &All", Qt::CTRL | Qt::Key_A, EditCommand::SelectAll},
};

// A null widget fails both casts, and a combo box that is not editable has a null line edit, so
// both give null here.
QLineEdit* focusedLineEdit(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return nullptr;
}

// Whether the focused control can carry out `command` now; when `run`, it does.
template <typename TextEdit>
bool onTextEdit(TextEdit* edit, EditCommand command, bool run) {
    // QTextEdit and QPlainTextEdit have no common base with these editing calls, hence one
    // template for both.
    const bool writable = !edit->isReadOnly();
    const bool selection = edit->textCursor().hasSelection();
    switch (command) {
        case EditCommand::Undo:
            if (!writable || !edit->document()->isUndoAvailable()) return false;
            if (run) edit->undo();
            return true;
        case EditCommand::Cut:
            if (!writable || !selection) return false;
            if (run) edit->cut();
            return true;
        case EditCommand::Copy:
            if (!selection) return false;
            if (run) edit->copy();
            return true;
        case EditCommand::Paste:
            if (!writable || !edit->canPaste()) return false;
            if (run) edit->paste();
            return true;
        case EditCommand::Clear:
            if (!writable || !selection) return false;
            // textCursor() returns a copy, but removing text through it edits the document itself,
            // so no setTextCursor is needed.
            if (run) edit->textCursor().removeSelectedText();
            return true;
        case EditCommand::SelectAll:
            if (run) edit->selectAll();
            return true;
    }
    return false;
}

bool onFocus(EditCommand command, bool run) {
    QWidget* w = QApplication::focusWidget();
    if (QLineEdit* edit = focusedLineEdit(w)) {
        // For a read-only field with text selected, such as a path field of the main window, only
        // Copy and SelectAll return true.
        const bool writable = !edit->isReadOnly();
        const bool selection = edit->hasSelectedText();
        switch (command) {
            case EditCommand::Undo:
                if (!writable || !edit->isUndoAvailable()) return false;
                if (run) edit->undo();
                return true;
            case EditCommand::Cut:
                if (!writable || !selection) return false;
                if (run) edit->cut();
                return true;
            case EditCommand::Copy:
                // A field that hides its text, such as a password entry, refuses Copy even with a
                // selection.
                if (!selection || edit->echoMode() != QLineEdit::Normal) return false;
                if (run) edit->copy();
                return true;
            case EditCommand::Paste:
                // The clipboard is not asked, unlike canPaste() for the text edits, so Paste
                // counts as possible even when there is nothing to paste.
                if (!writable) return false;
                if (run) edit->paste();
                return true;
            case EditCommand::Clear:
                if (!writable || !selection) return false;
                // del() removes the selection; with none it would delete the character after the
                // cursor, which the check above prevents.
                if (run) edit->del();
                return true;
            case EditCommand::SelectAll:
                if (edit->text().isEmpty()) return false;
                if (run) edit->selectAll();
                return true;
        }
        return false;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) return onTextEdit(edit, command, run);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return onTextEdit(edit, command, run);
    return false;
}

// The QPointer turns null when the bar is destroyed, so existing() then gives null and instance()
// builds a new bar instead of returning a dangling pointer.
QPointer<MenuBar1>& theInstance() {
    static QPointer<MenuBar1> bar;
    return bar;
}

}  // namespace

MenuBar1* MenuBar1::instance() {
    QPointer<MenuBar1>& bar = theInstance();
    if (!bar) bar = new MenuBar1();
    return bar;
}

MenuBar1* MenuBar1::existing() { return theInstance(); }

MenuBar1::MenuBar1() : QMenuBar(nullptr) {
    setObjectName(QStringLiteral("MenuBar1"));
    buildFileMenu();
    buildEditMenu();
}

void MenuBar1::buildFileMenu() {
    QMenu* file = addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->menuAction()->setObjectName(QStringLiteral("FileMenu"));

    // The platform's quit item: it ends the event loop and asks nothing. (A
    // plain quit request would first try to close every window, and the
    // progress windows of a running swap refuse that.)
    auto* quit = new QAction(QStringLiteral("&Quit"), file);
    quit->setObjectName(QStringLiteral("FileQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // On a Mac this role moves the item into the application menu.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
    file->addAction(quit);
}

void MenuBar1::buildEditMenu() {
    QMenu* edit = addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->menuAction()->setObjectName(QStringLiteral("EditMenu"));
    for (const EditItem& spec : kEditItems) {
        if (!spec.name) {
            edit->addSeparator();
            continue;
        }
        auto* action = new QAction(QString::fromLatin1(spec.caption), edit);
        action->setObjectName(QString::fromLatin1(spec.name));
        // An action with no shortcut is left without one; Key_unknown is only the table's marker
        // and must not become a key sequence.
        if (spec.shortcut.key() != Qt::Key_unknown) action->setShortcut(QKeySequence(spec.shortcut));
        // NoRole stops Qt from guessing a role from the caption and moving the item out of this
        // menu on a Mac.
        action->setMenuRole(QAction::NoRole);
        const EditCommand command = spec.command;
        // The item may be enabled when its command cannot apply, as when a shortcut is pressed
        // with nothing selected; onFocus checks again and then does nothing.
        connect(action, &QAction::triggered, this, [command] { onFocus(command, true); });
        edit->addAction(action);
    }
    // The items are enabled while the menu is open only when the focused control
    // can carry them out; otherwise enabled, so that their shortcuts reach it.
    connect(edit, &QMenu::aboutToShow, this, &MenuBar1::updateEditItems);
    connect(edit, &QMenu::aboutToHide, this, &MenuBar1::enableEditItems);
}

void MenuBar1::updateEditItems() {
    for (const EditItem& spec : kEditItems)
        if (spec.name)
            if (QAction* action = item(QString::fromLatin1(spec.name))) action->setEnabled(onFocus(spec.command, false));
}

// A disabled action ignores its shortcut. If the menu was opened with nothing selected, Copy was
// disabled, and without this step its shortcut would stay dead after a later selection.
void MenuBar1::enableEditItems() {
    for (const EditItem& spec : kEditItems)
        if (spec.name)
            if (QAction* action = item(QString::fromLatin1(spec.name))) action->setEnabled(true);
}

// The search is by type as well as name, so the menu's action of the same name is not a match.
QMenu* MenuBar1::menu(const QString& name) const { return findChild<QMenu*>(name); }

QAction* MenuBar1::item(const QString& name) const {
    // A menu's own action carries the menu's name too; items are found inside the menus.
    for (QMenu* m : findChildren<QMenu*>())
        for (QAction* action : m->actions())
            if (action->objectName() == name) return action;
    // Menu names end here too: item("EditMenu") is null, while menu("EditMenu") finds the menu.
    return nullptr;
}
