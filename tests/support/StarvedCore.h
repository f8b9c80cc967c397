#pragma once

#include <sched.h>
#include <sys/types.h>

#include <vector>

namespace vistrel::test {

// A processor core that the calling thread shares with busy processes, so that what runs on it
// gets only a small part of the processor: from construction on, the calling thread, and every
// thread it starts from then on, runs on one core only (the last this process may use), on which
// `spinners` processes of its own loop without end. On destruction the spinners are killed and the
// calling thread may use its cores again; threads started meanwhile keep the one core.
class StarvedCore {
public:
    explicit StarvedCore(int spinners);
    ~StarvedCore();
    StarvedCore(const StarvedCore&) = delete;
    StarvedCore& operator=(const StarvedCore&) = delete;

    // The core (-1: the thread's cores could not be read or set; nothing is starved then).
    int core() const { return core_; }
    int spinners() const { return static_cast<int>(spinners_.size()); }

private:
    cpu_set_t previous_{};
    int core_ = -1;
    std::vector<pid_t> spinners_;
};

}  // namespace vistrel::test
