#pragma once

// Files of this process may grow to a given size while the limit lives (as on a disk that is
// nearly full): writes beyond it fail with EFBIG ("File too large") instead of stopping the
// process with SIGXFSZ.

#include <sys/resource.h>

#include <csignal>

namespace vistrel::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Ends the limit before the object goes away (safe to call twice).
    void lift() {
        if (lifted_) return;
        lifted_ = true;
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool lifted_ = false;
};

}  // namespace vistrel::test
