// The rebuild progress window and the generic progress window as Qt shows
// them: title, size, window kind, controls and texts, the tick, and that the
// user cannot close them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <string>

#include "import/progress_window.h"
#include "platform/qt/qt_ui.h"
#include "write/map_rebuild_window.h"

namespace {

class ProgressWindowsTest : public ::testing::Test {
protected:
    // Saves the current ui before replacing it, since the setting is shared by the whole test
    // program. Each test then constructs its window, which opens on the Qt ui.
    void SetUp() override {
        previous_ = platform::currentUi();
        platform::setUi(std::make_shared<platform::QtUi>());
    }
    void TearDown() override {
        // Restored before events are processed, so whatever runs next finds the earlier ui in
        // place.
        platform::setUi(previous_);
        QApplication::processEvents();
    }

    // The visible top-level window with that title (the one our window opened).
    static QWidget* shown(const QString& title) {
        // Stays null when no visible window has the title, which the helpers below check for.
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) found = w;
        return found;
    }

private:
    std::shared_ptr<platform::Ui> previous_;
};

// The values in which the two windows differ; the positions, the height and the bar's range are
// the same for both and stand in expectLayout.
struct Expected {
    const char* title;
    int width;
    int standByWidth;
    // Also the width of the bar, which lines up with the status line.
    int statusWidth;
    const char* status;
};

// A failed ASSERT here returns only from this helper, and the calling test goes on to its next
// step.
void expectLayout(QWidget* w, const Expected& e) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString(e.title));
    EXPECT_EQ(w->size(), QSize(e.width, 100));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizeable";
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));

    auto* standBy = w->findChild<QLabel*>("StaticText1");
    auto* status = w->findChild<QLabel*>("StaticText2");
    auto* bar = w->findChild<QProgressBar*>("ProgressBar1");
    ASSERT_TRUE(standBy && status && bar);
    // The left edge is 20 and the status width fills the rest up to an equal right margin: 20 +
    // 298 + 20 = 338 for the rebuild window, 20 + 287 + 20 = 327 for the other.
    EXPECT_EQ(standBy->geometry(), QRect(20, 14, e.standByWidth, 20));
    EXPECT_EQ(standBy->text(), "Stand By");
    EXPECT_TRUE(standBy->font().bold());
    EXPECT_EQ(status->geometry(), QRect(20, 37, e.statusWidth, 20));
    EXPECT_EQ(status->text(), QString(e.status));
    EXPECT_FALSE(status->font().bold());
    EXPECT_EQ(bar->geometry(), QRect(20, 69, e.statusWidth, 11));
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
}

// A tick shows on the bar and in the status line; a close request from the
// user leaves the window open; the owner's close does close it.
template <class WindowT>
void expectTicksAndStaysOpen(WindowT& window, QWidget* w) {
    // Checked again because expectLayout cannot end the test when the window was not found.
    ASSERT_NE(w, nullptr);
    window.tick("Writing tag data", 37);
    EXPECT_EQ(w->findChild<QProgressBar*>("ProgressBar1")->value(), 37);
    EXPECT_EQ(w->findChild<QLabel*>("StaticText2")->text(), "Writing tag data: 37%");
    // A new label with a lower number replaces the whole line, so nothing of the previous step's
    // text remains.
    window.tick("Writing header", 0);
    EXPECT_EQ(w->findChild<QLabel*>("StaticText2")->text(), "Writing header: 0%");

    // QWidget::close returns false when the widget refuses the close event.
    EXPECT_FALSE(w->close());
    // A new event starts out accepted, so finding it not accepted proves that the window refused
    // it. sendEvent delivers it before returning, with no event loop needed.
    QCloseEvent event;
    QApplication::sendEvent(w, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(w->isVisible());

    // The same widget that refused the user must give way here, so the refusal must not block the
    // owner's own call.
    window.close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ProgressWindowsTest, MapRebuildWindow) {
    Map_Rebuild_Window window;
    QWidget* w = shown("Map Rebuilding");
    expectLayout(w, {"Map Rebuilding", 338, 71, 298, "Rebuilding map:"});
    expectTicksAndStaysOpen(window, w);
}

TEST_F(ProgressWindowsTest, ProgressWindowTakesItsTitle) {
    Progress_Window window("Tag Import");
    QWidget* w = shown("Tag Import");
    expectLayout(w, {"Tag Import", 327, 60, 287, "Action in progress:"});
    // The platform window held by the object must wrap the very widget found by title, not merely
    // one that looks like it.
    EXPECT_EQ(platform::QtUi::widgetOf(window.window()), w);
    window.tick("Importing Tags", 50);
    EXPECT_EQ(w->findChild<QLabel*>("StaticText2")->text(), "Importing Tags: 50%");
    // Comes last because it closes the window. Its first tick also takes the bar back from 50 to
    // 37.
    expectTicksAndStaysOpen(window, w);
}

}  // namespace
