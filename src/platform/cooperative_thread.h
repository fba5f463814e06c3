#pragma once
// Cooperative threads: Boost.Context fibers, all on the main OS thread.
// Control passes between threads only at yields, so there are no data races.
#include <functional>
#include <memory>

namespace platform {

class CooperativeThread : public std::enable_shared_from_this<CooperativeThread> {
public:
    enum class State { NotStarted, Running, Finished };

    CooperativeThread();
    virtual ~CooperativeThread();
    CooperativeThread(const CooperativeThread&) = delete;
    CooperativeThread& operator=(const CooperativeThread&) = delete;

    // Starts the thread: the scheduler runs body() on a fiber of its own at its
    // next turn. The scheduler keeps the thread alive until its body returns.
    // The object must be owned by a std::shared_ptr.
    void Run();

    State state() const { return state_; }
    bool finished() const { return state_ == State::Finished; }
    bool running() const { return state_ == State::Running; }

protected:
    // The thread's body.
    virtual void body() = 0;

private:
    friend class Scheduler;
    State state_ = State::NotStarted;
    struct Fiber;
    std::unique_ptr<Fiber> fiber_;
};

// A pass of a long loop: switches to another thread only when this thread's
// time slice (a few milliseconds) is used up. Cheap enough to call per byte.
// On the main thread (outside any cooperative thread) it does nothing.
void yield();
// Always gives the other threads a turn (for loops that poll another thread).
// On the main thread it runs one round of the scheduler instead.
void yield_now();
// True while running inside a cooperative thread.
bool on_worker();

class Scheduler {
public:
    static Scheduler& instance();

    // True while any started thread has not finished.
    bool hasThreads() const;
    // Runs every started thread until it yields (one round). Returns whether threads remain.
    bool runRound();
    // Runs rounds until every thread has finished (tests and headless tools).
    void runUntilIdle();
    // Called whenever a thread is started, so an event loop can begin driving rounds.
    void setWakeupHook(std::function<void()> hook);
    // Drops every thread that has not finished, without running it further
    // (program exit). Their stacks are unwound.
    void abandonAll();

private:
    Scheduler() = default;
    friend class CooperativeThread;
    friend void yield();
    friend void yield_now();
    friend bool on_worker();
    struct Impl;
    Impl& impl() const;
};

}  // namespace platform
