/*
 * Runs cooperative threads on one scheduler and checks the order, lifetime and ending of their
 * bodies. A thread is queued by Run() and gets its first slice when the scheduler next runs a
 * round; each round resumes the live threads in start order until they yield or end. The scheduler
 * instance is shared by the whole process, so the fixture empties it after each test. Log strings
 * and flags captured by reference record what the bodies did.
 */
#include "platform/cooperative_thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using platform::CooperativeThread;
using platform::Scheduler;

// Adapts a callable to the thread interface, so that each test can write its body as a lambda. The
// callable is a member and lives as long as the thread object, which matters because the body
// refers to its captures across yields.
class FunctionThread : public CooperativeThread {
public:
    explicit FunctionThread(std::function<void()> fn) : fn_(std::move(fn)) {}

protected:
    void body() override { fn_(); }

private:
    std::function<void()> fn_;
};

// Creates and queues a thread; no part of fn runs before this returns. The scheduler holds its own
// reference, so the caller may drop the result.
std::shared_ptr<FunctionThread> start(std::function<void()> fn) {
    auto t = std::make_shared<FunctionThread>(std::move(fn));
    t->Run();
    return t;
}

class CooperativeThreadTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Threads left over by a failed test would otherwise be resumed in the next one. The hook
        // is cleared too, since it may refer to a local variable of the finished test.
        Scheduler::instance().abandonAll();
        Scheduler::instance().setWakeupHook(nullptr);
    }
};

TEST_F(CooperativeThreadTest, PollerGetsResultOfWorkerYieldingThroughLongLoop) {
    uint64_t result = 0;
    bool pollerSawWorkerRunning = false;
    uint64_t seenByPoller = 0;
    auto worker = start([&] {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < 10'000'000; ++i) {
            sum += i;
            // Not every call has to switch threads, but at least one must, or the poller would
            // find the worker already finished on its first slice.
            platform::yield();
        }
        result = sum;
    });
    auto poller = start([&] {
        while (!worker->finished()) {
            pollerSawWorkerRunning = true;
            platform::yield_now();
        }
        // Reading result without a lock is sound here because one body runs at a time and the
        // worker has ended.
        seenByPoller = result;
    });
    Scheduler::instance().runUntilIdle();
    // The sum of 0 to 9,999,999 is 49,999,995,000,000, which needs 64 bits.
    const uint64_t expected = uint64_t(9'999'999) * 10'000'000 / 2;
    EXPECT_EQ(result, expected);
    EXPECT_EQ(seenByPoller, expected);
    // The worker gave up its slices during the loop instead of running to the end at once.
    EXPECT_TRUE(pollerSawWorkerRunning);
    EXPECT_TRUE(worker->finished());
    EXPECT_TRUE(poller->finished());
    EXPECT_FALSE(Scheduler::instance().hasThreads());
}

TEST_F(CooperativeThreadTest, RoundsResumeThreadsInStartOrder) {
    std::string log;
    std::vector<std::shared_ptr<FunctionThread>> threads;
    for (char id : std::string("abc")) {
        // The letter is captured by value because the loop variable is gone by the time the body
        // runs.
        threads.push_back(start([&log, id] {
            for (int i = 0; i < 3; ++i) {
                log += id;
                platform::yield_now();
            }
        }));
    }
    EXPECT_TRUE(Scheduler::instance().runRound());
    EXPECT_EQ(log, "abc");
    Scheduler::instance().runUntilIdle();
    EXPECT_EQ(log, "abcabcabc");
}

TEST_F(CooperativeThreadTest, ThreadStartedFromThreadRunsFromNextRound) {
    std::string log;
    std::shared_ptr<FunctionThread> child;
    auto parent = start([&] {
        log += "p1 ";
        // The child is queued during round one but must wait for round two, where it comes after
        // its parent: "p1", then "p2 c1".
        child = start([&] { log += "c1 "; });
        EXPECT_FALSE(child->finished());
        platform::yield_now();
        log += "p2 ";
    });
    Scheduler::instance().runRound();
    EXPECT_EQ(log, "p1 ");
    Scheduler::instance().runUntilIdle();
    EXPECT_EQ(log, "p1 p2 c1 ");
    EXPECT_TRUE(child->finished());
}

TEST_F(CooperativeThreadTest, StateGoesFromNotStartedToRunningToFinished) {
    bool onWorker = false;
    auto t = std::make_shared<FunctionThread>([&] {
        onWorker = platform::on_worker();
        platform::yield_now();
    });
    EXPECT_EQ(t->state(), CooperativeThread::State::NotStarted);
    EXPECT_FALSE(Scheduler::instance().hasThreads());
    t->Run();
    EXPECT_EQ(t->state(), CooperativeThread::State::Running);
    EXPECT_TRUE(Scheduler::instance().hasThreads());
    // The first round runs the body up to its yield, so the thread still counts as running; the
    // second lets it return.
    Scheduler::instance().runRound();
    EXPECT_TRUE(t->running());
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(platform::on_worker());
    Scheduler::instance().runRound();
    EXPECT_TRUE(t->finished());
    EXPECT_EQ(t->state(), CooperativeThread::State::Finished);
    EXPECT_FALSE(Scheduler::instance().hasThreads());
}

TEST_F(CooperativeThreadTest, SchedulerKeepsStartedThreadAlive) {
    bool ran = false;
    // The shared pointer returned by start() dies with this statement, which leaves the scheduler
    // as the sole owner until the body ends.
    std::weak_ptr<FunctionThread> weak = start([&] { ran = true; });
    EXPECT_FALSE(weak.expired());
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(weak.expired());
}

// Called outside a thread, yield_now() lets the queued threads run, so a plain polling loop makes
// progress without a call to the scheduler.
TEST_F(CooperativeThreadTest, MainThreadPollWithYieldNowDrivesThreads) {
    int passes = 0;
    auto t = start([&] {
        for (int i = 0; i < 5; ++i) {
            ++passes;
            platform::yield_now();
        }
    });
    while (!t->finished()) platform::yield_now();
    EXPECT_EQ(passes, 5);
}

TEST_F(CooperativeThreadTest, YieldOutsideAThreadDoesNothing) {
    bool ran = false;
    auto t = start([&] { ran = true; });
    // Unlike yield_now(), yield() called outside a thread leaves the queued thread waiting,
    // however often it is called.
    for (int i = 0; i < 1'000'000; ++i) platform::yield();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(platform::on_worker());
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(CooperativeThreadTest, AbandonAllUnwindsTheWorkerStack) {
    // The process ID keeps test processes that run in parallel from sharing one file.
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("cooperative_thread_abandon_" + std::to_string(::getpid()));
    struct RemoveOnExit {
        std::filesystem::path path;
        ~RemoveOnExit() {
            platform::yield_now();  // yields during the unwinding do nothing
            std::filesystem::remove(path);
        }
    };
    bool reachedEnd = false;
    bool caughtSomething = false;
    auto t = start([&] {
        // The guard is built before the file exists, so its destructor covers the file from the
        // moment it is created. The destructor runs when abandonAll() unwinds the suspended stack.
        RemoveOnExit guard{temp};
        std::ofstream(temp) << "partial";
        try {
            for (;;) platform::yield_now();
        } catch (const std::exception&) {
            caughtSomething = true;
        }
        reachedEnd = true;
    });
    // Round one creates the file and enters the loop; round two resumes inside it, so the
    // abandoned stack is one that was suspended within the try block.
    Scheduler::instance().runRound();
    Scheduler::instance().runRound();
    ASSERT_TRUE(std::filesystem::exists(temp));
    Scheduler::instance().abandonAll();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_FALSE(reachedEnd);
    // The unwinding must pass through a handler for std::exception, so a body cannot swallow it by
    // accident.
    EXPECT_FALSE(caughtSomething);
    EXPECT_TRUE(t->finished());
    EXPECT_FALSE(Scheduler::instance().hasThreads());
}

TEST_F(CooperativeThreadTest, AbandonAllDropsThreadsThatNeverRan) {
    bool ran = false;
    auto t = start([&] { ran = true; });
    Scheduler::instance().abandonAll();
    Scheduler::instance().runUntilIdle();
    EXPECT_FALSE(ran);
    // A thread dropped before its first slice still ends up finished, so code polling it does not
    // wait forever.
    EXPECT_TRUE(t->finished());
}

TEST_F(CooperativeThreadTest, ExceptionEscapingBodyEndsOnlyThatThread) {
    bool otherRan = false;
    auto failing = start([] { throw std::runtime_error("boom"); });
    auto other = start([&] {
        // The yield puts the flag into round two, after the failing thread has thrown in round
        // one.
        platform::yield_now();
        otherRan = true;
    });
    Scheduler::instance().runUntilIdle();
    EXPECT_TRUE(failing->finished());
    EXPECT_TRUE(otherRan);
}

TEST_F(CooperativeThreadTest, RunCallsWakeupHookAndFinishedThreadCanRunAgain) {
    int wakeups = 0;
    int runs = 0;
    Scheduler::instance().setWakeupHook([&] { ++wakeups; });
    auto t = std::make_shared<FunctionThread>([&] { ++runs; });
    t->Run();
    t->Run();  // already running: no second start
    Scheduler::instance().runUntilIdle();
    t->Run();
    Scheduler::instance().runUntilIdle();
    // The first and third Run() calls each queue the thread and call the hook; the second finds it
    // running and does neither.
    EXPECT_EQ(wakeups, 2);
    EXPECT_EQ(runs, 2);
}

}  // namespace
