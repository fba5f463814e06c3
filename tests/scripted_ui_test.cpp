/*
 * Checks the scripted user interface that stands in for a real one: dialogs take their answers
 * from queues filled beforehand, and calls leave events that a test reads back in order. Two
 * helpers build the dialog and window specs that the tests share. Several tests drive a local
 * ScriptedUi directly. Others install one as the current Ui, or ask for the default with
 * setUi(nullptr); the current Ui is shared state, so it has to be put back when such a test ends.
 */
#include "platform/scripted_ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cooperative_thread.h"

namespace {

using platform::DialogButton;
using platform::UiEvent;

platform::MessageDialogSpec errorSpec(const std::string& explanation) {
    platform::MessageDialogSpec spec;
    spec.icon = platform::DialogIcon::Caution;
    spec.message = "Error";
    spec.explanation = explanation;
    spec.actionCaption = "Ok";
    return spec;
}

platform::WindowSpec progressSpec() {
    platform::WindowSpec spec;
    spec.title = "Progress";
    spec.width = 300;
    spec.height = 80;
    // The last number of a control is its starting value (5 for Bar), and the string after the
    // four numbers is its starting text; the window tests below rely on both.
    spec.controls = {
        {platform::ControlKind::StaticText, "Status", 10, 10, 280, 16, "Starting", true, 100, 0},
        {platform::ControlKind::ProgressBar, "Bar", 10, 40, 280, 16, "", false, 100, 5},
    };
    return spec;
}

TEST(ScriptedUiTest, RecordsDialogsAndAnswersFromQueuesThenCancels) {
    platform::ScriptedUi ui;
    // One answer serves two dialogs: the first takes Alternate, the second finds the queue empty
    // and gets Cancel, although its spec has no cancel caption.
    ui.dialogAnswers = {DialogButton::Alternate};
    auto chosen = platform::FolderItem::fromPath("/tmp/chosen.map");
    ui.openAnswers = {chosen};

    platform::MessageDialogSpec question = errorSpec("Replace it?");
    question.alternateCaption = "Keep";
    question.cancelCaption = "Cancel";
    EXPECT_EQ(ui.messageDialog(question), DialogButton::Alternate);
    EXPECT_EQ(ui.messageDialog(errorSpec("second")), DialogButton::Cancel);
    ui.messageBox("Done");
    EXPECT_EQ(ui.openFileDialog({"Halo Map File", "Sounds.map", "Please select", "Select"}), chosen);
    // The open queue held one item, so the second call gives null, as does the save dialog, whose
    // queue was never filled.
    EXPECT_EQ(ui.openFileDialog({}), nullptr);
    EXPECT_EQ(ui.saveFileDialog({"Halo Map File", "out.map", ""}), nullptr);

    // Two message dialogs, one message box, two open dialogs and one save dialog, in call order:
    // index 3 is the first open dialog and index 5 the save dialog.
    ASSERT_EQ(ui.events.size(), 6u);
    const UiEvent& first = ui.events[0];
    EXPECT_EQ(first.kind, UiEvent::Kind::MessageDialog);
    EXPECT_EQ(first.text, "Error");
    EXPECT_EQ(first.explanation, "Replace it?");
    // Captions come in the order action, alternate, cancel, and those left empty are skipped, so
    // the second dialog lists just "Ok".
    EXPECT_EQ(first.buttons, (std::vector<std::string>{"Ok", "Keep", "Cancel"}));
    EXPECT_EQ(ui.events[1].buttons, std::vector<std::string>{"Ok"});
    EXPECT_EQ(ui.dialogExplanations(), (std::vector<std::string>{"Replace it?", "second"}));
    EXPECT_EQ(ui.messageBoxes(), std::vector<std::string>{"Done"});
    EXPECT_EQ(ui.events[3].openDialog.prompt, "Please select");
    EXPECT_EQ(ui.events[3].window, "Sounds.map");
    EXPECT_EQ(ui.events[5].kind, UiEvent::Kind::SaveDialog);
    EXPECT_EQ(ui.events[5].saveDialog.proposedName, "out.map");
    EXPECT_EQ(ui.ofKind(UiEvent::Kind::OpenDialog).size(), 2u);
}

TEST(ScriptedUiTest, WindowRecordsTextsValuesAndClose) {
    platform::ScriptedUi ui;
    platform::WindowPtr w = ui.openWindow(progressSpec());
    EXPECT_EQ(w->text("Status"), "Starting");
    EXPECT_EQ(w->value("Bar"), 5);
    w->setText("Status", "Reading");
    w->setValue("Bar", 40);
    w->setValue("Bar", 90);
    EXPECT_EQ(w->text("Status"), "Reading");
    EXPECT_EQ(w->value("Bar"), 90);
    EXPECT_EQ(ui.openWindowCount(), 1);
    EXPECT_TRUE(w->isOpen());
    w->close();
    // Closing twice must record one close, and the text set afterwards must not be recorded: the
    // lists below hold one "Progress" and one "Reading".
    w->close();
    w->setText("Status", "after close");
    EXPECT_FALSE(w->isOpen());

    EXPECT_EQ(ui.windowsOpened(), std::vector<std::string>{"Progress"});
    EXPECT_EQ(ui.windowsClosed(), std::vector<std::string>{"Progress"});
    EXPECT_EQ(ui.openWindowCount(), 0);
    EXPECT_EQ(ui.textsSet("Progress", "Status"), std::vector<std::string>{"Reading"});
    // The events keep both values in order, while the window itself holds just the last, 90.
    EXPECT_EQ(ui.valuesSet("Progress", "Bar"), (std::vector<int>{40, 90}));
    EXPECT_EQ(ui.events.front().windowSpec.controls.size(), 2u);
}

TEST(ScriptedUiTest, WindowKeepsControlsItWasNotBuiltWith) {
    platform::ScriptedUi ui;
    platform::WindowPtr w = ui.openWindow(progressSpec());
    // A name the window does not know reads as an empty text and value 0 instead of failing.
    EXPECT_EQ(w->text("Other"), "");
    EXPECT_EQ(w->value("Other"), 0);
    w->setText("Other", "x");
    w->setValue("More", 3);
    EXPECT_EQ(w->text("Other"), "x");
    // Texts and values are kept apart: setting the text of "Other" gives it no value, and setting
    // the value of "More" gives it no text.
    EXPECT_EQ(w->value("Other"), 0);
    EXPECT_EQ(w->text("More"), "");
    EXPECT_EQ(w->value("More"), 3);
    EXPECT_EQ(w->text("Status"), "Starting");
    EXPECT_EQ(w->value("Bar"), 5);
}

// Without recording of window changes, the window still keeps its texts and
// values, and its opening and closing are recorded.
TEST(ScriptedUiTest, WindowChangesNeedNotBeRecorded) {
    platform::ScriptedUi ui;
    ui.recordWindowChanges = false;
    platform::WindowPtr w = ui.openWindow(progressSpec());
    w->setText("Status", "Reading");
    w->setValue("Bar", 40);
    EXPECT_EQ(w->text("Status"), "Reading");
    EXPECT_EQ(w->value("Bar"), 40);
    w->close();
    EXPECT_TRUE(ui.textsSet("Progress", "Status").empty());
    EXPECT_TRUE(ui.valuesSet("Progress", "Bar").empty());
    EXPECT_EQ(ui.windowsOpened(), std::vector<std::string>{"Progress"});
    EXPECT_EQ(ui.openWindowCount(), 0);
}

TEST(ScriptedUiTest, WindowOutlivingItsUiRecordsNothing) {
    // Declared outside the block so that the window outlives the ScriptedUi; the calls after the
    // block must work without the destroyed object.
    platform::WindowPtr w;
    {
        platform::ScriptedUi ui;
        w = ui.openWindow(progressSpec());
    }
    w->setText("Status", "late");
    w->close();
    EXPECT_FALSE(w->isOpen());
}

// Runs a given callable as the body of a cooperative thread, so a test can write its worker as a
// lambda.
class FunctionThread : public platform::CooperativeThread {
public:
    explicit FunctionThread(std::function<void()> fn) : fn_(std::move(fn)) {}

protected:
    void body() override { fn_(); }

private:
    std::function<void()> fn_;
};

TEST(ScriptedUiTest, DialogFromWorkerThreadIsRecordedAndAnswered) {
    platform::ScopedScriptedUi ui;
    ui->dialogAnswers = {DialogButton::Action};
    // Starts as Cancel, unlike the queued Action, so the last check proves that the worker ran and
    // got the queued answer. The lambda holds a reference to this local, so the worker has to
    // finish inside runUntilIdle.
    DialogButton answer = DialogButton::Cancel;
    auto worker = std::make_shared<FunctionThread>([&] {
        // Gives up the turn once, so the dialog is shown by a resumed worker and not during its
        // first turn.
        platform::yield_now();
        answer = platform::ui().messageDialog(errorSpec("Could not open the map."));
    });
    worker->Run();
    platform::Scheduler::instance().runUntilIdle();
    EXPECT_EQ(answer, DialogButton::Action);
    EXPECT_EQ(ui->dialogExplanations(), std::vector<std::string>{"Could not open the map."});
}

TEST(ScriptedUiTest, ScopedScriptedUiRestoresThePreviousUi) {
    std::shared_ptr<platform::Ui> before = platform::currentUi();
    {
        platform::ScopedScriptedUi outer;
        {
            platform::ScopedScriptedUi inner;
            platform::ui().messageBox("inner");
            EXPECT_EQ(platform::currentUi(), inner.get());
        }
        EXPECT_EQ(platform::currentUi(), outer.get());
        // The message box went to the inner Ui alone; the outer one was hidden while the inner one
        // was in place.
        EXPECT_TRUE(outer->events.empty());
    }
    EXPECT_EQ(platform::currentUi(), before);
}

TEST(ScriptedUiTest, HeadlessDefaultCancelsAndKeepsWindowTexts) {
    // Kept so that the last line can put it back. The checks in between are EXPECTs, which do not
    // leave the test, so a failed check still reaches that line.
    std::shared_ptr<platform::Ui> before = platform::currentUi();
    platform::setUi(nullptr);
    platform::Ui& headless = platform::ui();
    EXPECT_EQ(headless.messageDialog(errorSpec("x")), DialogButton::Cancel);
    EXPECT_EQ(headless.openFileDialog({}), nullptr);
    EXPECT_EQ(headless.saveFileDialog({}), nullptr);
    platform::WindowPtr w = headless.openWindow(progressSpec());
    w->setText("Status", "Working");
    w->setValue("Bar", 7);
    EXPECT_EQ(w->text("Status"), "Working");
    EXPECT_EQ(w->value("Bar"), 7);
    w->close();
    EXPECT_FALSE(w->isOpen());
    platform::setUi(before);
}

}  // namespace
