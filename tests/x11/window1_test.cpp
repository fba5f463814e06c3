// The main window as a user meets it, on a real X server with the real Qt
// dialogs: the FROM, TO and save dialogs start where the maps are, the save
// dialog asks before it replaces a file, and the messages of a swap read at a
// glance. Each step waits for what the user would see, then clicks or types.
#include "app/window1.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/velquor.h"
#include "platform/cooperative_thread.h"
#include "platform/qt/qt_scheduler_driver.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_writer.h"
#include "qt/label_lines.h"
#include "x11/x11_session.h"

namespace {

namespace fs = std::filesystem;
using platform::FolderItemPtr;
using qtest_support::labelShowing;
using qtest_support::linesOf;

// What a user does, in order: each step waits until `ready` holds (what the
// user waits to see), then does `act`. An act may open a modal dialog and so
// return only when it closes; acts therefore run from timers of their own while
// the later steps go on inside that dialog.
class UserScript {
public:
    void step(std::string what, std::function<bool()> ready, std::function<void()> act = [] {}) {
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    }

    // Runs the steps in the event loop. On a step that still waits after
    // `seconds`, closes every dialog left open and returns that step's name;
    // empty when every step ran.
    std::string run(int seconds) {
        QEventLoop loop;
        size_t next = 0;
        int acting = 0;
        bool abandoned = false;
        std::string waiting;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (abandoned) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
            } else if (next < steps_.size() && steps_[next].ready()) {
                std::function<void()> act = steps_[next].act;
                ++next;
                ++acting;
                QTimer::singleShot(0, [act, &acting] {
                    act();
                    --acting;
                });
            }
            if ((next == steps_.size() || abandoned) && acting == 0) loop.quit();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            waiting = next < steps_.size() ? steps_[next].what : "the last step to finish";
            waiting += "; shown:" + shownWindows();
            abandoned = true;
        });
        poll.start(20);
        guard.start(seconds * 1000);
        loop.exec();
        return waiting;
    }

private:
    // The windows on the screen, for a report.
    static std::string shownWindows() {
        std::string list;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            list += std::string(" [") + w->metaObject()->className() + " \"" + w->windowTitle().toStdString() + "\"";
            if (auto* box = qobject_cast<QMessageBox*>(w))
                list += " " + box->text().toStdString() + " / " + box->informativeText().toStdString();
            list += "]";
        }
        return list;
    }

    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
};

// The first visible window of type T that `which` accepts.
template <typename T>
T* shown(const std::function<bool(T&)>& which = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!which || which(*t))) return t;
    return nullptr;
}

bool exposed(QWidget* w) { return w && w->windowHandle() && w->windowHandle()->isExposed(); }

// The test's X server runs no window manager, which would give a new window
// the keyboard: this does so, and holds once the window is shown and has it.
bool readyForTheUser(QWidget* w) {
    if (!exposed(w)) return false;
    if (QApplication::activeWindow() == w) return true;
    w->activateWindow();
    return false;
}

bool noDialogShown() { return shown<QDialog>() == nullptr; }

// Holds once it has been asked for `ms` milliseconds: time for a window to be painted.
std::function<bool()> after(int ms) {
    auto clock = std::make_shared<QElapsedTimer>();
    return [clock, ms] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed() >= ms;
    };
}

std::string canonicalPath(const QString& path) { return QFileInfo(path).canonicalFilePath().toStdString(); }
std::string canonicalPath(const fs::path& path) { return canonicalPath(QString::fromStdString(path.string())); }

QLineEdit* fileNameField(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>("fileNameEdit"); }

// Types into a field as a user does: click into it, select what is there, type
// over it, press Return.
void typeAndEnter(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

QAbstractButton* buttonCaptioned(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* b : box.buttons())
        if (b->text().remove(QLatin1Char('&')) == caption) return b;
    return nullptr;
}

QStringList captionsOf(QMessageBox& box) {
    QStringList captions;
    for (QAbstractButton* b : box.buttons()) captions << b->text();
    return captions;
}

// The window as the X server shows it, kept as a build artifact for a person to look at.
QString screenshot(QWidget* w, const QString& name) {
    const char* env = std::getenv("VELQUOR_ARTIFACT_DIR");
    const QString folder = (env && *env ? QString::fromLocal8Bit(env)
                                        : QCoreApplication::applicationDirPath() + "/../artifacts") +
                           "/dialogs";
    if (!QDir().mkpath(folder)) return {};
    const QString file = QDir(folder).absoluteFilePath(name);
    const QPixmap shot = w->screen()->grabWindow(w->winId());
    if (shot.isNull() || !shot.save(file)) return {};
    std::printf("screenshot: %s\n", canonicalPath(file).c_str());
    return file;
}

// The realistic map with its second structure BSP placed 4 bytes further on
// (its record's offset), so a HIGH swap with the realistic map is refused.
fixture::BuiltMap withMovedSecondRecord() {
    fixture::BuiltMap m = fixture::realisticMap({.bsp_count = 2});
    const size_t at = m.layout.bsp_records[1].record_offset;
    return m.withU32(at, m.bytes.u32(at) + 4);
}

class Window1OnX11Test : public ::testing::Test {
protected:
    const fs::path home = x11::session().home;
    Window1* window = nullptr;
    std::vector<std::shared_ptr<velquor>> workers;

    void SetUp() override {
        platform::setUi(std::make_shared<platform::QtUi>());
        platform::installQtScheduler();
        App::startUp(*qApp);
        window = Window1::instance();
        QObject::connect(window, &Window1::swapStarted,
                         [this](const std::shared_ptr<velquor>& w) { workers.push_back(w); });
    }
    void TearDown() override {
        App::shutDown();
        QApplication::processEvents();
        platform::setUi(nullptr);
    }

    static FolderItemPtr writeMap(const fs::path& path, const fixture::BuiltMap& map) {
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(fixture::writeFile(path, map.bytes.vec()));
        return platform::FolderItem::fromPath(path);
    }
};

TEST_F(Window1OnX11Test, DialogsStartWhereTheMapsAreAndMessagesReadAtAGlance) {
    const fs::path fromFolder = home / "maps" / "from";
    const fs::path toFolder = home / "maps" / "to";
    const FolderItemPtr from = writeMap(fromFolder / "from.map", fixture::realisticMap({.bsp_count = 2}));
    const FolderItemPtr moved = writeMap(fromFolder / "moved.map", withMovedSecondRecord());
    const FolderItemPtr to = writeMap(toFolder / "to.map", fixture::realisticMap({.bsp_count = 2}));
    const fixture::Bytes toBytes = fixture::TempDir::read(to->path());
    const QString errorText = "ERROR: SBSP 2 location differs between FROM and TO";

    // What the user saw on the way.
    QString fromStart, toStart, saveStart, proposed, replaceQuestion, secondSaveProposed, secondFromStart;
    QString successShot, errorShot;
    int successLines = 0, errorLines = 0;
    QStringList errorButtons;
    QString errorMessage;
    QMessageBox::Icon errorIcon = QMessageBox::NoIcon;

    auto openDialog = [] {
        return shown<QFileDialog>([](QFileDialog& d) { return d.acceptMode() == QFileDialog::AcceptOpen; });
    };
    auto saveDialog = [] {
        return shown<QFileDialog>([](QFileDialog& d) { return d.acceptMode() == QFileDialog::AcceptSave; });
    };
    auto box = [](const QString& text) {
        return shown<QMessageBox>(
            [text](QMessageBox& b) { return b.text() == text || b.informativeText() == text; });
    };

    UserScript user;
    user.step("the main window", [&] { return readyForTheUser(window); },
              [&] { QTest::mouseClick(window->from_push, Qt::LeftButton); });
    // Nothing chosen yet: the home folder.
    user.step("the FROM dialog", [&] { return readyForTheUser(openDialog()); },
              [&] {
                  QFileDialog* d = openDialog();
                  fromStart = d->directory().absolutePath();
                  typeAndEnter(fileNameField(*d), QString::fromStdString(from->fullPath()));
              });
    user.step("FROM chosen", [&] { return window->from_f && noDialogShown(); },
              [&] { QTest::mouseClick(window->to_push, Qt::LeftButton); });
    // The TO dialog opens where FROM was chosen; the user goes on to another folder.
    user.step("the TO dialog", [&] { return readyForTheUser(openDialog()); },
              [&] {
                  QFileDialog* d = openDialog();
                  toStart = d->directory().absolutePath();
                  typeAndEnter(fileNameField(*d), QString::fromStdString(to->fullPath()));
              });
    user.step("TO chosen", [&] { return window->to_f && noDialogShown(); },
              [&] { QTest::mouseClick(window->swap_push, Qt::LeftButton); });
    // The save dialog opens beside the TO map with its name; accepting the name
    // as it is asks before replacing the TO map.
    user.step("the save dialog", [&] { return readyForTheUser(saveDialog()); },
              [&] {
                  QFileDialog* d = saveDialog();
                  saveStart = d->directory().absolutePath();
                  proposed = fileNameField(*d)->text();
                  QTest::keyClick(fileNameField(*d), Qt::Key_Return);
              });
    user.step("the question before replacing",
              [&] { return readyForTheUser(shown<QMessageBox>([](QMessageBox& b) { return b.parent() != nullptr; })); },
              [&] {
                  QMessageBox* q = shown<QMessageBox>();
                  replaceQuestion = q->text();
                  QTest::mouseClick(buttonCaptioned(*q, "No"), Qt::LeftButton);
              });
    user.step("the save dialog again", [&] { return !shown<QMessageBox>() && readyForTheUser(saveDialog()); },
              [&] { typeAndEnter(fileNameField(*saveDialog()), "swapped.map"); });
    user.step("the success message", [&] { return readyForTheUser(box("Map Rebuilt Successfully")); });
    user.step("the success message painted", after(300), [&] {
        QMessageBox* b = box("Map Rebuilt Successfully");
        successShot = screenshot(b, "success_message.png");
        successLines = linesOf(labelShowing(*b, b->text()));
        QTest::mouseClick(b->buttons().value(0), Qt::LeftButton);
    });
    // A second swap: FROM again, now from the TO map's folder, the last chosen.
    user.step("the swap ended", [&] { return noDialogShown() && !platform::Scheduler::instance().hasThreads(); },
              [&] { QTest::mouseClick(window->from_push, Qt::LeftButton); });
    user.step("the second FROM dialog", [&] { return readyForTheUser(openDialog()); },
              [&] {
                  QFileDialog* d = openDialog();
                  secondFromStart = d->directory().absolutePath();
                  typeAndEnter(fileNameField(*d), QString::fromStdString(moved->fullPath()));
              });
    user.step("the second FROM chosen",
              [&] { return window->from_f && window->from_f->samePath(*moved) && noDialogShown(); },
              [&] { QTest::mouseClick(window->swap_push, Qt::LeftButton); });
    user.step("the second save dialog", [&] { return readyForTheUser(saveDialog()); },
              [&] {
                  QFileDialog* d = saveDialog();
                  secondSaveProposed = fileNameField(*d)->text();
                  typeAndEnter(fileNameField(*d), "refused.map");
              });
    user.step("the error message", [&] { return readyForTheUser(box(errorText)); });
    user.step("the error message painted", after(300), [&] {
        QMessageBox* b = box(errorText);
        errorShot = screenshot(b, "error_dialog.png");
        errorLines = linesOf(labelShowing(*b, errorText));
        errorMessage = b->text();
        errorIcon = b->icon();
        errorButtons = captionsOf(*b);
        QTest::mouseClick(buttonCaptioned(*b, "Ok"), Qt::LeftButton);
    });
    user.step("the second swap ended",
              [&] { return noDialogShown() && !platform::Scheduler::instance().hasThreads(); });

    const std::string waiting = user.run(60);
    EXPECT_EQ(waiting, "") << "the user still waited for " << waiting;

    // The dialogs started where the maps are.
    EXPECT_EQ(canonicalPath(fromStart), canonicalPath(home));
    EXPECT_EQ(canonicalPath(toStart), canonicalPath(fromFolder));
    EXPECT_EQ(canonicalPath(saveStart), canonicalPath(toFolder));
    EXPECT_EQ(proposed.toStdString(), "to.map");
    EXPECT_TRUE(replaceQuestion.contains("already exists")) << replaceQuestion.toStdString();
    EXPECT_EQ(canonicalPath(secondFromStart), canonicalPath(toFolder));
    EXPECT_EQ(secondSaveProposed.toStdString(), "to.map");
    ASSERT_TRUE(window->to_f);
    EXPECT_TRUE(window->to_f->samePath(*to));

    // The new map was written beside the TO map, which is as it was.
    const FolderItemPtr out = platform::FolderItem::fromPath(toFolder / "swapped.map");
    ASSERT_EQ(workers.size(), 2u);
    ASSERT_TRUE(workers[0]->writer());
    EXPECT_TRUE(workers[0]->writer()->succeeded);
    EXPECT_TRUE(fixture::checkRebuiltMap(out, *workers[0]->writer()->map));
    EXPECT_EQ(fixture::TempDir::read(to->path()), toBytes);
    EXPECT_FALSE(fs::exists(toFolder / "refused.map"));

    // Both messages read on one line: the error with its caution icon, "Error"
    // and "Ok".
    EXPECT_EQ(successLines, 1);
    EXPECT_EQ(errorLines, 1);
    EXPECT_EQ(errorMessage.toStdString(), "Error");
    EXPECT_EQ(errorIcon, QMessageBox::Warning);
    EXPECT_EQ(errorButtons.join('|').toStdString(), "Ok");
    EXPECT_FALSE(successShot.isEmpty());
    EXPECT_FALSE(errorShot.isEmpty());

    // Nothing of the dialogs was kept for a later run.
    EXPECT_FALSE(fs::exists(home / ".config" / "QtProject.conf"));
}

}  // namespace
