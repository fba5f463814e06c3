#include "platform/cooperative_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#ifdef VELQUOR_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context;

namespace platform {

namespace {

#ifdef VELQUOR_ASAN
constexpr std::size_t kStackSize = std::size_t(8) << 20;
#else
constexpr std::size_t kStackSize = std::size_t(1) << 20;
#endif

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kTimeSlice = std::chrono::milliseconds(4);
// yield() looks at the clock only every `stride` calls; the stride adapts so
// that the clock is read about every 100 to 400 microseconds.
constexpr Clock::duration kCheckFast = std::chrono::microseconds(100);
constexpr Clock::duration kCheckSlow = std::chrono::microseconds(400);
constexpr uint32_t kMaxStride = uint32_t(1) << 16;

// Tells AddressSanitizer about each switch between stacks, so it follows the
// fibers instead of reporting the switches as stack corruption.
inline void startSwitch([[maybe_unused]] void** fakeStack, [[maybe_unused]] const void* bottom,
                        [[maybe_unused]] std::size_t size) {
#ifdef VELQUOR_ASAN
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

inline void finishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** bottomOld,
                         [[maybe_unused]] std::size_t* sizeOld) {
#ifdef VELQUOR_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, bottomOld, sizeOld);
#endif
}

// Stacks of threads that have ended, kept for the next threads: mapping a
// fresh guarded stack and faulting its pages in costs more than a short
// thread's whole work. A few are kept; the rest go back to the system.
class StackPool {
public:
    static constexpr std::size_t kKept = 4;

    // Never destroyed: threads abandoned at exit give their stacks back late.
    static StackPool& instance() {
        static StackPool* pool = new StackPool;
        return *pool;
    }

    ctx::stack_context take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                ctx::stack_context sc = free_.back();
                free_.pop_back();
                return sc;
            }
        }
        return maker_.allocate();
    }

    void give(ctx::stack_context& sc) noexcept {
#ifdef VELQUOR_ASAN
        // The ended thread's frames may still be marked in the shadow memory.
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (free_.size() < kKept) {
                free_.push_back(sc);
                return;
            }
        }
        maker_.deallocate(sc);
    }

private:
    StackPool() : maker_(kStackSize) { free_.reserve(kKept); }

    std::mutex mutex_;
    ctx::protected_fixedsize_stack maker_;
    std::vector<ctx::stack_context> free_;
};

// A guarded stack from the pool that remembers where it lies (for the
// sanitizer annotations).
class RecordingStack {
public:
    RecordingStack(const void** bottom, std::size_t* size) : bottom_(bottom), size_(size) {}

    ctx::stack_context allocate() {
        ctx::stack_context sc = StackPool::instance().take();
        *bottom_ = static_cast<const char*>(sc.sp) - sc.size;
        *size_ = sc.size;
        return sc;
    }
    void deallocate(ctx::stack_context& sc) noexcept { StackPool::instance().give(sc); }

private:
    const void** bottom_;
    std::size_t* size_;
};

}  // namespace

struct CooperativeThread::Fiber {
    ctx::fiber context;  // the suspended thread, seen from the scheduler
    ctx::fiber sink;     // the scheduler, seen from inside the thread
    const void* stackBottom = nullptr;
    std::size_t stackSize = 0;
    uint32_t stride = 256;
};

struct Scheduler::Impl {
    // Started threads in start order; finished ones are dropped after each round.
    std::vector<std::shared_ptr<CooperativeThread>> threads;
    CooperativeThread* current = nullptr;
    bool inRound = false;
    bool unwinding = false;
    std::function<void()> wakeupHook;

    // The running thread's time slice.
    Clock::time_point sliceStart;
    Clock::time_point lastCheck;
    uint32_t countdown = 1;

    // The main stack, as the sanitizer reports it on the first switch into a fiber.
    const void* mainBottom = nullptr;
    std::size_t mainSize = 0;

    ~Impl() { abandon(); }

    void resume(CooperativeThread& thread);
    void suspendCurrent();
    void checkSlice();
    void abandon();
    bool round();
};

Scheduler::Impl& Scheduler::impl() const {
    static Impl state;
    return state;
}

Scheduler& Scheduler::instance() {
    static Scheduler scheduler;
    return scheduler;
}

void Scheduler::Impl::resume(CooperativeThread& thread) {
    CooperativeThread::Fiber& f = *thread.fiber_;
    if (!f.context) {
        // First turn: make the fiber. The entry runs the body and hands control
        // back to the scheduler when it returns.
        CooperativeThread* t = &thread;
        f.context = ctx::fiber(std::allocator_arg, RecordingStack(&f.stackBottom, &f.stackSize),
                               [this, t](ctx::fiber&& sink) -> ctx::fiber {
                                   t->fiber_->sink = std::move(sink);
                                   finishSwitch(nullptr, &mainBottom, &mainSize);
                                   try {
                                       t->body();
                                   } catch (const ctx::detail::forced_unwind&) {
                                       // Abandoned: the stack is unwound, let it go on.
                                       startSwitch(nullptr, mainBottom, mainSize);
                                       throw;
                                   } catch (const std::exception& e) {
                                       std::fprintf(stderr, "cooperative thread ended by an exception: %s\n",
                                                    e.what());
                                   } catch (...) {
                                       std::fprintf(stderr, "cooperative thread ended by an exception\n");
                                   }
                                   t->state_ = CooperativeThread::State::Finished;
                                   startSwitch(nullptr, mainBottom, mainSize);
                                   return std::move(t->fiber_->sink);
                               });
    }
    current = &thread;
    sliceStart = Clock::now();
    lastCheck = sliceStart;
    countdown = f.stride;
    void* fake = nullptr;
    startSwitch(&fake, f.stackBottom, f.stackSize);
    f.context = std::move(f.context).resume();
    finishSwitch(fake, nullptr, nullptr);
    current = nullptr;
}

void Scheduler::Impl::suspendCurrent() {
    CooperativeThread::Fiber& f = *current->fiber_;
    void* fake = nullptr;
    startSwitch(&fake, mainBottom, mainSize);
    try {
        f.sink = std::move(f.sink).resume();
    } catch (const ctx::detail::forced_unwind&) {
        finishSwitch(fake, &mainBottom, &mainSize);
        throw;
    }
    finishSwitch(fake, &mainBottom, &mainSize);
}

void Scheduler::Impl::checkSlice() {
    CooperativeThread::Fiber& f = *current->fiber_;
    const Clock::time_point now = Clock::now();
    const Clock::duration sinceCheck = now - lastCheck;
    if (sinceCheck < kCheckFast && f.stride < kMaxStride) {
        f.stride *= 2;
    } else if (sinceCheck > kCheckSlow && f.stride > 1) {
        f.stride /= 2;
    }
    lastCheck = now;
    countdown = f.stride;
    if (now - sliceStart >= kTimeSlice) suspendCurrent();
}

bool Scheduler::Impl::round() {
    struct RoundGuard {
        Impl& s;
        ~RoundGuard() {
            s.inRound = false;
            std::erase_if(s.threads, [](const std::shared_ptr<CooperativeThread>& t) { return !t->running(); });
        }
    };
    inRound = true;
    {
        RoundGuard guard{*this};
        // Threads started during this round get their first turn in the next one.
        const std::size_t count = threads.size();
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<CooperativeThread> t = threads[i];
            if (t->running()) resume(*t);
        }
    }
    return !threads.empty();
}

void Scheduler::Impl::abandon() {
    if (current != nullptr || unwinding) return;
    unwinding = true;
    // Destructors on the unwound stacks may start threads; those are dropped too.
    while (!threads.empty()) {
        std::vector<std::shared_ptr<CooperativeThread>> doomed;
        doomed.swap(threads);
        for (std::shared_ptr<CooperativeThread>& t : doomed) {
            CooperativeThread::Fiber& f = *t->fiber_;
            if (f.context) {
                void* fake = nullptr;
                startSwitch(&fake, f.stackBottom, f.stackSize);
                {
                    // Destroying a suspended fiber unwinds its stack.
                    ctx::fiber gone = std::move(f.context);
                }
                finishSwitch(fake, nullptr, nullptr);
            }
            t->state_ = CooperativeThread::State::Finished;
        }
    }
    unwinding = false;
}

bool Scheduler::hasThreads() const {
    const Impl& s = impl();
    return std::any_of(s.threads.begin(), s.threads.end(),
                       [](const std::shared_ptr<CooperativeThread>& t) { return t->running(); });
}

bool Scheduler::runRound() {
    Impl& s = impl();
    if (s.current != nullptr) {
        // A thread cannot drive the scheduler; it gives the others a turn instead.
        yield_now();
        return hasThreads();
    }
    if (s.inRound || s.unwinding) return hasThreads();
    return s.round();
}

void Scheduler::runUntilIdle() {
    Impl& s = impl();
    if (s.current != nullptr || s.inRound || s.unwinding) return;
    while (s.round()) {
    }
}

void Scheduler::setWakeupHook(std::function<void()> hook) { impl().wakeupHook = std::move(hook); }

void Scheduler::abandonAll() { impl().abandon(); }

CooperativeThread::CooperativeThread() = default;

CooperativeThread::~CooperativeThread() = default;

void CooperativeThread::Run() {
    if (state_ == State::Running) return;
    std::shared_ptr<CooperativeThread> self = shared_from_this();
    Scheduler::Impl& s = Scheduler::instance().impl();
    fiber_ = std::make_unique<Fiber>();
    state_ = State::Running;
    // A thread that finished in this round may still be listed until the round ends.
    if (std::find(s.threads.begin(), s.threads.end(), self) == s.threads.end()) s.threads.push_back(self);
    if (s.wakeupHook) s.wakeupHook();
}

void yield() {
    Scheduler::Impl& s = Scheduler::instance().impl();
    if (s.current == nullptr) return;
    if (--s.countdown != 0) return;
    s.checkSlice();
}

void yield_now() {
    Scheduler::Impl& s = Scheduler::instance().impl();
    if (s.unwinding) return;
    if (s.current != nullptr) {
        s.suspendCurrent();
        return;
    }
    Scheduler::instance().runRound();
}

bool on_worker() { return Scheduler::instance().impl().current != nullptr; }

}  // namespace platform
