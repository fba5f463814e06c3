/*
 * Every dialog, box and window opening is appended to `events` as it happens, and dialogs then
 * answer from the front of their queue instead of waiting for a person. Windows hold a shared cell
 * that points back to the ui and add their own events through it. The query methods keep no state:
 * they scan `events` from the start at each call, so what they report depends on that list being
 * left intact.
 */
#include "platform/scripted_ui.h"

#include <utility>

#include "platform/stored_window.h"

namespace platform {

namespace {

UiEvent makeEvent(UiEvent::Kind kind) {
    UiEvent e;
    e.kind = kind;
    return e;
}

// A window of the scripted ui: keeps its texts and values and records every change.
class ScriptedWindow : public StoredWindow {
public:
    // `owner` is the ui's shared cell, not the ui itself, so the window can outlive the ui and
    // still look safely at the pointer inside.
    ScriptedWindow(std::shared_ptr<ScriptedUi*> owner, const WindowSpec& spec)
        : StoredWindow(spec), owner_(std::move(owner)), title_(spec.title) {}

    void setText(const std::string& control, const std::string& text) override {
        // The base class ignores a closed window too, but without this check the ignored change
        // would still be recorded.
        if (!isOpen()) return;
        StoredWindow::setText(control, text);
        // Tested after storing, so the text can be read back even when changes are not recorded.
        if (!recordingChanges()) return;
        UiEvent e = makeEvent(UiEvent::Kind::TextSet);
        e.window = title_;
        e.control = control;
        e.text = text;
        record(std::move(e));
    }
    void setValue(const std::string& control, int value) override {
        if (!isOpen()) return;
        StoredWindow::setValue(control, value);
        if (!recordingChanges()) return;
        UiEvent e = makeEvent(UiEvent::Kind::ValueSet);
        e.window = title_;
        e.control = control;
        e.value = value;
        record(std::move(e));
    }
    void close() override {
        // A second close must not add another WindowClosed, or openWindowCount() would come out
        // too low.
        if (!isOpen()) return;
        StoredWindow::close();
        // Recorded whatever recordWindowChanges says, so that openings and closings stay balanced.
        UiEvent e = makeEvent(UiEvent::Kind::WindowClosed);
        e.window = title_;
        record(std::move(e));
    }

private:
    bool recordingChanges() const {
        const ScriptedUi* ui = *owner_;
        return ui && ui->recordWindowChanges;
    }
    void record(UiEvent&& e) {
        // close() gets here without asking recordingChanges(), so a ui that is gone has to be
        // caught here as well.
        if (ScriptedUi* ui = *owner_) ui->events.push_back(std::move(e));
    }

    std::shared_ptr<ScriptedUi*> owner_;
    std::string title_;
};

// Removes and returns the oldest answer, or returns `none` when the queue is empty. The answer is
// moved out before pop_front() destroys its slot.
template <typename T>
T takeFront(std::deque<T>& queue, T none) {
    if (queue.empty()) return none;
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

}  // namespace

ScriptedUi::ScriptedUi() : self_(std::make_shared<ScriptedUi*>(this)) {}

ScriptedUi::~ScriptedUi() { *self_ = nullptr; }

// The copy makes a cell of its own. With a shared one, windows of the original would go on
// pointing at the original, and destroying either ui would cut off the windows of both.
ScriptedUi::ScriptedUi(const ScriptedUi& other)
    : Ui(other),
      dialogAnswers(other.dialogAnswers),
      openAnswers(other.openAnswers),
      saveAnswers(other.saveAnswers),
      events(other.events),
      recordWindowChanges(other.recordWindowChanges),
      self_(std::make_shared<ScriptedUi*>(this)) {}

// self_ is left alone: windows this ui has already opened go on recording here, after the events
// taken over from `other`.
ScriptedUi& ScriptedUi::operator=(const ScriptedUi& other) {
    dialogAnswers = other.dialogAnswers;
    openAnswers = other.openAnswers;
    saveAnswers = other.saveAnswers;
    events = other.events;
    recordWindowChanges = other.recordWindowChanges;
    return *this;
}

DialogButton ScriptedUi::messageDialog(const MessageDialogSpec& spec) {
    UiEvent e = makeEvent(UiEvent::Kind::MessageDialog);
    e.text = spec.message;
    e.explanation = spec.explanation;
    // Empty captions leave no gap, so an index in `buttons` does not tell the role: action "Save",
    // alternate "" and cancel "Cancel" give {"Save", "Cancel"}.
    for (const std::string* caption : {&spec.actionCaption, &spec.alternateCaption, &spec.cancelCaption})
        if (!caption->empty()) e.buttons.push_back(*caption);
    e.dialog = spec;
    // Recorded before the answer is taken, so a dialog that falls back to Cancel shows up in
    // `events` too.
    events.push_back(std::move(e));
    return takeFront(dialogAnswers, DialogButton::Cancel);
}

void ScriptedUi::messageBox(const std::string& text) {
    UiEvent e = makeEvent(UiEvent::Kind::MessageBox);
    e.text = text;
    e.buttons.push_back("OK");
    events.push_back(std::move(e));
}

FolderItemPtr ScriptedUi::openFileDialog(const OpenDialogSpec& spec) {
    UiEvent e = makeEvent(UiEvent::Kind::OpenDialog);
    e.window = spec.title;
    e.text = spec.prompt;
    if (!spec.actionCaption.empty()) e.buttons.push_back(spec.actionCaption);
    e.openDialog = spec;
    events.push_back(std::move(e));
    return takeFront(openAnswers, FolderItemPtr());
}

FolderItemPtr ScriptedUi::saveFileDialog(const SaveDialogSpec& spec) {
    UiEvent e = makeEvent(UiEvent::Kind::SaveDialog);
    e.window = spec.title;
    e.text = spec.proposedName;
    e.saveDialog = spec;
    events.push_back(std::move(e));
    return takeFront(saveAnswers, FolderItemPtr());
}

WindowPtr ScriptedUi::openWindow(const WindowSpec& spec) {
    UiEvent e = makeEvent(UiEvent::Kind::WindowOpened);
    e.window = spec.title;
    e.windowSpec = spec;
    events.push_back(std::move(e));
    // The ui keeps no pointer to the window; the link runs only from window to ui, through self_.
    return std::make_shared<ScriptedWindow>(self_, spec);
}

std::vector<UiEvent> ScriptedUi::ofKind(UiEvent::Kind kind) const {
    std::vector<UiEvent> out;
    for (const UiEvent& e : events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

std::vector<std::string> ScriptedUi::dialogExplanations() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::MessageDialog) out.push_back(e.explanation);
    return out;
}

std::vector<std::string> ScriptedUi::messageBoxes() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::MessageBox) out.push_back(e.text);
    return out;
}

// Windows are told apart by title alone, so texts from several windows with the same title come
// back as one list.
std::vector<std::string> ScriptedUi::textsSet(const std::string& window, const std::string& control) const {
    std::vector<std::string> out;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::TextSet && e.window == window && e.control == control) out.push_back(e.text);
    return out;
}

std::vector<int> ScriptedUi::valuesSet(const std::string& window, const std::string& control) const {
    std::vector<int> out;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::ValueSet && e.window == window && e.control == control) out.push_back(e.value);
    return out;
}

std::vector<std::string> ScriptedUi::windowsOpened() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::WindowOpened) out.push_back(e.window);
    return out;
}

std::vector<std::string> ScriptedUi::windowsClosed() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::WindowClosed) out.push_back(e.window);
    return out;
}

// Counts from the events alone: two openings and one closing give 1. A window dropped without
// close() still counts as open.
int ScriptedUi::openWindowCount() const {
    int count = 0;
    for (const UiEvent& e : events) {
        if (e.kind == UiEvent::Kind::WindowOpened) ++count;
        if (e.kind == UiEvent::Kind::WindowClosed) --count;
    }
    return count;
}

// previous_ is read before setUi() replaces the current ui; the body runs after both members are
// set.
ScopedScriptedUi::ScopedScriptedUi() : ui_(std::make_shared<ScriptedUi>()), previous_(currentUi()) { setUi(ui_); }

// Puts back what was current at construction, so nested scopes must end in reverse order.
ScopedScriptedUi::~ScopedScriptedUi() { setUi(previous_); }

}  // namespace platform
