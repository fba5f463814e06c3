/*
 * Drives the Qt ui with real widgets on a running event loop, mainly by calling its blocking
 * dialogs from a cooperative worker. The dialog tests hand that call to runWorkerAnsweringDialog,
 * whose timer finds the visible dialog, lets the test copy out what it shows and press a button,
 * and quits the loop when the worker has finished. The checks on the copied values then run after
 * the loop. The other tests work without a dialog: they build a window from a spec, look up name
 * filters and watch the scheduler driver stop.
 */
#include "platform/qt/qt_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/cooperative_thread.h"
#include "platform/file_type.h"
#include "platform/qt/qt_scheduler_driver.h"
#include "qt/file_dialog_input.h"
#include "qt/label_lines.h"
#include "support/map_fixture.h"

namespace {

using platform::DialogButton;
using platform::FolderItemPtr;

// Turns a callable into a worker. The tests pass lambdas that capture their locals by reference,
// so the worker has to be finished or abandoned before those locals go out of scope.
class FunctionThread : public platform::CooperativeThread {
public:
    explicit FunctionThread(std::function<void()> fn) : fn_(std::move(fn)) {}

protected:
    void body() override { fn_(); }

private:
    std::function<void()> fn_;
};

// Gives the first visible top-level widget that is a T, or null. Hidden widgets are passed over
// because a closed dialog can stay in Qt's list until it is deleted.
template <typename T>
T* visibleTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Starts `work` on a worker and runs the Qt event loop until it is done. Each tick
// of a main-loop timer hands the first visible dialog of type T to `answer`, once.
// The guard timer only keeps a broken build from hanging the test run.
template <typename T>
void runWorkerAnsweringDialog(std::function<void()> work, std::function<void(T&)> answer) {
    // The driver gives the worker its turns while the event loop runs, so it is installed before
    // Run(). A test with several cases comes here once per case, so installing must be repeatable.
    platform::installQtScheduler();
    auto worker = std::make_shared<FunctionThread>(std::move(work));
    QEventLoop loop;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!answered) {
            if (T* dialog = visibleTopLevel<T>()) {
                // Set before the call: if the answer lets events run, a further tick must not hand
                // out the same dialog again.
                answered = true;
                answer(*dialog);
            }
        }
        // Checked on each tick, dialog or not, so a worker that returns without showing one still
        // ends the loop and is reported by the check on answered.
        if (worker->finished()) loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the worker did not finish";
        loop.quit();
    });
    // The poll timer repeats, so a worker that is already finished when exec() begins is noticed
    // at the next tick. A quit() called before exec() would have been lost.
    poll.start(5);
    guard.start(20000);
    worker->Run();
    loop.exec();
    EXPECT_TRUE(answered);
    // Reached with an unfinished worker after the guard has fired. The work refers to the caller's
    // locals, so it must not be resumed once this function has returned.
    if (!worker->finished()) platform::Scheduler::instance().abandonAll();
    // Carries out pending deleteLater() calls now, so that a dialog of this run is not still
    // listed when the next run looks for its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(QtUiTest, ErrorDialogFromWorkerIsAnsweredWhileEventLoopRuns) {
    platform::QtUi ui;
    platform::MessageDialogSpec spec;
    spec.icon = platform::DialogIcon::Caution;
    spec.message = "Error";
    spec.explanation = "The map could not be opened.";
    spec.actionCaption = "Ok";

    // Starts at a value other than the expected Action, so a result that was not written fails the
    // check.
    DialogButton result = DialogButton::Cancel;
    bool workerGotResult = false;
    bool answeredFromMainLoop = false;
    QString text, informative, buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    runWorkerAnsweringDialog<QMessageBox>(
        [&] {
            result = ui.messageDialog(spec);
            workerGotResult = true;
        },
        [&](QMessageBox& box) {
            // The worker is suspended in its poll, not running an event loop of its own.
            answeredFromMainLoop = !platform::on_worker() && platform::Scheduler::instance().hasThreads();
            // The texts are copied while the box is open, since it need not outlive the click that
            // answers it.
            text = box.text();
            informative = box.informativeText();
            icon = box.icon();
            // Joins the captions with a bar after each, so a single button gives "Ok|" and an
            // unwanted second one would show up by name in the failure.
            for (QAbstractButton* b : box.buttons()) buttons += b->text() + QLatin1Char('|');
            // A failed ASSERT leaves just this lambda, without a click. The worker then keeps
            // waiting until the guard timer ends the loop.
            ASSERT_EQ(box.buttons().size(), 1);
            box.buttons().front()->click();
        });
    EXPECT_TRUE(answeredFromMainLoop);
    EXPECT_TRUE(workerGotResult);
    EXPECT_EQ(result, DialogButton::Action);
    EXPECT_EQ(text, QStringLiteral("Error"));
    EXPECT_EQ(informative, QStringLiteral("The map could not be opened."));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QStringLiteral("Ok|"));
}

TEST(QtUiTest, ThreeButtonDialogReturnsThePressedButton) {
    platform::QtUi ui;
    platform::MessageDialogSpec spec;
    spec.icon = platform::DialogIcon::Stop;
    spec.message = "Replace?";
    spec.actionCaption = "Replace";
    spec.alternateCaption = "Keep";
    spec.cancelCaption = "Cancel";
    struct Case {
        QString press;
        DialogButton expected;
    };
    for (const Case& c : {Case{"Replace", DialogButton::Action}, Case{"Keep", DialogButton::Alternate},
                          Case{"Cancel", DialogButton::Cancel}}) {
        // Starts empty, so a call that did not return differs from all three buttons. A fresh one
        // per case keeps an earlier answer from passing for this one.
        std::optional<DialogButton> result;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        runWorkerAnsweringDialog<QMessageBox>([&] { result = ui.messageDialog(spec); },
                                              [&](QMessageBox& box) {
                                                  icon = box.icon();
                                                  // The button is found by its caption, because Qt
                                                  // orders the buttons by platform style. If no
                                                  // caption matches, nothing is pressed and the guard
                                                  // ends the run.
                                                  for (QAbstractButton* b : box.buttons())
                                                      if (b->text() == c.press) b->click();
                                              });
        EXPECT_EQ(result, c.expected) << c.press.toStdString();
        EXPECT_EQ(icon, QMessageBox::Critical);
    }
}

platform::WindowSpec progressWindowSpec() {
    platform::WindowSpec spec;
    spec.title = "Rebuilding";
    spec.width = 320;
    spec.height = 110;
    spec.kind = platform::WindowKind::MovableModal;
    spec.closeBox = false;
    // The window test reads these rows back as kind, name, left, top, width, height, text, bold,
    // maximum and value: "Bar" is at 10, 32, measures 300 x 16 and stands at 25 of 100.
    spec.controls = {
        {platform::ControlKind::StaticText, "Status", 10, 8, 300, 16, "Writing tags", true, 100, 0},
        {platform::ControlKind::ProgressBar, "Bar", 10, 32, 300, 16, "", false, 100, 25},
        {platform::ControlKind::Canvas, "Picture", 10, 54, 32, 32, "", false, 100, 0},
        {platform::ControlKind::PushButton, "Stop", 230, 80, 80, 24, "Stop", false, 100, 0},
    };
    return spec;
}

TEST(QtUiTest, WindowFromSpecHasTitleGeometryControlsAndTexts) {
    platform::QtUi ui;
    platform::WindowPtr window = ui.openWindow(progressWindowSpec());
    // A QPointer turns null when its widget is destroyed, which lets the end of the test see the
    // deletion without touching freed memory.
    QPointer<QWidget> widget = platform::QtUi::widgetOf(window);
    ASSERT_TRUE(widget);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("Rebuilding"));
    EXPECT_EQ(widget->size(), QSize(320, 110));
    // Equal minimum and maximum sizes are what makes the window fixed, so the user cannot resize
    // it away from the spec's 320 x 110.
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
    EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(widget->windowModality(), Qt::ApplicationModal);

    // findChild looks up Qt object names, so the name in a control's spec row has to become the
    // object name of its widget.
    auto* status = widget->findChild<QLabel*>("Status");
    auto* bar = widget->findChild<QProgressBar*>("Bar");
    auto* canvas = widget->findChild<QWidget*>("Picture");
    auto* stop = widget->findChild<QPushButton*>("Stop");
    ASSERT_TRUE(status && bar && canvas && stop);
    EXPECT_EQ(status->text(), QStringLiteral("Writing tags"));
    EXPECT_TRUE(status->font().bold());
    EXPECT_EQ(status->geometry(), QRect(10, 8, 300, 16));
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 25);
    EXPECT_EQ(bar->geometry(), QRect(10, 32, 300, 16));
    EXPECT_EQ(canvas->geometry(), QRect(10, 54, 32, 32));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    EXPECT_EQ(stop->geometry(), QRect(230, 80, 80, 24));

    // Updates go by control name. They are checked twice, on the widget itself and through the
    // window's own getters, so both directions of the mapping are covered.
    window->setText("Status", "Copying raw data");
    window->setValue("Bar", 60);
    EXPECT_EQ(status->text(), QStringLiteral("Copying raw data"));
    EXPECT_EQ(bar->value(), 60);
    EXPECT_EQ(window->text("Status"), "Copying raw data");
    EXPECT_EQ(window->value("Bar"), 60);

    // The user cannot close it; the program can.
    EXPECT_FALSE(widget->close());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(window->isOpen());
    window->close();
    EXPECT_FALSE(window->isOpen());
    // A closed window no longer leads to a widget, even while the widget still waits for its
    // deletion.
    EXPECT_EQ(platform::QtUi::widgetOf(window), nullptr);
    // No event loop runs in this test, so a deletion put off with deleteLater() has to be flushed
    // by hand before the pointer can be seen to turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
    // The call is the test: with the widget already destroyed it must simply return.
    window->setText("Status", "after close");  // ignored
}

TEST(QtUiTest, NameFilterComesFromTheRegisteredType) {
    platform::FileType("Halo Map File", ".map", "BLAH", "BLAH").toString();
    // The list is written unevenly on purpose of the check: "png" lacks its dot and ".bmp" follows
    // a space. The result is "*.png *.JPG *.bmp", so dots and spaces are evened out while letter
    // case and order are kept.
    platform::FileType("Test Images", "png;.JPG; .bmp", "????", "????").toString();
    platform::FileType("Test Anything", "", "????", "????").toString();
    struct Case {
        std::string filter;
        QString expected;
    };
    for (const Case& c : {Case{"Halo Map File", "Halo Map File (*.map)"},
                          Case{"Test Images", "Test Images (*.png *.JPG *.bmp)"},
                          Case{"Test Anything", "Test Anything (*)"}, Case{"Not Registered", ""}, Case{"", ""}}) {
        EXPECT_EQ(platform::nameFilterFor(c.filter), c.expected) << c.filter;
    }
}

TEST(QtUiTest, SaveDialogFromWorkerOffersFilterAndProposedNameAndCancels) {
    platform::FileType("Halo Map File", ".map", "BLAH", "BLAH").toString();
    platform::QtUi ui;
    // Starts as a real item, so the null found at the end can come only from the cancelled dialog.
    platform::FolderItemPtr chosen = platform::FolderItem::fromPath("/not/cancelled");
    QStringList filters;
    QString title, selected;
    runWorkerAnsweringDialog<QFileDialog>(
        [&] { chosen = ui.saveFileDialog({"Halo Map File", "bloodgulch.map", "Save the map"}); },
        [&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            title = dialog.windowTitle();
            // value(0) gives an empty string when nothing is selected, where an index into the
            // empty list would be out of range.
            selected = dialog.selectedFiles().value(0);
            dialog.reject();
        });
    EXPECT_EQ(filters, QStringList{QStringLiteral("Halo Map File (*.map)")});
    EXPECT_EQ(title, QStringLiteral("Save the map"));
    // Just the end of the path is compared, because the folder depends on where the dialog starts.
    EXPECT_TRUE(selected.endsWith(QStringLiteral("/bloodgulch.map"))) << selected.toStdString();
    EXPECT_EQ(chosen, nullptr);
}

TEST(QtUiTest, OpenDialogFromWorkerReturnsTheChosenFile) {
    platform::FileType("Halo Map File", ".map", "BLAH", "BLAH").toString();
    // The process id keeps test runs that go on at the same time out of each other's folders.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qt_ui_open_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "sounds.map";
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // exists before the dialog is asked to accept it.
    std::ofstream(file) << "x";

    platform::QtUi ui;
    platform::FolderItemPtr chosen;
    QString title, lookIn, accept;
    runWorkerAnsweringDialog<QFileDialog>(
        [&] {
            // The four texts are the filter, the window title, the prompt and the accept button's
            // caption. The prompt is shown in the dialog's "look in" label, as the checks below
            // expect.
            chosen = ui.openFileDialog(
                {"Halo Map File", "Sounds.map", "Please select the sounds.map to internalize from", "Select"});
        },
        [&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            lookIn = dialog.labelText(QFileDialog::LookIn);
            accept = dialog.labelText(QFileDialog::Accept);
            dialog.setDirectory(QString::fromStdString(dir.string()));
            qtest_support::typeFileName(dialog, QString::fromStdString(file.string()));
            // QFileDialog makes its accept() protected, while the one in QDialog is public. The
            // call through the base class is virtual and still reaches the file dialog's own
            // version.
            static_cast<QDialog&>(dialog).accept();  // the Accept button
        });
    EXPECT_EQ(title, QStringLiteral("Sounds.map"));
    EXPECT_EQ(lookIn, QStringLiteral("Please select the sounds.map to internalize from"));
    EXPECT_EQ(accept, QStringLiteral("Select"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->fullPath(), std::filesystem::absolute(file).string());
    std::filesystem::remove_all(dir);
}

// Each dialog starts in the folder it is given; else where the last file chosen
// in an open dialog lies; before any, in the home folder. A cancelled dialog
// and a save dialog change nothing.
TEST(QtUiTest, FileDialogsStartWhereTheLastFileWasChosenElseAtHome) {
    platform::FileType("Halo Map File", ".map", "BLAH", "BLAH").toString();
    fixture::TempDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    // The contents do not matter here; the file has to exist so that the dialog can accept it.
    const FolderItemPtr chosen = dir.write("a/chosen.map", fixture::Bytes(4));
    const FolderItemPtr folderA = chosen->parent();
    const FolderItemPtr folderB = dir.item("b");
    const QString home = QDir::homePath();
    const QString a = QString::fromStdString(folderA->fullPath());
    const QString b = QString::fromStdString(folderB->fullPath());

    struct Case {
        const char* label;
        bool save;
        FolderItemPtr folder;
        QString expected;
        FolderItemPtr answer;  // the file accepted; null: cancelled
    };
    // The order matters, as the cases share one ui. The first accepts a/chosen.map, which makes
    // "a" the fallback for those after it. The third starts in "b" and is cancelled, and the cases
    // after it still expect "a", so a cancelled dialog has not moved the fallback.
    const std::vector<Case> cases = {
        {"first open", false, nullptr, home, chosen},
        {"open after a choice", false, nullptr, a, nullptr},
        {"open given a folder", false, folderB, b, nullptr},
        {"open given a file, not a folder", false, chosen, a, nullptr},
        {"open given a missing folder", false, dir.item("missing"), a, nullptr},
        {"save", true, nullptr, a, nullptr},
        {"save given a folder", true, folderB, b, nullptr},
    };
    // One ui for the whole loop, so that the folder of the file chosen in the first case can carry
    // over to the later ones.
    platform::QtUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString started, proposed;
        FolderItemPtr result;
        runWorkerAnsweringDialog<QFileDialog>(
            [&] {
                if (c.save) {
                    platform::SaveDialogSpec spec{"Halo Map File", "out.map", "", c.folder};
                    result = ui.saveFileDialog(spec);
                } else {
                    platform::OpenDialogSpec spec{"Halo Map File", "", "", "", c.folder};
                    result = ui.openFileDialog(spec);
                }
            },
            [&](QFileDialog& dialog) {
                // Read before a path is typed, so that it is the folder the dialog opened in and
                // not one the answer led it to.
                started = dialog.directory().absolutePath();
                // "fileNameEdit" is the object name of the name field inside Qt's own file dialog.
                if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) proposed = name->text();
                if (!c.answer) return dialog.reject();
                qtest_support::typeFileName(dialog, QString::fromStdString(c.answer->fullPath()));
                static_cast<QDialog&>(dialog).accept();
            });
        EXPECT_EQ(started.toStdString(), c.expected.toStdString());
        if (c.save) {
            EXPECT_EQ(proposed.toStdString(), "out.map");
        }
        EXPECT_EQ(result != nullptr, c.answer != nullptr);
    }
}

// Qt's box is as wide as its short message ("Error") and wraps the explanation
// to it; the explanation gets the width of its longest line, up to the reading
// width, beyond which it wraps.
TEST(QtUiTest, MessageDialogIsAsWideAsItsText) {
    struct Case {
        std::string explanation;
        int lines;
    };
    // The third text has two line breaks of its own, so 3 lines mean that nothing was wrapped. The
    // fourth has none, so its 2 lines come from wrapping at the reading width.
    const std::vector<Case> cases = {
        {"ERROR: SBSP 2 location differs between FROM and TO", 1},
        {"ERROR: FROM and TO map files have different SBSP counts", 1},
        {"Error: the following tags could not be imported:\nsbsp: levels\\test\\a\nsbsp: b", 3},
        {"ERROR: Unable to expand bitm: levels\\test\\bloodgulch\\bitmaps\\a very long name for the "
         "bitmap of the ground under the far base",
         2},
    };
    platform::QtUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explanation);
        platform::MessageDialogSpec spec;
        spec.message = "Error";
        spec.explanation = c.explanation;
        spec.actionCaption = "Ok";
        int lines = 0;
        runWorkerAnsweringDialog<QMessageBox>([&] { ui.messageDialog(spec); },
                                              [&](QMessageBox& box) {
                                                  // Counted while the box is on screen, because the
                                                  // wrapping depends on the width the label really
                                                  // got.
                                                  lines = qtest_support::linesOf(qtest_support::labelShowing(
                                                      box, QString::fromStdString(c.explanation)));
                                                  box.buttons().front()->click();
                                              });
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(QtUiTest, SchedulerDriverStopsWhenNoThreadRemains) {
    platform::installQtScheduler();
    // The driver is a child of the application object, which is how it can be found here without
    // an accessor.
    platform::QtSchedulerDriver* driver = QCoreApplication::instance()->findChild<platform::QtSchedulerDriver*>();
    ASSERT_NE(driver, nullptr);
    int passes = 0;
    auto worker = std::make_shared<FunctionThread>([&] {
        for (int i = 0; i < 3; ++i) {
            ++passes;
            platform::yield_now();
        }
    });
    worker->Run();
    // Run() alone must wake the driver; the event loop has not started yet.
    EXPECT_TRUE(driver->active());
    QEventLoop loop;
    QTimer poll;
    // Waits for the driver, not the worker, to stop. The worker's state is checked afterwards, so
    // a driver that stopped too early would be caught there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!driver->active()) loop.quit();
    });
    poll.start(1);
    loop.exec();
    EXPECT_TRUE(worker->finished());
    // The worker gives up its turn after each count, so reaching 3 takes a resumption after the
    // first and the second yield, and a last one to finish.
    EXPECT_EQ(passes, 3);
}

}  // namespace
