#include "core/support/Cores.h"

#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vistrel {
namespace {

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// A run under `taskset` (or a CI container limited to a few cores) must size its threads by the
// cores it was given, not by the machine's. Each case restricts a thread of its own to some of
// the allowed cores and asks from there.
TEST(UsableCores, FollowsTheCpuAffinityNotTheMachine) {
    const std::vector<int> allowed = allowedCpus();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(usableCores(), allowed.size());

    for (std::size_t count : {std::size_t{1}, std::size_t{2}, allowed.size() - 1}) {
        if (count == 0 || count > allowed.size()) continue;
        unsigned seen = 0;
        int status = -1;
        std::thread restricted([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &set);
            status = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            seen = usableCores();
        });
        restricted.join();
        ASSERT_EQ(status, 0) << count << " cores";
        EXPECT_EQ(seen, count) << "restricted to " << count << " of " << allowed.size() << " cores";
    }
}

}  // namespace
}  // namespace vistrel
