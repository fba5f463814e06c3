// The application end to end on the offscreen platform: started as the program
// starts, driven through its window inside the real Qt event loop, with the Qt
// windows and message boxes of the ui; only the file choosers are scripted.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/velquor.h"
#include "app/window1.h"
#include "platform/cooperative_thread.h"
#include "platform/qt/qt_scheduler_driver.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui.h"
#include "map/meta.h"
#include "support/map_fixture.h"
#include "support/rebuilt_map_checker.h"
#include "write/map_writer.h"

namespace {

using platform::FolderItemPtr;
using platform::Scheduler;

class RecordingUi;

// A Qt window of the ui that logs what is done to it.
class RecordingWindow : public platform::Window {
public:
    RecordingWindow(platform::WindowPtr inner, RecordingUi& ui, std::string title)
        : inner_(std::move(inner)), ui_(ui), title_(std::move(title)) {}
    void setText(const std::string& control, const std::string& text) override;
    void setValue(const std::string& control, int value) override { inner_->setValue(control, value); }
    std::string text(const std::string& control) const override { return inner_->text(control); }
    int value(const std::string& control) const override { return inner_->value(control); }
    void close() override;
    bool isOpen() const override { return inner_->isOpen(); }

private:
    platform::WindowPtr inner_;
    RecordingUi& ui_;
    std::string title_;
};

// The Qt ui with its file choosers scripted and a log of windows and messages.
class RecordingUi : public platform::Ui {
public:
    platform::QtUi qt;
    std::deque<FolderItemPtr> openAnswers;
    std::deque<FolderItemPtr> saveAnswers;
    // "open T", "close T", "box TEXT", "error TEXT"; "open T (not shown)" /
    // "close T (still shown)" when the Qt window was not in that state.
    std::vector<std::string> log;
    // Texts set on each window, by title.
    std::map<std::string, std::vector<std::string>> texts;
    // Called on the worker after each text set on a window.
    std::function<void(const std::string& title, const std::string& text)> onText;

    platform::DialogButton messageDialog(const platform::MessageDialogSpec& spec) override {
        log.push_back("error " + spec.explanation);
        return qt.messageDialog(spec);
    }
    void messageBox(const std::string& text) override {
        log.push_back("box " + text);
        qt.messageBox(text);
    }
    FolderItemPtr openFileDialog(const platform::OpenDialogSpec&) override { return take(openAnswers); }
    FolderItemPtr saveFileDialog(const platform::SaveDialogSpec&) override { return take(saveAnswers); }
    platform::WindowPtr openWindow(const platform::WindowSpec& spec) override {
        platform::WindowPtr inner = qt.openWindow(spec);
        QWidget* widget = platform::QtUi::widgetOf(inner);
        log.push_back("open " + spec.title + (widget && widget->isVisible() ? "" : " (not shown)"));
        return std::make_shared<RecordingWindow>(inner, *this, spec.title);
    }

private:
    static FolderItemPtr take(std::deque<FolderItemPtr>& answers) {
        if (answers.empty()) return nullptr;
        FolderItemPtr file = answers.front();
        answers.pop_front();
        return file;
    }
};

void RecordingWindow::setText(const std::string& control, const std::string& text) {
    inner_->setText(control, text);
    ui_.texts[title_].push_back(text);
    if (ui_.onText) ui_.onText(title_, text);
}

void RecordingWindow::close() {
    QWidget* widget = platform::QtUi::widgetOf(inner_);
    inner_->close();
    ui_.log.push_back("close " + title_ + (widget && widget->isVisible() ? " (still shown)" : ""));
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class AppEndToEndTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
    std::shared_ptr<platform::Ui> previousUi;
    fixture::TempDir dir;
    Window1* window = nullptr;
    std::shared_ptr<velquor> worker;
    std::vector<std::string> answered;  // texts of the message boxes answered, in order
    int ticksWhileSwapping = 0;

    void SetUp() override {
        previousUi = platform::currentUi();
        platform::setUi(ui);
        platform::installQtScheduler();
        App::startUp(*qApp);
        window = Window1::instance();
        QObject::connect(window, &Window1::swapStarted, [this](const std::shared_ptr<velquor>& w) { worker = w; });
    }

    void TearDown() override {
        App::shutDown();
        // Windows of threads that were dropped at shut-down (the program exits there).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                w->hide();
                w->deleteLater();
            }
        QApplication::processEvents();
        platform::setUi(previousUi);
    }

    // Runs the application's event loop until Quit or until the swap started by
    // `drive` has ended. A main-loop timer answers each message box with its
    // first button, as a user would.
    int runEventLoop(std::function<void()> drive) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (Scheduler::instance().hasThreads()) ++ticksWhileSwapping;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !box->buttons().isEmpty()) {
                    answered.push_back(box->text().toStdString() +
                                       (box->informativeText().isEmpty() ? "" : " / " + box->informativeText().toStdString()) +
                                       " / " + box->buttons().front()->text().toStdString());
                    box->buttons().front()->click();
                }
            if (worker && !Scheduler::instance().hasThreads()) QCoreApplication::exit(0);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the swap did not end";
            QCoreApplication::exit(99);
        });
        poll.start(2);
        guard.start(60000);
        QTimer::singleShot(0, drive);
        return QApplication::exec();
    }

    // Chooses FROM and TO through the window and presses SWAP.
    void pressThrough(const FolderItemPtr& from, const FolderItemPtr& to, const FolderItemPtr& out) {
        ui->openAnswers = {from, to};
        ui->saveAnswers = {out};
        window->from_push->click();
        window->to_push->click();
        window->swap_push->click();
    }
};

fixture::BuiltMap fromMap() {
    auto b = fixture::realisticMapBuilder({.bsp_count = 2});
    b.tag(0).name = "levels\\swap\\from_scenario";
    return b.build();
}

TEST_F(AppEndToEndTest, SwapRunsBehindItsWindowsWhileTheEventLoopRuns) {
    const FolderItemPtr from = dir.write("from.map", fromMap());
    const FolderItemPtr to = dir.write("to.map", fixture::realisticMap({.bsp_count = 2}));
    const FolderItemPtr out = dir.item("out.map");
    bool queuedCallRanDuringSwap = false;

    const int code = runEventLoop([&] {
        pressThrough(from, to, out);
        // Handled by the event loop only after SWAP has returned.
        QMetaObject::invokeMethod(
            window, [&] { queuedCallRanDuringSwap = Scheduler::instance().hasThreads(); }, Qt::QueuedConnection);
    });
    EXPECT_EQ(code, 0);

    EXPECT_EQ(ui->log, (std::vector<std::string>{"open Map Expanding", "close Map Expanding", "open Map Rebuilding",
                                                 "close Map Rebuilding", "box Map Rebuilt Successfully"}));
    EXPECT_EQ(answered, std::vector<std::string>{"Map Rebuilt Successfully / OK"});
    // The windows' status lines as the work went on.
    const auto& expanding = ui->texts["Map Expanding"];
    ASSERT_FALSE(expanding.empty());
    EXPECT_TRUE(startsWith(expanding.front(), "Loading map into memory: "));
    const auto& rebuilding = ui->texts["Map Rebuilding"];
    for (const char* label : {"Writing tag index data: ", "Writing tag name data: ", "Writing tag data: "})
        EXPECT_TRUE(std::any_of(rebuilding.begin(), rebuilding.end(),
                                [&](const std::string& t) { return startsWith(t, label); }))
            << label;

    // The main loop ran while the swap's threads were alive.
    EXPECT_TRUE(queuedCallRanDuringSwap);
    EXPECT_GT(ticksWhileSwapping, 0);

    ASSERT_TRUE(worker && worker->writer());
    EXPECT_TRUE(worker->writer()->succeeded);
    EXPECT_TRUE(fixture::checkRebuiltMap(out, *worker->writer()->map));
    auto rebuilt = fixture::readAndExpand(out);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->tags.at(static_cast<size_t>(rebuilt->base_scnr))->name, "levels\\swap\\from_scenario");

    // Back to one window, with its choices.
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown.push_back(w);
    EXPECT_EQ(shown, std::vector<QWidget*>{window});
    EXPECT_EQ(window->from_edit->text().toStdString(), from->fullPath());
    EXPECT_EQ(window->to_edit->text().toStdString(), to->fullPath());
}

TEST_F(AppEndToEndTest, FailingSwapShowsOneErrorAndWritesNothing) {
    const FolderItemPtr from = dir.write("from.map", fromMap());
    fixture::BuiltMap bad = fixture::realisticMap({.bsp_count = 2});
    const int bitmap = bad.layout.indexOf(fixture::names::bitmap);
    bad = bad.withU32(bad.layout.tag(bitmap).element_offsets.at(0) + 24, 0x7FFF0000u);
    const FolderItemPtr to = dir.write("to.map", bad);

    EXPECT_EQ(runEventLoop([&] { pressThrough(from, to, dir.item("out.map")); }), 0);
    const std::string message = std::string("ERROR: Unable to expand bitm: ") + fixture::names::bitmap;
    EXPECT_EQ(ui->log, (std::vector<std::string>{"open Map Expanding", "close Map Expanding", "error " + message}));
    EXPECT_EQ(answered, std::vector<std::string>{"Error / " + message + " / Ok"});
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"from.map", "to.map"}));
    EXPECT_FALSE(Scheduler::instance().hasThreads());
    ASSERT_TRUE(worker);
    EXPECT_FALSE(worker->writer());
}

// Quit, or closing the main window, while a swap runs ends the program at once;
// the TO file and an existing output are left as they were, with no temporary file.
struct QuitCase {
    const char* label;
    const char* window;       // the progress window during which the user quits
    const char* textPrefix;   // its status line at that moment
    bool byClosingTheWindow;  // else the Quit item
};

class AppQuitTest : public AppEndToEndTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(AppQuitTest, QuitDuringASwapLeavesTheFilesAsTheyWere) {
    const QuitCase& c = GetParam();
    const FolderItemPtr from = dir.write("from.map", fromMap());
    const fixture::BuiltMap toMap = fixture::realisticMap({.bsp_count = 2});
    const FolderItemPtr to = dir.write("to.map", toMap);
    const fixture::Bytes previous = fixture::patternBytes(1000, 42);
    const FolderItemPtr out = dir.write("out.map", previous);

    bool quitSent = false;
    std::set<std::string> filesWhenQuitting;
    ui->onText = [&](const std::string& title, const std::string& text) {
        if (quitSent || title != c.window || !startsWith(text, c.textPrefix)) return;
        quitSent = true;
        filesWhenQuitting = filesIn(dir.path());
        if (c.byClosingTheWindow)
            window->close();
        else
            window->FileQuit()->trigger();
        // Let the event loop see it, as it does at the worker's next pass.
        platform::yield_now();
    };
    const int code = runEventLoop([&] { pressThrough(from, to, out); });
    ASSERT_TRUE(quitSent);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(Scheduler::instance().hasThreads());  // the swap was still running

    // What the program does after its event loop.
    App::shutDown();
    EXPECT_FALSE(Scheduler::instance().hasThreads());
    EXPECT_EQ(fixture::TempDir::read(to->path()), toMap.bytes);
    EXPECT_EQ(fixture::TempDir::read(out->path()), previous);
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"from.map", "to.map", "out.map"}));
    // No question was asked and no closing message shown.
    EXPECT_TRUE(answered.empty());
    EXPECT_TRUE(std::none_of(ui->log.begin(), ui->log.end(), [](const std::string& e) {
        return startsWith(e, "box ") || startsWith(e, "error ");
    }));
    if (std::string(c.window) == "Map Rebuilding") {
        // The writer had its temporary file open.
        EXPECT_EQ(filesWhenQuitting.size(), 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppQuitTest,
    ::testing::Values(QuitCase{"QuitItemWhileRebuilding", "Map Rebuilding", "Writing tag data", false},
                      QuitCase{"ClosingTheWindowWhileRebuilding", "Map Rebuilding", "Writing tag data", true},
                      QuitCase{"QuitItemWhileExpanding", "Map Expanding", "Loading map into memory: ", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
