#include "app/app.h"

#include <QApplication>

#include "app/menu_bar1.h"
#include "app/window1.h"
#include "map/h1_filetypes.h"
#include "map/image_filetypes.h"
#include "platform/cooperative_thread.h"

namespace {

QPointer<App>& running() {
    static QPointer<App> app;
    return app;
}

}  // namespace

App::App(QApplication& runtime) : QObject(&runtime) {
    setObjectName(QStringLiteral("App"));
    // The program ends through Quit, or when the main window is closed (see
    // Window1), never because the last of some other window went away.
    runtime.setQuitOnLastWindowClosed(false);
    running() = this;
}

App::~App() {
    if (running() == this) running() = nullptr;
}

App* App::instance() { return running(); }

void App::setMenuBar(MenuBar1* bar) { menuBar_ = bar; }

App* App::startUp(QApplication& runtime) {
    // The dialogs of the main window filter by the map file type, so the types come first.
    H1_Filetypes::_Initialize();
    image_filetypes::_Initialize();

    App* app = instance();
    if (!app) app = new App(runtime);
    app->setMenuBar(MenuBar1::instance());
    // The application installs no menu handlers of its own.

    Window1::instance();
    return app;
}

void App::shutDown() {
    platform::Scheduler::instance().abandonAll();
    delete Window1::existing();
    image_filetypes::_Release();
    H1_Filetypes::_Release();
}
