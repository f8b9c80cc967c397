#include "StarvedCore.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vistrel::test {

StarvedCore::StarvedCore(int spinners) {
    if (sched_getaffinity(0, sizeof previous_, &previous_) != 0) return;
    int core = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &previous_)) core = cpu;
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    core_ = core;
    for (int i = 0; i < spinners; ++i) {
        // The child inherits the one core; it only loops (no call that is unsafe after a fork in a
        // process with threads), and dies with this process.
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        }
        if (pid > 0) spinners_.push_back(pid);
    }
}

StarvedCore::~StarvedCore() {
    for (const pid_t pid : spinners_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (core_ >= 0) sched_setaffinity(0, sizeof previous_, &previous_);
}

}  // namespace vistrel::test
