// Preloaded into the application by bench/capture/recording-memory (LD_PRELOAD, with
// VISTREL_MAIN_THREAD_WATCH=<file>): a timer on the main thread, due every 2 ms, writes each wait
// beyond 8 ms between two of its turns (the main thread busy with something else, its frames held
// up) as "pause <start ns> <ms>", and every malloc_trim call as "trim <start ns> <ms> main|worker",
// monotonic times. It changes nothing the application does, except with VISTREL_BENCH_MALLOC=glibc:
// then its mallopt calls are no-ops, and it runs under glibc's own malloc thresholds.

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "core/platform/common/MonotonicClock.h"

namespace {

using vistrel::platform::monotonicNanos;

std::FILE* output() {
    static std::FILE* file = [] {
        const char* path = std::getenv("VISTREL_MAIN_THREAD_WATCH");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

void note(const char* what, std::int64_t start, std::int64_t end, const char* thread) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (std::FILE* file = output()) {
        std::fprintf(file, "%s %lld %.3f%s%s\n", what, static_cast<long long>(start), (end - start) / 1e6,
                     thread ? " " : "", thread ? thread : "");
        std::fflush(file);
    }
}

void watchMainThread() {
    if (!output()) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(2);
    static std::int64_t last = monotonicNanos();
    QObject::connect(timer, &QTimer::timeout, [] {
        const std::int64_t now = monotonicNanos();
        if (now - last > 8'000'000) note("pause", last, now, nullptr);
        last = now;
    });
    timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchMainThread)

extern "C" int mallopt(int parameter, int value) noexcept {
    using Set = int (*)(int, int);
    static const auto glibcSet = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "mallopt"));
    const char* choice = std::getenv("VISTREL_BENCH_MALLOC");
    if (choice && std::string_view(choice) == "glibc") return 1;
    return glibcSet(parameter, value);
}

extern "C" int malloc_trim(std::size_t pad) noexcept {
    using Trim = int (*)(std::size_t);
    static const auto glibcTrim = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    const std::int64_t start = monotonicNanos();
    const int released = glibcTrim(pad);
    note("trim", start, monotonicNanos(), syscall(SYS_gettid) == getpid() ? "main" : "worker");
    return released;
}
