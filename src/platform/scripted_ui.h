#pragma once
// A ui for tests: records everything shown and answers dialogs from queues.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace platform {

struct UiEvent {
    enum class Kind { MessageDialog, MessageBox, OpenDialog, SaveDialog, WindowOpened, TextSet, ValueSet, WindowClosed };
    Kind kind;
    std::string window;   // window title for window events
    std::string control;  // control name for TextSet / ValueSet
    std::string text;     // message box text, dialog message, or text set
    std::string explanation;
    std::vector<std::string> buttons;  // dialog captions: action, alternate, cancel (non-empty ones)
    int value = 0;
    MessageDialogSpec dialog;
    OpenDialogSpec openDialog;
    SaveDialogSpec saveDialog;
    WindowSpec windowSpec;
};

class ScriptedUi : public Ui {
public:
    ScriptedUi();
    ~ScriptedUi() override;
    // A copy has the same answers and events, and its own windows.
    ScriptedUi(const ScriptedUi& other);
    ScriptedUi& operator=(const ScriptedUi& other);

    // Answers, taken in order; when a queue is empty: Cancel / no file.
    std::deque<DialogButton> dialogAnswers;
    std::deque<FolderItemPtr> openAnswers;
    std::deque<FolderItemPtr> saveAnswers;

    std::vector<UiEvent> events;
    // When false, windows keep their texts and values but their changes
    // (TextSet, ValueSet) are not recorded: for callers that look only at the
    // dialogs and at the windows opened and closed, and would otherwise
    // collect an event per progress tick.
    bool recordWindowChanges = true;

    DialogButton messageDialog(const MessageDialogSpec& spec) override;
    void messageBox(const std::string& text) override;
    FolderItemPtr openFileDialog(const OpenDialogSpec& spec) override;
    FolderItemPtr saveFileDialog(const SaveDialogSpec& spec) override;
    WindowPtr openWindow(const WindowSpec& spec) override;

    // Convenience views of `events`.
    std::vector<UiEvent> ofKind(UiEvent::Kind kind) const;
    // Explanations of every message dialog, in order (the errorbox texts).
    std::vector<std::string> dialogExplanations() const;
    std::vector<std::string> messageBoxes() const;
    // Every text set on `control` of windows titled `window`, in order.
    std::vector<std::string> textsSet(const std::string& window, const std::string& control) const;
    std::vector<int> valuesSet(const std::string& window, const std::string& control) const;
    // Window titles in the order they were opened / closed.
    std::vector<std::string> windowsOpened() const;
    std::vector<std::string> windowsClosed() const;
    // Windows still open.
    int openWindowCount() const;

private:
    // Shared with this ui's windows; cleared when the ui goes, so a window that
    // outlives its ui records nothing.
    std::shared_ptr<ScriptedUi*> self_;
};

// Installs a new ScriptedUi as the ui for the lifetime of this object, then restores the previous one.
class ScopedScriptedUi {
public:
    ScopedScriptedUi();
    ~ScopedScriptedUi();
    ScriptedUi& operator*() { return *ui_; }
    ScriptedUi* operator->() { return ui_.get(); }
    std::shared_ptr<ScriptedUi> get() { return ui_; }

private:
    std::shared_ptr<ScriptedUi> ui_;
    std::shared_ptr<Ui> previous_;
};

}  // namespace platform
