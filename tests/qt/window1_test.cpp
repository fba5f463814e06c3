// The main window and the menu bar on the offscreen platform: the window as the
// program starts, the FROM and TO choices, the real file dialogs, and SWAP's
// paths through the window (dialogs answered by the scripted ui).
#include "app/window1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/menu_bar1.h"
#include "app/velquor.h"
#include "platform/cooperative_thread.h"
#include "platform/qt/qt_ui.h"
#include "platform/scripted_ui.h"
#include "qt/file_dialog_input.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_writer.h"

namespace {

using fixture::BuiltMap;
using platform::FolderItemPtr;
using platform::Scheduler;
using platform::UiEvent;

// Lists visible top-level widgets of whatever kind, dialogs included. Comparing the result with a
// list of just the main window therefore also shows that nothing else is open.
std::vector<QWidget*> visibleWindows() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.push_back(w);
    return out;
}

// Every test starts the application as the program does and shuts it down after.
class Window1Test : public ::testing::Test {
protected:
    // Members are constructed before SetUp() runs, so the scripted ui exists before the
    // application starts and can record what start-up asks of it.
    platform::ScopedScriptedUi ui;
    fixture::TempDir dir;
    // Not owned here. It is fetched anew for each test after start-up and must not be used once
    // TearDown() has shut the application down.
    Window1* window = nullptr;

    void SetUp() override {
        App::startUp(*qApp);
        window = Window1::instance();
        // Lets the pending show and layout events run, so the tests read final sizes and
        // positions.
        QApplication::processEvents();
    }
    void TearDown() override {
        // Workers that a test left behind run to their end while the application still exists;
        // shutting down first would pull the window and menus from under them.
        Scheduler::instance().runUntilIdle();
        App::shutDown();
        QApplication::processEvents();
    }

    // Chooses a FROM file as a user would. The answer is queued before the click, because the
    // click opens the dialog and takes the answer before it returns. The result is what the window
    // now holds, which after a null or missing file is the earlier choice.
    FolderItemPtr chooseFrom(const FolderItemPtr& file) {
        ui->openAnswers.push_back(file);
        window->from_push->click();
        return window->from_f;
    }
    // The TO counterpart of chooseFrom, with the same order of queueing and clicking. Both draw on
    // one queue of answers, so a leftover answer would go to whichever button is pressed next.
    FolderItemPtr chooseTo(const FolderItemPtr& file) {
        ui->openAnswers.push_back(file);
        window->to_push->click();
        return window->to_f;
    }
};

// ---------------------------------------------------------------------------
// At start.

TEST_F(Window1Test, StartsWithOneWindowLaidOutAsDesigned) {
    EXPECT_EQ(visibleWindows(), std::vector<QWidget*>{window});
    // Start-up must not open a dialog or window through the ui, which would have left an event
    // here.
    EXPECT_TRUE(ui->events.empty());
    EXPECT_EQ(window->windowTitle(), "VELQUOR");

    // A fixed 400 x 124 content area below the visible menu bar; close and
    // minimize boxes, no zoom box.
    QWidget* content = window->centralWidget();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), QSize(400, 124));
    // Equal limits make the window unresizable; the next check shows that it really has that size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_TRUE(window->menuWidget()->isVisible());
    // The content begins right where the menu bar ends, so the bar takes nothing from the 124
    // pixels of content height.
    EXPECT_EQ(content->y(), window->menuWidget()->height());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    // The one menu bar is the application's and the window's.
    EXPECT_EQ(window->menuWidget(), MenuBar1::instance());
    ASSERT_NE(App::instance(), nullptr);
    EXPECT_EQ(App::instance()->menuBar(), MenuBar1::instance());
}

// What is expected of one control in the main window, in the order the controls are created.
struct ControlRow {
    const char* name;
    const char* kind;
    QRect geometry;
    const char* caption;  // button / label caption; field text
};

TEST_F(Window1Test, ControlsInCreationOrderWithTheirPlacesCaptionsAndStates) {
    const std::vector<ControlRow> rows = {
        {"from_push", "QPushButton", QRect(320, 14, 60, 22), "FROM"},
        {"from_edit", "QLineEdit", QRect(20, 14, 288, 22), ""},
        {"to_edit", "QLineEdit", QRect(20, 48, 288, 22), ""},
        {"to_push", "QPushButton", QRect(320, 48, 60, 22), "TO"},
        {"swap_push", "QPushButton", QRect(320, 82, 60, 22), "SWAP"},
        {"safety_popup", "QComboBox", QRect(132, 82, 176, 20), "HIGH: SBSP(s) must be identical"},
        {"StaticText1", "QLabel", QRect(20, 82, 100, 20), "SAFETY MODE:"},
    };
    // Qt lists children in the order they were added, which gives the creation order. Direct
    // children only, because the combo box has inner widgets of its own that would otherwise be
    // counted.
    const QList<QWidget*> controls = window->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Stops the test on a different count, since the loop below uses the same index for both
    // lists.
    ASSERT_EQ(controls.size(), static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& row = rows[i];
        QWidget* w = controls[static_cast<qsizetype>(i)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(w->objectName(), row.name);
        // The class name is compared exactly, so a subclass with its own Q_OBJECT would fail where
        // a qobject_cast would pass.
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->geometry(), row.geometry);
        EXPECT_TRUE(w->isEnabled());
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->testAttribute(Qt::WA_SetFont));  // the system font at its default size
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), row.caption);
            // A button that takes no focus leaves it in the path field when clicked, so the Edit
            // items keep acting on that field.
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), row.caption);
            EXPECT_TRUE(edit->isReadOnly());
            EXPECT_TRUE(edit->hasFrame());
            // The alignment also carries vertical flags, which the mask removes before the
            // comparison.
            EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
            // A QLineEdit holds 32767 characters by default and cuts longer text, so the limit is
            // raised to let a path of greater length be shown whole.
            EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max());
            // The colors are pinned to black on white, whatever a style or dark theme would choose
            // for a read-only field.
            EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
            EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
        } else if (auto* popup = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(popup->currentText(), row.caption);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), row.caption);
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
            EXPECT_FALSE(label->wordWrap());
        }
    }
    // The members are those controls.
    EXPECT_EQ(controls[0], window->from_push);
    EXPECT_EQ(controls[1], window->from_edit);
    EXPECT_EQ(controls[2], window->to_edit);
    EXPECT_EQ(controls[3], window->to_push);
    EXPECT_EQ(controls[4], window->swap_push);
    EXPECT_EQ(controls[5], window->safety_popup);
    EXPECT_EQ(controls[6], window->StaticText1);

    QComboBox* popup = window->safety_popup;
    // The order of these items is part of the program's behavior: the selected row number is
    // handed to the worker as its mode, so 0 is no check, 1 compares the counts and 2 the records
    // as well.
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->itemText(0), "NONE: No compatibility check");
    EXPECT_EQ(popup->itemText(1), "LOW: SBP count must be same");
    EXPECT_EQ(popup->itemText(2), "HIGH: SBSP(s) must be identical");
    // The strictest check is the one selected at start.
    EXPECT_EQ(popup->currentIndex(), 2);
    EXPECT_FALSE(window->from_f);
    EXPECT_FALSE(window->to_f);
}

// One expected menu entry. A separator is marked by its name, and its caption is then not
// compared.
struct MenuRow {
    const char* name;  // empty: a separator
    const char* caption;
    QKeySequence shortcut;
};

// Compares a menu with its rows, entry by entry, separators included. The ASSERTs leave this
// helper alone, so after a failure the calling test goes on with its next menu.
void expectMenu(QMenu* menu, const char* title, const std::vector<MenuRow>& rows) {
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), title);
    const QList<QAction*> actions = menu->actions();
    // Must hold before the loop, which indexes the actions by row number.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size())) << title;
    for (size_t i = 0; i < rows.size(); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        const MenuRow& row = rows[i];
        SCOPED_TRACE(std::string(title) + " row " + std::to_string(i));
        EXPECT_EQ(a->isSeparator(), *row.name == '\0');
        EXPECT_EQ(a->objectName(), row.name);
        if (!a->isSeparator()) {
            EXPECT_EQ(a->text(), row.caption);
        }
        EXPECT_EQ(a->shortcut(), row.shortcut);
        EXPECT_TRUE(a->isEnabled());
    }
}

TEST_F(Window1Test, MenuBarHoldsFileThenEditWithCaptionsShortcutsAndSeparators) {
    MenuBar1* bar = MenuBar1::instance();
    const QList<QAction*> menus = bar->actions();
    ASSERT_EQ(menus.size(), 2);
    // The bar's first entry must open the very menu object that the window's accessor returns, not
    // one that merely looks the same.
    EXPECT_EQ(menus[0]->menu(), window->FileMenu());
    EXPECT_EQ(menus[1]->menu(), window->EditMenu());
    EXPECT_EQ(window->FileMenu()->objectName(), "FileMenu");
    EXPECT_EQ(window->EditMenu()->objectName(), "EditMenu");

    // Qt's Ctrl is the Command key on a Mac.
    expectMenu(window->FileMenu(), "&File", {{"FileQuit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)}});
    expectMenu(window->EditMenu(), "&Edit",
               {
                   {"EditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                   {"", "", QKeySequence()},
                   {"EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
                   {"EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                   {"EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                   {"EditClear", "&Delete", QKeySequence()},
                   {"", "", QKeySequence()},
                   {"EditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
               });
    // Portable text reads the same on each platform and in each language, where the native form
    // would show a Mac's Command symbol.
    EXPECT_EQ(window->FileQuit()->shortcut().toString(QKeySequence::PortableText), "Ctrl+Q");
    // The role lets Qt move the item into the application menu on a Mac, whatever its caption
    // says.
    EXPECT_EQ(window->FileQuit()->menuRole(), QAction::QuitRole);

    // The accessors find the items by name in the window's menu bar.
    const std::vector<std::pair<QAction*, const char*>> accessors = {
        {window->FileQuit(), "FileQuit"},   {window->EditUndo(), "EditUndo"},
        {window->EditCut(), "EditCut"},     {window->EditCopy(), "EditCopy"},
        {window->EditPaste(), "EditPaste"}, {window->EditClear(), "EditClear"},
        {window->EditSelectAll(), "EditSelectAll"},
    };
    for (const auto& [action, name] : accessors) {
        ASSERT_NE(action, nullptr) << name;
        // Both ways to reach an item must give the same object, so that a change made through one
        // is seen through the other.
        EXPECT_EQ(action, bar->item(name));
        EXPECT_EQ(action->objectName(), name);
    }
}

// The Edit items act on the focused control as the platform does: on a
// read-only path field only Select All and Copy do anything.
TEST_F(Window1Test, EditItemsActOnTheFocusedReadOnlyField) {
    const FolderItemPtr a = dir.write("a.map", fixture::realisticMap());
    chooseFrom(a);
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before the field is focused and the events are processed.
    window->activateWindow();
    window->from_edit->setFocus();
    QApplication::processEvents();
    // The Edit items look for the focused control; without this the rest of the test would say
    // nothing about the field.
    ASSERT_EQ(QApplication::focusWidget(), window->from_edit);
    const QString path = QString::fromStdString(a->fullPath());

    // A known text that differs from the path, so a Cut that copied the selection, or a Copy that
    // did nothing, would be noticed.
    QApplication::clipboard()->setText("clipboard");
    // Select All comes first to give Cut and Delete something to work on: in an editable field
    // they would now remove the whole path.
    window->EditSelectAll()->trigger();
    EXPECT_EQ(window->from_edit->selectedText(), path);
    // These run while the path is selected and before Copy, so the text and the clipboard can both
    // be checked as unchanged.
    for (QAction* changing : {window->EditCut(), window->EditClear(), window->EditPaste(), window->EditUndo()})
        changing->trigger();
    EXPECT_EQ(window->from_edit->text(), path);
    EXPECT_EQ(QApplication::clipboard()->text(), "clipboard");
    window->EditCopy()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), path);

    // While the menu is open, only what the field can do is enabled.
    emit window->EditMenu()->aboutToShow();
    EXPECT_TRUE(window->EditSelectAll()->isEnabled());
    EXPECT_TRUE(window->EditCopy()->isEnabled());
    EXPECT_FALSE(window->EditCut()->isEnabled());
    EXPECT_FALSE(window->EditPaste()->isEnabled());
    EXPECT_FALSE(window->EditClear()->isEnabled());
    EXPECT_FALSE(window->EditUndo()->isEnabled());
    emit window->EditMenu()->aboutToHide();
    // Items are enabled again when the menu closes. A disabled action ignores its shortcut, so
    // without this Cut would stay dead even after the focus moved to a field that allows it.
    EXPECT_TRUE(window->EditCut()->isEnabled());
}

TEST_F(Window1Test, ScreenshotOfTheWindow) {
    chooseFrom(dir.write("from.map", fixture::realisticMap()));
    chooseTo(dir.write("to.map", fixture::realisticMap()));
    QApplication::processEvents();
    // A build artifact for a person to look at (not part of the sources).
    const char* env = std::getenv("VELQUOR_ARTIFACT_DIR");
    // Without a folder in the environment the picture goes beside the folder that holds the test
    // program.
    const QString folder =
        env && *env ? QString::fromLocal8Bit(env) : QCoreApplication::applicationDirPath() + "/../artifacts";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).absoluteFilePath("window1.png");
    // grab() renders the widget into a pixmap itself, so it works without a screen.
    const QPixmap shot = window->grab();
    // The pixmap is measured in device pixels: at a ratio of 2, a window 400 wide gives a picture
    // 800 wide.
    EXPECT_EQ(shot.size(), window->size() * shot.devicePixelRatio());
    ASSERT_TRUE(shot.save(file));
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    std::printf("window screenshot: %s\n", qPrintable(QFileInfo(file).canonicalFilePath()));
}

// ---------------------------------------------------------------------------
// FROM and TO.

struct Side {
    const char* label;
    // Pointers to members, not to widgets, because the parameters are made before a window exists.
    // A test applies them to its own window with ->*.
    QPushButton* Window1::*button;
    QLineEdit* Window1::*edit;
    FolderItemPtr Window1::*file;
    // The members of the opposite side, by which the test shows that a choice on one side does not
    // spill over to the other.
    QLineEdit* Window1::*otherEdit;
    FolderItemPtr Window1::*otherFile;
};

class Window1ChoiceTest : public Window1Test, public ::testing::WithParamInterface<Side> {};

TEST_P(Window1ChoiceTest, KeepsTheLastExistingChoice) {
    const Side& side = GetParam();
    const FolderItemPtr a = dir.write("a.map", fixture::realisticMap());
    const FolderItemPtr b = dir.write("b.map", fixture::realisticMap());
    QPushButton* button = window->*side.button;
    QLineEdit* edit = window->*side.edit;

    struct Step {
        FolderItemPtr answer;
        FolderItemPtr expected;
    };
    // The steps build on each other: after a.map is chosen, a cancelled dialog and a missing file
    // must both leave a.map in place, until b.map replaces it.
    const std::vector<Step> steps = {
        {a, a},                             // chosen
        {nullptr, a},                       // cancelled: kept
        {dir.item("missing.map"), a},       // does not exist: kept
        {b, b},                             // replaced
    };
    for (const Step& step : steps) {
        ui->openAnswers.push_back(step.answer);
        button->click();
        // Checked first, because the next line follows the pointer.
        ASSERT_TRUE(window->*side.file);
        EXPECT_EQ((window->*side.file)->fullPath(), step.expected->fullPath());
        EXPECT_EQ(edit->text().toStdString(), step.expected->fullPath());
    }
    // The other side is untouched, and the window showed nothing of its own.
    EXPECT_FALSE(window->*side.otherFile);
    EXPECT_TRUE((window->*side.otherEdit)->text().isEmpty());
    const auto opens = ui->ofKind(UiEvent::Kind::OpenDialog);
    // One dialog for each click, 4 in all, so a cancelled or refused choice does not ask again.
    ASSERT_EQ(opens.size(), steps.size());
    for (const auto& e : opens) EXPECT_EQ(e.openDialog.filter, "Halo Map File");
    // The total equals the number of open dialogs, so no message was shown, not even for the
    // missing file.
    EXPECT_EQ(ui->events.size(), steps.size());
    // Choosing a file is done within the click and leaves no worker behind.
    EXPECT_FALSE(Scheduler::instance().hasThreads());
}

// The TO row is the FROM row with the two sides exchanged. The label becomes the end of the test's
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FromAndTo, Window1ChoiceTest,
                         ::testing::Values(Side{"FROM", &Window1::from_push, &Window1::from_edit, &Window1::from_f,
                                                &Window1::to_edit, &Window1::to_f},
                                           Side{"TO", &Window1::to_push, &Window1::to_edit, &Window1::to_f,
                                                &Window1::from_edit, &Window1::from_f}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The real file dialogs behind the ui.

// Answers the next visible file dialog with `answer`, once.
class FileDialogAnswerer {
public:
    // Set before each click that opens a dialog. While it is empty the timer ticks without effect.
    std::function<void(QFileDialog&)> answer;
    QTimer timer;
    FileDialogAnswerer() {
        // The lambda holds a pointer to this object. The timer is a member, so the connection ends
        // with the object and no tick can come after it.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!answer) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    // Moved out and cleared before the call, so that a tick during the answer
                    // finds nothing to do. The explicit null is needed because a moved-from
                    // std::function has no guaranteed state.
                    auto a = std::move(answer);
                    answer = nullptr;
                    a(*dialog);
                    return;
                }
        });
        // Ticks arrive inside the dialog's own event loop too, which is how a dialog can be
        // answered while the click that opened it has not yet returned.
        timer.start(10);
    }
};

TEST_F(Window1Test, RealFileDialogsFilterByMapFilesAndProposeTheToName) {
    // From here on the window talks to real Qt dialogs, so the answers come from the answerer and
    // not from the scripted queue.
    platform::setUi(std::make_shared<platform::QtUi>());
    const FolderItemPtr from = dir.write("from.map", fixture::realisticMap());
    const FolderItemPtr to = dir.write("to.map", fixture::realisticMap());
    FileDialogAnswerer answerer;
    QTimer guard;
    guard.setSingleShot(true);
    // Rejecting the dialogs lets the blocked click() return. Recording the failure alone would
    // leave the test waiting in the dialog's loop.
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "no file dialog was answered";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w)) d->reject();
    });

    // What a dialog showed, copied out while it was open.
    struct Seen {
        QStringList filters;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        QString proposed;
        QString folder;
    };
    // Builds an answer that notes what the dialog shows and then accepts the file. The Seen is
    // captured by reference and must outlive the click; the file is captured by value.
    auto openAnswer = [](Seen& seen, const FolderItemPtr& file) {
        return [&seen, file](QFileDialog& d) {
            seen.filters = d.nameFilters();
            seen.mode = d.acceptMode();
            qtest_support::typeFileName(d, QString::fromStdString(file->fullPath()));
            // accept() is protected in QFileDialog, but it is a slot and can be invoked by name.
            QMetaObject::invokeMethod(&d, "accept");
        };
    };
    Seen fromSeen, toSeen, saveSeen;
    answerer.answer = openAnswer(fromSeen, from);
    guard.start(120000);  // only a guard against a dialog that never opens; generous for a loaded machine
    window->from_push->click();
    // The first click has returned by now, so its answer is used up and the next one can be put in
    // place.
    answerer.answer = openAnswer(toSeen, to);
    window->to_push->click();
    answerer.answer = [&](QFileDialog& d) {
        saveSeen.filters = d.nameFilters();
        saveSeen.mode = d.acceptMode();
        if (auto* name = d.findChild<QLineEdit*>("fileNameEdit")) saveSeen.proposed = name->text();
        saveSeen.folder = d.directory().absolutePath();
        d.reject();
    };
    // Opens the save dialog, which the answer above reads and then cancels.
    window->swap_push->click();
    guard.stop();

    const QStringList mapFilter{"Halo Map File (*.map)"};
    EXPECT_EQ(fromSeen.filters, mapFilter);
    EXPECT_EQ(fromSeen.mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(toSeen.filters, mapFilter);
    EXPECT_EQ(saveSeen.filters, mapFilter);
    EXPECT_EQ(saveSeen.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(saveSeen.proposed, "to.map");
    // The save dialog starts in the folder of the TO map, whose name it also proposes.
    EXPECT_EQ(saveSeen.folder.toStdString(), to->parent()->fullPath());
    ASSERT_TRUE(window->from_f);
    ASSERT_TRUE(window->to_f);
    // Compared by path, since the dialog builds a new item for the file it returns.
    EXPECT_TRUE(window->from_f->samePath(*from));
    EXPECT_TRUE(window->to_f->samePath(*to));
    EXPECT_EQ(window->to_edit->text().toStdString(), to->fullPath());

    // The cancelled save dialog still started a worker, which ends without a word.
    Scheduler::instance().runUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(visibleWindows(), std::vector<QWidget*>{window});
    // The folder holds from.map and to.map and nothing more, so the cancelled swap left no output
    // or temporary file there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// ---------------------------------------------------------------------------
// SWAP through the window.

// A pair whose structure BSP records differ only in the first record's offset.
FolderItemPtr fromWithMovedFirstRecord(fixture::TempDir& d) {
    BuiltMap m = fixture::realisticMap({.bsp_count = 2});
    // The position in the file of the first record's offset field, as the fixture's layout gives
    // it.
    const size_t at = m.layout.bsp_records[0].record_offset;
    // Adds 4 to that one value and leaves the second record alone. Both maps still have 2 records,
    // so the LOW check passes, while the HIGH check stops at the first record and reports it as
    // SBSP 1, counting from one.
    m = m.withU32(at, m.bytes.u32(at) + 4);
    return d.write("from.map", m);
}

// One swap from the choices made to the messages shown. The label becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct SwapCase {
    const char* label;
    // Sets the files (null: not chosen) and returns the output the save dialog gives.
    std::function<FolderItemPtr(fixture::TempDir&, FolderItemPtr& from, FolderItemPtr& to)> setUp;
    // Also the mode that the worker is expected to carry.
    int row;                            // the popup row selected
    const char* proposed;               // the save dialog's proposed name
    // Holds at most one text in the cases below: a swap ends at its first error. With neither file
    // chosen, for instance, just the missing FROM file is reported.
    std::vector<std::string> messages;  // errorbox texts, in order
    bool rebuilt;                       // the success road, with a checked output
};

const std::vector<SwapCase>& swapCases() {
    // A static inside the function is built at the first call. The test instantiation below asks
    // for the size while tests are being registered, when a global list in another place might not
    // exist yet.
    static const std::vector<SwapCase> cases = {
        {"NothingChosenSaveCancelled", [](auto&, auto&, auto&) { return FolderItemPtr(); }, 2, "", {}, false},
        {"NothingChosen", [](auto& d, auto&, auto&) { return d.item("out.map"); }, 2, "",
         {"ERROR: No FROM file selected"}, false},
        {"OnlyFrom",
         [](auto& d, auto& from, auto&) {
             from = d.write("from.map", fixture::realisticMap());
             return d.item("out.map");
         },
         2, "", {"ERROR: No TO file selected"}, false},
        {"OnlyTo",
         [](auto& d, auto&, auto& to) {
             // The TO map alone is enough for the save dialog to propose a name, though the swap
             // then fails for want of a FROM file.
             to = d.write("to.map", fixture::realisticMap());
             return d.item("out.map");
         },
         2, "to.map", {"ERROR: No FROM file selected"}, false},
        {"HighRecordsDiffer",
         [](auto& d, auto& from, auto& to) {
             // The same pair of maps serves three cases that differ in the row: HIGH refuses it,
             // while LOW and NONE rebuild it.
             from = fromWithMovedFirstRecord(d);
             to = d.write("to.map", fixture::realisticMap({.bsp_count = 2}));
             return d.item("out.map");
         },
         2, "to.map", {"ERROR: SBSP 1 location differs between FROM and TO"}, false},
        {"LowIgnoresTheRecords",
         [](auto& d, auto& from, auto& to) {
             from = fromWithMovedFirstRecord(d);
             to = d.write("to.map", fixture::realisticMap({.bsp_count = 2}));
             return d.item("out.map");
         },
         1, "to.map", {}, true},
        {"LowCountsDiffer",
         [](auto& d, auto& from, auto& to) {
             // Counts of 2 and 1 are the difference that LOW does look for.
             from = d.write("from.map", fixture::realisticMap({.bsp_count = 2}));
             to = d.write("to.map", fixture::realisticMap({.bsp_count = 1}));
             return d.item("out.map");
         },
         1, "to.map", {"ERROR: FROM and TO map files have different SBSP counts"}, false},
        {"NoneChecksNothing",
         [](auto& d, auto& from, auto& to) {
             from = fromWithMovedFirstRecord(d);
             to = d.write("to.map", fixture::realisticMap({.bsp_count = 2}));
             return d.item("out.map");
         },
         0, "to.map", {}, true},
        {"ToTagNotExpandable",
         [](auto& d, auto& from, auto& to) {
             // FROM and TO start from the same map, so the HIGH check passes and the swap gets as
             // far as expanding the tags, where the changed TO map fails.
             from = d.write("from.map", fixture::realisticMap());
             BuiltMap m = fixture::realisticMap();
             // The first image's pixels lie past the end of the file.
             const int bitmap = m.layout.indexOf(fixture::names::bitmap);
             // 0x7FFF0000 is just below 2 GiB: far beyond the end of the small test file, yet
             // still positive if read as a signed 32-bit number.
             m = m.withU32(m.layout.tag(bitmap).element_offsets.at(0) + 24, 0x7FFF0000u);
             to = d.write("to.map", m);
             return d.item("out.map");
         },
         2, "to.map", {std::string("ERROR: Unable to expand bitm: ") + fixture::names::bitmap}, false},
    };
    return cases;
}

// The parameter is an index into the list of cases and not the case itself, which holds a function
// that could not be printed usefully.
class Window1SwapTest : public Window1Test, public ::testing::WithParamInterface<size_t> {};

TEST_P(Window1SwapTest, SwapShowsItsMessagesAndLeavesTheWindowAsItWas) {
    const SwapCase& c = swapCases()[GetParam()];
    FolderItemPtr from, to;
    // Writes the maps and names the output, but touches no window; the choices are made by the
    // clicks that follow.
    const FolderItemPtr out = c.setUp(dir, from, to);
    // A file left null is not offered at all, so its field stays as it was at start.
    if (from) chooseFrom(from);
    if (to) chooseTo(to);
    window->safety_popup->setCurrentIndex(c.row);
    // Shares ownership of the worker, so that its mode and writer can still be read after it has
    // finished.
    std::shared_ptr<velquor> worker;
    QObject::connect(window, &Window1::swapStarted, [&](const std::shared_ptr<velquor>& w) { worker = w; });
    // The choices above have already left up to two open-dialog events. The first event of the
    // swap itself will stand at this index.
    const size_t before = ui->events.size();
    // Queued even when null, which stands for a cancelled save dialog.
    ui->saveAnswers.push_back(out);
    window->swap_push->click();
    // Pressing SWAP starts a worker even if the save dialog was cancelled; that worker then ends
    // without a message.
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->mode, c.row);
    // Runs the worker to its end here, so that the checks below see the finished state.
    Scheduler::instance().runUntilIdle();

    // The save dialog came first, with the map filter and the proposed name.
    ASSERT_GT(ui->events.size(), before);
    // The reference stays valid because no further event is added after this point.
    const UiEvent& save = ui->events[before];
    // Must hold before the save dialog's fields are read, as they mean something only for this
    // kind of event.
    ASSERT_EQ(save.kind, UiEvent::Kind::SaveDialog);
    EXPECT_EQ(save.saveDialog.filter, "Halo Map File");
    EXPECT_EQ(save.saveDialog.proposedName, c.proposed);
    // It starts beside the TO map; without one, where the ui's dialogs last chose.
    if (to) {
        ASSERT_TRUE(save.saveDialog.folder);
        EXPECT_TRUE(save.saveDialog.folder->samePath(*to->parent()));
    } else {
        EXPECT_FALSE(save.saveDialog.folder);
    }

    // Compares the number and order of the messages as well as their texts, so an extra error
    // fails too.
    EXPECT_EQ(ui->dialogExplanations(), c.messages);
    for (const auto& e : ui->ofKind(UiEvent::Kind::MessageDialog)) {
        EXPECT_EQ(e.dialog.message, "Error");
        EXPECT_EQ(e.buttons, std::vector<std::string>{"Ok"});
    }
    const auto opened = ui->windowsOpened();
    const bool rebuildShown = std::find(opened.begin(), opened.end(), "Map Rebuilding") != opened.end();
    EXPECT_EQ(rebuildShown, c.rebuilt);
    // The progress window of a rebuild has to be closed again by the time the worker ends.
    EXPECT_EQ(ui->openWindowCount(), 0);
    EXPECT_FALSE(Scheduler::instance().hasThreads());
    if (c.rebuilt) {
        EXPECT_EQ(ui->messageBoxes(), std::vector<std::string>{"Map Rebuilt Successfully"});
        // A worker that got as far as rebuilding has a writer, whose map the next check needs.
        ASSERT_TRUE(worker->writer());
        // Checks the output file against the map the writer worked from, since a success message
        // alone does not prove the contents.
        EXPECT_TRUE(fixture::checkRebuiltMap(out, *worker->writer()->map));
    } else {
        EXPECT_TRUE(ui->messageBoxes().empty());
        // A swap that failed or was cancelled must not leave a file at the output path.
        EXPECT_FALSE(dir.item("out.map")->exists());
    }

    // The window keeps its choices and its mode.
    EXPECT_EQ(window->from_f, from);
    EXPECT_EQ(window->to_f, to);
    EXPECT_EQ(window->from_edit->text().toStdString(), from ? from->fullPath() : "");
    EXPECT_EQ(window->to_edit->text().toStdString(), to ? to->fullPath() : "");
    EXPECT_EQ(window->safety_popup->currentIndex(), c.row);
}

// The upper bound is not included, so the range gives each case its own test, and a case added to
// the list is run without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, Window1SwapTest, ::testing::Range<size_t>(0, swapCases().size()),
                         [](const auto& info) { return std::string(swapCases()[info.param].label); });

// Every press starts a worker of its own, with the files chosen at that moment.
TEST_F(Window1Test, EachSwapTakesTheChoicesOfItsPress) {
    const FolderItemPtr from = dir.write("from.map", fixture::realisticMap());
    const FolderItemPtr to = dir.write("to.map", fixture::realisticMap());
    const FolderItemPtr to2 = dir.write("to2.map", fixture::realisticMap());
    chooseFrom(from);
    chooseTo(to);
    // Keeps both workers alive, in the order of the presses, so their fields can be compared after
    // the second one has started.
    std::vector<std::shared_ptr<velquor>> workers;
    QObject::connect(window, &Window1::swapStarted,
                     [&](const std::shared_ptr<velquor>& w) { workers.push_back(w); });
    // Two answers for two presses, taken in order, so each worker has an output of its own.
    ui->saveAnswers = {dir.item("out1.map"), dir.item("out2.map")};
    window->swap_push->click();
    // The TO file and the mode are changed while the first worker has not been run to its end,
    // which is when a worker that read the window's fields late would pick up the wrong ones.
    chooseTo(to2);
    window->safety_popup->setCurrentIndex(0);
    window->swap_push->click();
    ASSERT_EQ(workers.size(), 2u);
    // The first worker still has to.map and mode 2, although the window now shows to2.map and mode
    // 0. Each worker thus carries its own copy of the choices.
    EXPECT_EQ(workers[0]->to_f, to);
    EXPECT_EQ(workers[0]->mode, 2);
    EXPECT_EQ(workers[1]->to_f, to2);
    EXPECT_EQ(workers[1]->mode, 0);
    EXPECT_NE(workers[0], workers[1]);
    const auto saves = ui->ofKind(UiEvent::Kind::SaveDialog);
    ASSERT_EQ(saves.size(), 2u);
    // The proposed name follows the choice at the second press, not the one from the first.
    EXPECT_EQ(saves[1].saveDialog.proposedName, "to2.map");
    // Both workers are run to their end together, so neither may disturb the other's rebuild.
    Scheduler::instance().runUntilIdle();
    EXPECT_EQ(ui->messageBoxes(), (std::vector<std::string>{"Map Rebuilt Successfully", "Map Rebuilt Successfully"}));
    // Two separate files show that both swaps wrote to their own output and that the second
    // success message is not a repeat of the first.
    EXPECT_TRUE(dir.item("out1.map")->exists());
    EXPECT_TRUE(dir.item("out2.map")->exists());
}

}  // namespace
