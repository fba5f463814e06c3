#include "app/window1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <limits>
#include <memory>
#include <string>

#include "app/menu_bar1.h"
#include "app/velquor.h"
#include "map/h1_filetypes.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui.h"

namespace {

QPointer<Window1>& theWindow() {
    static QPointer<Window1> window;
    return window;
}

// The file filter of both dialogs: the map file type's string form.
std::string mapFilter() {
    const auto type = H1_Filetypes::HaloMapFile();
    return type ? type->toString() : std::string();
}

QPushButton* pushButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                        const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, width, height);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

// A read-only single-line field with a border, black text on white, no length limit.
QLineEdit* pathField(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, height);
    edit->setReadOnly(true);
    edit->setFrame(true);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->setMaxLength(std::numeric_limits<int>::max());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
    return edit;
}

}  // namespace

Window1* Window1::instance() {
    QPointer<Window1>& window = theWindow();
    if (!window) window = new Window1();
    return window;
}

Window1* Window1::existing() { return theWindow(); }

Window1::Window1()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMinimizeButtonHint) {
    layOut();
    createControls();
    show();
}

Window1::~Window1() {
    // The menu bar outlives the window: it is the application's too.
    if (QWidget* bar = menuWidget(); bar && bar == MenuBar1::existing()) bar->setParent(nullptr);
}

void Window1::layOut() {
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setMenuBar(MenuBar1::instance());
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(kContentWidth, kContentHeight);
    setCentralWidget(content);
    // Not resizable: the window is as large as its menu bar and content need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::createControls() {
    QWidget* content = centralWidget();
    from_push = pushButton(content, "from_push", 320, 14, 60, 22, "FROM");
    from_edit = pathField(content, "from_edit", 20, 14, 288, 22);
    to_edit = pathField(content, "to_edit", 20, 48, 288, 22);
    to_push = pushButton(content, "to_push", 320, 48, 60, 22, "TO");
    swap_push = pushButton(content, "swap_push", 320, 82, 60, 22, "SWAP");

    safety_popup = new QComboBox(content);
    safety_popup->setObjectName(QStringLiteral("safety_popup"));
    safety_popup->setGeometry(132, 82, 176, 20);
    // The row index is the safety mode a swap receives.
    safety_popup->addItem(QStringLiteral("NONE: No compatibility check"));
    safety_popup->addItem(QStringLiteral("LOW: SBP count must be same"));
    safety_popup->addItem(QStringLiteral("HIGH: SBSP(s) must be identical"));
    safety_popup->setCurrentIndex(2);

    StaticText1 = new QLabel(QStringLiteral("SAFETY MODE:"), content);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 82, 100, 20);
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StaticText1->setWordWrap(false);

    connect(from_push, &QPushButton::clicked, this, &Window1::from_push_Action);
    connect(to_push, &QPushButton::clicked, this, &Window1::to_push_Action);
    connect(swap_push, &QPushButton::clicked, this, &Window1::swap_push_Action);
}

void Window1::from_push_Action() { choose(from_f, from_edit); }

void Window1::to_push_Action() { choose(to_f, to_edit); }

void Window1::choose(platform::FolderItemPtr& file, QLineEdit* edit) {
    platform::OpenDialogSpec spec;
    spec.filter = mapFilter();
    platform::FolderItemPtr chosen = platform::ui().openFileDialog(spec);
    if (!chosen || !chosen->exists()) return;
    file = chosen;
    edit->setText(platform::toQString(chosen->fullPath()));
}

void Window1::swap_push_Action() { velquorize(safety_popup->currentIndex()); }

void Window1::velquorize(int32_t mode) {
    platform::SaveDialogSpec spec;
    spec.filter = mapFilter();
    // Beside the TO map, under its name; the dialog asks before it replaces a file.
    if (to_f) {
        spec.proposedName = to_f->name();
        spec.folder = to_f->parent();
    }
    platform::FolderItemPtr output = platform::ui().saveFileDialog(spec);
    // The worker checks everything, also a cancelled dialog; it keeps its own
    // references, so later choices here affect only the next swap.
    auto worker = std::make_shared<velquor>();
    worker->init(from_f, to_f, output, mode);
    worker->Run();
    emit swapStarted(worker);
}

QMenu* Window1::menuNamed(const char* name) const {
    auto* bar = qobject_cast<MenuBar1*>(menuWidget());
    return bar ? bar->menu(QString::fromLatin1(name)) : nullptr;
}

QAction* Window1::itemNamed(const char* name) const {
    auto* bar = qobject_cast<MenuBar1*>(menuWidget());
    return bar ? bar->item(QString::fromLatin1(name)) : nullptr;
}

QMenu* Window1::EditMenu() const { return menuNamed("EditMenu"); }
QAction* Window1::EditSelectAll() const { return itemNamed("EditSelectAll"); }
QAction* Window1::EditClear() const { return itemNamed("EditClear"); }
QAction* Window1::EditPaste() const { return itemNamed("EditPaste"); }
QAction* Window1::EditCopy() const { return itemNamed("EditCopy"); }
QAction* Window1::EditCut() const { return itemNamed("EditCut"); }
QAction* Window1::EditUndo() const { return itemNamed("EditUndo"); }
QMenu* Window1::FileMenu() const { return menuNamed("FileMenu"); }
QAction* Window1::FileQuit() const { return itemNamed("FileQuit"); }

void Window1::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
#ifndef Q_OS_MACOS
    // Elsewhere than on a Mac the menu bar lives in this window, so closing it
    // ends the program, as Quit does, also while a swap runs.
    if (event->isAccepted()) QCoreApplication::exit(0);
#endif
}
