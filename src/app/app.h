#pragma once
// The application object: one instance over the Qt application, holding the
// menu bar. Start-up and shut-down of the program are here too, so the program
// entry and the tests run the same steps.
#include <QObject>
#include <QPointer>

#include "app/menu_bar1.h"

class QApplication;

class App : public QObject {
    Q_OBJECT
public:
    // Registers itself as the running application; it lives as long as `runtime`.
    explicit App(QApplication& runtime);
    ~App() override;

    // The running application object, null before start-up.
    static App* instance();

    MenuBar1* menuBar() const { return menuBar_; }
    void setMenuBar(MenuBar1* bar);

    // Start-up once the runtime is ready (the Qt application exists, the ui and
    // the scheduler driver are installed): the file-type tables, the
    // application object with its menu bar, then the main window, shown.
    static App* startUp(QApplication& runtime);
    // After the event loop has ended: drops every cooperative thread that has
    // not finished (a swap's writer then removes its temporary file and leaves
    // the target as it was), closes the main window and releases the file types.
    static void shutDown();

private:
    QPointer<MenuBar1> menuBar_;
};
