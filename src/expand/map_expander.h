#pragma once
// The thread that expands every tag of a map behind a progress window.
#include <memory>

#include "platform/cooperative_thread.h"

namespace H1 {

class Map;

class map_expander : public platform::CooperativeThread {
public:
    // The map must outlive the thread; nothing else may change it while the
    // thread runs.
    explicit map_expander(Map& map);

    Map& map;

    // After the thread has finished: whether every tag was expanded.
    bool succeeded() const { return finished() && succeeded_; }

    // The thread's body: expands the tags in index order, ticking the window;
    // stops with a message at the first tag that stays unexpanded.
    void Event_Run();

protected:
    void body() override { Event_Run(); }

private:
    bool succeeded_ = false;
};

}  // namespace H1
