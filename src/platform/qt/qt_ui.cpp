/*
 * Shows message boxes, file dialogs and windows with Qt Widgets. A dialog is built on the heap,
 * filled from its spec, run through runDialog, and queued for deletion when its caller returns or
 * is unwound. File dialogs turn a registered file type into a name filter and the selected path
 * into a folder item; a file chosen for opening also moves the folder where later dialogs start.
 * Windows are QtWindow objects that find their child widgets by control name, and they close only
 * through close(). Text from the program reaches Qt through toQString.
 */
#include "platform/qt/qt_ui.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/cooperative_thread.h"
#include "platform/file_type.h"

namespace platform {

namespace {

// Deletes a dialog once its caller is done with it, also when a worker's stack
// is unwound while it waits.
struct DeleteLater {
    // The event loop does the deletion later, so the dialog is not destroyed while one of its own
    // functions may still be on the stack.
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

// Runs a dialog to its end. On a worker: opened application-modal and polled
// with yields, so the event loop keeps running and the worker runs no loop of
// its own. On the main thread: exec().
int runDialog(QDialog& dialog) {
    if (!on_worker()) return dialog.exec();
    // The handler shares ownership of both values. If this worker's stack is unwound inside
    // yield_now(), the dialog lives on until its queued deletion, and a late finished signal still
    // writes to valid memory.
    auto done = std::make_shared<bool>(false);
    auto result = std::make_shared<int>(QDialog::Rejected);
    QObject::connect(&dialog, &QDialog::finished, &dialog, [done, result](int r) {
        *result = r;
        *done = true;
    });
    // Qt applies a change of modality only to a hidden widget, so this comes before show().
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    while (!*done) yield_now();
    return *result;
}

QMessageBox::Icon iconOf(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Note: return QMessageBox::Information;
        case DialogIcon::Caution: return QMessageBox::Warning;
        case DialogIcon::Stop: return QMessageBox::Critical;
    }
    // Reached by a value that the switch does not list.
    return QMessageBox::Warning;
}

// The extensions of a registered type as patterns: ".map;bmp" gives {"*.map", "*.bmp"}.
QStringList patternsOf(const FileType& type) {
    QStringList patterns;
    for (QString ext : toQString(type.extensions()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Stars go before dots, so "*.map", ".map" and " map " all end as "map" and give "*.map".
        // A lone "*" ends empty and is dropped, while "*.*" keeps its last star and gives "*.*"
        // again.
        ext = ext.trimmed();
        while (ext.startsWith(QLatin1Char('*'))) ext.remove(0, 1);
        while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
        if (!ext.isEmpty()) patterns << QStringLiteral("*.") + ext;
    }
    return patterns;
}

void applyFilter(QFileDialog& dialog, const std::string& filter) {
    const QString nameFilter = nameFilterFor(filter);
    // An empty or unregistered filter leaves the dialog showing all files.
    if (nameFilter.isEmpty()) return;
    dialog.setNameFilter(nameFilter);
    if (auto type = FileType::lookup(filter)) {
        const QStringList patterns = patternsOf(*type);
        // Drops the leading "*." of the first pattern, so "*.map" gives the suffix "map", which Qt
        // adds to a typed name that has no extension.
        if (!patterns.isEmpty()) dialog.setDefaultSuffix(patterns.front().mid(2));
    }
}

// A path as Qt names files, and back.
QString toQPath(const std::filesystem::path& path) {
    // Uses Qt's file name encoding in both directions instead of toQString, whose Latin-1 fallback
    // could not be turned back into the same bytes.
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path fromQPath(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    return std::filesystem::path(std::string(local.constData(), static_cast<std::size_t>(local.size())));
}

// Gives null both for a cancelled dialog and for an accepted one without a file name, so callers
// have one case to test.
FolderItemPtr runFileDialog(QFileDialog& dialog) {
    if (runDialog(dialog) != QDialog::Accepted) return nullptr;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return nullptr;
    return FolderItem::fromPath(fromQPath(files.front()));
}

// Qt's box is as wide as its short message ("Error") and its button, and wraps
// the explanation to that width. Each text gets the width of its longest line,
// up to the reading width; only longer lines wrap.
void widenToItsText(QMessageBox& box) {
    // The two-character break comes first, so "\r\n" splits once and not twice.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QString texts[] = {box.text(), box.informativeText()};
    for (QLabel* label : box.findChildren<QLabel*>()) {
        const QString text = label->text();
        // The box's labels are recognised by their text, so this function must run after both
        // texts are set. Other labels, such as the one for the icon, are left alone.
        if (text.isEmpty() || std::find(std::begin(texts), std::end(texts), text) == std::end(texts)) continue;
        // Applies the style's font now; otherwise the metrics below could measure a different font
        // from the one shown.
        label->ensurePolished();
        const QFontMetricsF metrics(label->font());
        qreal widest = 0;
        for (const QString& line : text.split(lineBreak)) widest = std::max(widest, metrics.horizontalAdvance(line));
        // With an average character of 7 pixels the cap is 560: a longest line of 300.2 gives a
        // width of 301, and one of 900 gives 560 and wraps.
        const qreal reading = metrics.averageCharWidth() * QtUi::kReadingWidthInCharacters;
        // Whole pixels, rounded up: a line a fraction wider than its label wraps.
        label->setMinimumWidth(static_cast<int>(std::ceil(std::min(widest, reading))));
    }
}

// Qt's settings files (the user's QtProject settings, where Qt's file dialog
// keeps its history and last folder) are sent to a folder that cannot exist,
// so nothing is read or written.
void keepNoSettingsFiles() {
    // setPath affects only QSettings objects made afterwards, so the QtUi constructor calls this
    // before it can open a file dialog.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
}

// A top-level window the user cannot close; only close() closes it.
class WindowWidget : public QWidget {
public:
    WindowWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
    // QtWindow::close() sets this just before it closes the widget; until then closeEvent refuses
    // every request.
    bool closable = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closable)
            event->accept();
        else
            event->ignore();
    }
};

Qt::WindowFlags flagsOf(const WindowSpec& spec) {
    Qt::WindowFlags flags;
    switch (spec.kind) {
        case WindowKind::Document: flags = Qt::Window; break;
        case WindowKind::MovableModal:
        case WindowKind::Modal: flags = Qt::Dialog; break;
        case WindowKind::Floating: flags = Qt::Tool; break;
        // Returns early because a frameless box must not get the title bar hints added below.
        case WindowKind::PlainBox: return Qt::Dialog | Qt::FramelessWindowHint;
    }
    // CustomizeWindowHint turns off the default decorations, so only the buttons asked for below
    // are requested.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (spec.closeBox) flags |= Qt::WindowCloseButtonHint;
    if (spec.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    // A window of fixed size has nothing to maximize to, so the spec's maximizeBox counts only
    // together with resizable.
    if (spec.maximizeBox && spec.resizable) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Holds the top-level widget and its controls by QPointer, so a widget that Qt has deleted reads
// as null here instead of dangling. The controls are children of the top-level widget and are
// deleted with it.
class QtWindow : public Window {
public:
    explicit QtWindow(const WindowSpec& spec) {
        widget_ = new WindowWidget(flagsOf(spec));
        // Closing only hides the widget; close() queues the deletion itself.
        widget_->setAttribute(Qt::WA_DeleteOnClose, false);
        widget_->setWindowTitle(toQString(spec.title));
        if (spec.kind != WindowKind::Document && spec.kind != WindowKind::Floating)
            widget_->setWindowModality(Qt::ApplicationModal);
        if (spec.resizable)
            widget_->resize(spec.width, spec.height);
        else
            widget_->setFixedSize(spec.width, spec.height);
        // Children added before show() appear together with their parent; ones added later would
        // each need their own show().
        for (const ControlSpec& c : spec.controls) add(c);
        widget_->show();
    }

    void setText(const std::string& control, const std::string& text) override {
        auto it = controls_.find(control);
        if (!widget_ || it == controls_.end() || !it->second) return;
        // Stored for a control of any kind, though only labels and buttons display it. An unknown
        // name or a closed window stores nothing.
        texts_[control] = text;
        if (auto* label = qobject_cast<QLabel*>(it->second.data()))
            label->setText(toQString(text));
        else if (auto* button = qobject_cast<QPushButton*>(it->second.data()))
            button->setText(toQString(text));
    }

    void setValue(const std::string& control, int value) override {
        auto it = controls_.find(control);
        if (!widget_ || it == controls_.end() || !it->second) return;
        // With a maximum above 0, QProgressBar ignores a value outside 0 to maximum and keeps the
        // old one.
        if (auto* bar = qobject_cast<QProgressBar*>(it->second.data())) bar->setValue(value);
    }

    // Answers from the stored bytes, because a label's QString may have come through the Latin-1
    // fallback. It therefore still works after the window is closed.
    std::string text(const std::string& control) const override {
        auto it = texts_.find(control);
        return it == texts_.end() ? std::string() : it->second;
    }

    // Gives 0 for an unknown name, a control other than a progress bar, or a widget already
    // deleted.
    int value(const std::string& control) const override {
        auto it = controls_.find(control);
        if (it == controls_.end() || !it->second) return 0;
        if (auto* bar = qobject_cast<QProgressBar*>(it->second.data())) return bar->value();
        return 0;
    }

    void close() override {
        if (!widget_) return;
        // Must come before close(), or closeEvent would ignore the request and the window would
        // stay on screen.
        widget_->closable = true;
        widget_->close();
        widget_->deleteLater();
        // Cleared at once, although the widget is deleted later, so isOpen() is false straight
        // away and a second close() does nothing.
        widget_ = nullptr;
    }

    bool isOpen() const override { return widget_ != nullptr; }

    QWidget* widget() const { return widget_.data(); }

private:
    void add(const ControlSpec& c) {
        QWidget* w = nullptr;
        switch (c.kind) {
            case ControlKind::StaticText: {
                auto* label = new QLabel(toQString(c.text), widget_);
                // Shows markup characters such as "<" as they are; Qt would otherwise guess
                // whether the text is rich text.
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(false);
                if (c.bold) {
                    QFont font = label->font();
                    font.setBold(true);
                    label->setFont(font);
                }
                w = label;
                break;
            }
            case ControlKind::ProgressBar: {
                auto* bar = new QProgressBar(widget_);
                // The range goes before the value: a new bar runs from 0 to 100, so a value of 250
                // with a maximum of 500 would be ignored in the other order. A maximum of 0 shows
                // Qt's busy indicator.
                bar->setRange(0, c.maximum);
                bar->setValue(c.value);
                bar->setTextVisible(false);
                w = bar;
                break;
            }
            case ControlKind::Canvas: w = new QWidget(widget_); break;
            case ControlKind::PushButton: w = new QPushButton(toQString(c.text), widget_); break;
        }
        // Lets code that has the top-level widget find a control, such as a canvas, with
        // findChild.
        w->setObjectName(toQString(c.name));
        w->setGeometry(c.left, c.top, c.width, c.height);
        // When two controls share a name, both stay visible but only the later one can be reached
        // by it.
        controls_[c.name] = w;
        texts_[c.name] = c.text;
    }

    QPointer<WindowWidget> widget_;
    std::map<std::string, QPointer<QWidget>> controls_;
    // The exact bytes last set on each control.
    std::map<std::string, std::string> texts_;
};

}  // namespace

QString toQString(const std::string& bytes) {
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing into a QString runs the decoding, so hasError() is meaningful only after this line.
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!decoder.hasError()) return text;
    // Latin-1 gives every byte a character, so this cannot fail: the bytes 63 61 66 E9 are not
    // valid UTF-8 and become "café".
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString nameFilterFor(const std::string& filter) {
    if (filter.empty()) return QString();
    const std::optional<FileType> type = FileType::lookup(filter);
    if (!type) return QString();
    QStringList patterns = patternsOf(*type);
    // A registered type without usable extensions still gets a filter, "<name> (*)", which matches
    // every file.
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    return toQString(type->name()) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QtUi::QtUi() { keepNoSettingsFiles(); }

QString QtUi::startFolder(const FolderItemPtr& folder) const {
    if (folder && folder->isDirectory()) return toQPath(folder->path());
    // Checked on each call, so a remembered folder that has since been removed falls through to
    // the home folder.
    if (lastOpenFolder_ && lastOpenFolder_->isDirectory()) return toQPath(lastOpenFolder_->path());
    return QDir::homePath();
}

DialogButton QtUi::messageDialog(const MessageDialogSpec& spec) {
    std::unique_ptr<QMessageBox, DeleteLater> box(new QMessageBox());
    box->setIcon(iconOf(spec.icon));
    box->setTextFormat(Qt::PlainText);
    box->setText(toQString(spec.message));
    box->setInformativeText(toQString(spec.explanation));
    QPushButton* action = box->addButton(toQString(spec.actionCaption), QMessageBox::AcceptRole);
    QPushButton* alternate = nullptr;
    QPushButton* cancel = nullptr;
    if (!spec.alternateCaption.empty())
        alternate = box->addButton(toQString(spec.alternateCaption), QMessageBox::DestructiveRole);
    if (!spec.cancelCaption.empty()) {
        cancel = box->addButton(toQString(spec.cancelCaption), QMessageBox::RejectRole);
        // Makes the Escape key and the box's close button count as a click on this button.
        box->setEscapeButton(cancel);
    }
    box->setDefaultButton(action);
    // Needs the texts set above, and must come before the box is shown.
    widenToItsText(*box);
    runDialog(*box);
    // The dialog's result code does not identify buttons added with captions, so the answer comes
    // from the clicked button itself.
    QAbstractButton* pressed = box->clickedButton();
    if (pressed != nullptr && pressed == action) return DialogButton::Action;
    // alternate is null when it has no caption; the null test keeps a box closed without a click
    // from matching it.
    if (pressed != nullptr && pressed == alternate) return DialogButton::Alternate;
    // Covers the cancel button and a box that ended with no clicked button, even if the spec gave
    // no cancel caption.
    return DialogButton::Cancel;
}

void QtUi::messageBox(const std::string& text) {
    std::unique_ptr<QMessageBox, DeleteLater> box(new QMessageBox());
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(toQString(text));
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    widenToItsText(*box);
    runDialog(*box);
}

FolderItemPtr QtUi::openFileDialog(const OpenDialogSpec& spec) {
    std::unique_ptr<QFileDialog, DeleteLater> dialog(new QFileDialog());
    // Set first, because Qt wants this option chosen before the dialog's other properties.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!spec.title.empty()) dialog->setWindowTitle(toQString(spec.title));
    if (!spec.prompt.empty()) dialog->setLabelText(QFileDialog::LookIn, toQString(spec.prompt));
    if (!spec.actionCaption.empty()) dialog->setLabelText(QFileDialog::Accept, toQString(spec.actionCaption));
    applyFilter(*dialog, spec.filter);
    dialog->setDirectory(startFolder(spec.folder));
    FolderItemPtr chosen = runFileDialog(*dialog);
    // A cancelled dialog keeps the earlier folder. Save dialogs start from this folder too but
    // never change it.
    if (chosen) lastOpenFolder_ = chosen->parent();
    return chosen;
}

FolderItemPtr QtUi::saveFileDialog(const SaveDialogSpec& spec) {
    std::unique_ptr<QFileDialog, DeleteLater> dialog(new QFileDialog());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that does not exist yet, which ExistingFile would refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!spec.title.empty()) dialog->setWindowTitle(toQString(spec.title));
    applyFilter(*dialog, spec.filter);
    // Qt's dialog asks before it accepts the name of an existing file.
    dialog->setDirectory(startFolder(spec.folder));
    // Done after setDirectory, so a plain file name is proposed in the start folder.
    if (!spec.proposedName.empty()) dialog->selectFile(toQString(spec.proposedName));
    return runFileDialog(*dialog);
}

WindowPtr QtUi::openWindow(const WindowSpec& spec) { return std::make_shared<QtWindow>(spec); }

QWidget* QtUi::widgetOf(const WindowPtr& window) {
    // The cast gives null for a null window as well as for another kind of Window.
    auto* qt = dynamic_cast<QtWindow*>(window.get());
    return qt ? qt->widget() : nullptr;
}

}  // namespace platform
