#include "platform/qt/qt_scheduler_driver.h"

#include <QCoreApplication>
#include <QPointer>

#include "platform/cooperative_thread.h"

namespace platform {

QtSchedulerDriver::QtSchedulerDriver(QObject* parent) : QObject(parent) {
    // A 1 ms timer: a busy worker returns after its time slice and the next tick is
    // already due, while a worker that only polls for a dialog does not spin the CPU.
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtSchedulerDriver::tick);
    Scheduler::instance().setWakeupHook([this] { wake(); });
    wake();
}

QtSchedulerDriver::~QtSchedulerDriver() { Scheduler::instance().setWakeupHook(nullptr); }

void QtSchedulerDriver::wake() {
    if (!timer_.isActive() && Scheduler::instance().hasThreads()) timer_.start();
}

void QtSchedulerDriver::tick() {
    if (!Scheduler::instance().runRound()) timer_.stop();
}

void installQtScheduler() {
    static QPointer<QtSchedulerDriver> driver;
    if (!driver) driver = new QtSchedulerDriver(QCoreApplication::instance());
}

}  // namespace platform
