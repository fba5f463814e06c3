// The generic progress window as the scripted ui records it.
#include <gtest/gtest.h>

#include <vector>

#include "import/progress_window.h"
#include "platform/scripted_ui.h"

namespace {

using platform::UiEvent;

TEST(ProgressWindow, OpensWithItsTitleAndLayout) {
    // Must exist before the window, whose constructor already opens it: the event is recorded with
    // no further call. Locals are destroyed in reverse order, so the window also goes first.
    platform::ScopedScriptedUi ui;
    Progress_Window window("Tag Import");
    const auto opened = ui->ofKind(UiEvent::Kind::WindowOpened);
    // Stops the test here if the count is wrong, since the next line takes the first element.
    ASSERT_EQ(opened.size(), 1u);
    const platform::WindowSpec& spec = opened[0].windowSpec;
    EXPECT_EQ(spec.title, "Tag Import");
    EXPECT_EQ(spec.width, 327);
    EXPECT_EQ(spec.height, 100);
    EXPECT_EQ(spec.kind, platform::WindowKind::MovableModal);
    EXPECT_FALSE(spec.closeBox);
    EXPECT_FALSE(spec.resizable);
    EXPECT_FALSE(spec.maximizeBox);
    EXPECT_TRUE(spec.minimizeBox);
    ASSERT_EQ(spec.controls.size(), 3u);
    EXPECT_EQ(spec.controls[0].name, "StaticText1");
    EXPECT_EQ(spec.controls[0].text, "Stand By");
    EXPECT_TRUE(spec.controls[0].bold);
    EXPECT_EQ(spec.controls[0].width, 60);
    EXPECT_EQ(spec.controls[1].name, "StaticText2");
    EXPECT_EQ(spec.controls[1].text, "Action in progress:");
    EXPECT_FALSE(spec.controls[1].bold);
    EXPECT_EQ(spec.controls[1].width, 287);
    EXPECT_EQ(spec.controls[2].kind, platform::ControlKind::ProgressBar);
    EXPECT_EQ(spec.controls[2].width, 287);
    EXPECT_EQ(spec.controls[2].maximum, 100);
    // Left, top, width, height of each control.
    const std::vector<std::vector<int>> boxes = {{20, 14, 60, 20}, {20, 37, 287, 20}, {20, 69, 287, 11}};
    // The boxes leave equal margins of 20: 20 + 287 + 20 is the window width 327, and the bar ends
    // at 69 + 11 = 80 of the height 100.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& c = spec.controls[i];
        EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}), boxes[i]) << c.name;
    }
    EXPECT_EQ(spec.controls[2].value, 0);
    EXPECT_EQ(window.window()->text("StaticText2"), "Action in progress:");
}

TEST(ProgressWindow, TickSetsTheBarThenTheStatusLine) {
    platform::ScopedScriptedUi ui;
    Progress_Window window("Reorder");
    window.tick("Importing Tags", 50);
    // Going back to 0 is recorded like any other tick, so the window neither ignores a lower value
    // nor holds the bar at its highest.
    window.tick("Importing Tags", 0);
    EXPECT_EQ(ui->valuesSet("Reorder", "ProgressBar1"), (std::vector<int>{50, 0}));
    EXPECT_EQ(ui->textsSet("Reorder", "StaticText2"),
              (std::vector<std::string>{"Importing Tags: 50%", "Importing Tags: 0%"}));
    // Event 0 is the opening of the window. The first tick must follow directly with the bar at 1
    // and the text at 2; the filtered lists above cannot show this order between the two kinds.
    const auto& events = ui->events;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1].kind, UiEvent::Kind::ValueSet);
    EXPECT_EQ(events[2].kind, UiEvent::Kind::TextSet);
    window.close();
    EXPECT_EQ(ui->windowsClosed(), (std::vector<std::string>{"Reorder"}));
}

}  // namespace
