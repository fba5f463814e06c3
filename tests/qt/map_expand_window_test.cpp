// The map expansion window as Qt shows it: title, size, window kind, controls
// and texts, and the tick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <memory>

#include "expand/map_expand_window.h"
#include "platform/qt/qt_ui.h"

namespace {

class MapExpandWindowTest : public ::testing::Test {
protected:
    // The Qt ui has to be current before a test constructs its window, because the constructor
    // opens it through the ui.
    void SetUp() override {
        previous_ = platform::currentUi();
        platform::setUi(std::make_shared<platform::QtUi>());
    }
    // Puts the earlier ui back so later tests don't inherit this one, then lets Qt handle events
    // still queued from the closed window.
    void TearDown() override {
        platform::setUi(previous_);
        QApplication::processEvents();
    }

    // Finds the window by title among the visible ones. Gives null when none matches and the last
    // match when several do. The caller does not own the result.
    static QWidget* shown(const QString& title) {
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) found = w;
        return found;
    }

private:
    std::shared_ptr<platform::Ui> previous_;
};

TEST_F(MapExpandWindowTest, LayoutTextsAndTick) {
    Map_Expand_Window window;
    QWidget* w = shown("Map Expanding");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(332, 100));
    // A widget is held at one size by making its minimum and maximum equal.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));

    auto* canvas = w->findChild<QWidget*>("Canvas1");
    auto* standBy = w->findChild<QLabel*>("StaticText1");
    auto* status = w->findChild<QLabel*>("StaticText2");
    auto* bar = w->findChild<QProgressBar*>("ProgressBar1");
    // findChild gives null when either the name or the type differs, so all four are checked
    // before use.
    ASSERT_TRUE(canvas && standBy && status && bar);
    // Across, 20 + 66 leaves a gap of 12 before the texts at 98, and 98 + 214 leaves 20 of the
    // width 332. The canvas and the bar both end at 80.
    EXPECT_EQ(canvas->geometry(), QRect(20, 14, 66, 66));
    EXPECT_EQ(standBy->geometry(), QRect(98, 14, 65, 20));
    EXPECT_EQ(standBy->text(), "Stand By");
    EXPECT_TRUE(standBy->font().bold());
    EXPECT_EQ(status->geometry(), QRect(98, 37, 214, 20));
    EXPECT_EQ(status->text(), "Loading map into memory:");
    EXPECT_FALSE(status->font().bold());
    EXPECT_EQ(bar->geometry(), QRect(98, 69, 214, 11));
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    // This tick takes only the percentage; the words of the status line stay fixed and the number
    // is added after the colon.
    window.tick(42);
    EXPECT_EQ(bar->value(), 42);
    EXPECT_EQ(status->text(), "Loading map into memory: 42%");
    window.tick(100);
    EXPECT_EQ(status->text(), "Loading map into memory: 100%");

    window.close();
    EXPECT_FALSE(w->isVisible());
}

}  // namespace
