#pragma once
// Drives the cooperative scheduler from the Qt event loop: while any thread is
// runnable, a timer runs one scheduler round per tick.
#include <QObject>
#include <QTimer>

namespace platform {

class QtSchedulerDriver : public QObject {
    Q_OBJECT
public:
    explicit QtSchedulerDriver(QObject* parent = nullptr);
    ~QtSchedulerDriver() override;

    // Starts the timer if any thread is waiting for its turn.
    void wake();
    bool active() const { return timer_.isActive(); }

private:
    void tick();
    QTimer timer_;
};

// Installs one driver for the application (idempotent); it lives as long as the
// QApplication. Call after the QApplication is made.
void installQtScheduler();

}  // namespace platform
