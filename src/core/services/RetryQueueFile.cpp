#include "core/services/RetryQueueFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

#include "core/support/AtomicFile.h"
#include "core/support/Iso8601.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void RetryQueueFile::makeFolder() const {
    const std::filesystem::path folder = path_.parent_path();
    if (folder.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno("cannot create " + folder.string());
    }
    // Our own folder: keep it private also when it was made wider earlier.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0077) != 0)
        ::chmod(folder.c_str(), 0700);
}

RetryQueueFile::Lock::Lock(const RetryQueueFile& file) {
    file.makeFolder();
    const std::string lockPath = file.path_.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throwErrno("cannot open " + lockPath);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            throw std::system_error(error, std::generic_category(), "cannot lock " + lockPath);
        }
    }
}

RetryQueueFile::Lock::~Lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::optional<std::string> RetryQueueFile::read() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throwErrno("cannot open " + path_.string());
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot read " + path_.string());
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::optional<std::filesystem::path> RetryQueueFile::moveAside(std::string_view reason) const {
    std::string stamp = formatISO8601(WallClock::now());
    for (char& c : stamp) {
        if (c == ':') c = '-';
    }
    std::filesystem::path aside = path_;
    aside += ".damaged-" + stamp;
    for (int n = 2; std::filesystem::exists(aside); ++n) {
        aside = path_;
        aside += ".damaged-" + stamp + "-" + std::to_string(n);
    }
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
        log::diagnostic("❌ Feedback queue file " + path_.string() + " is unreadable (" + std::string(reason) +
                        ") and could not be moved aside: " + std::generic_category().message(errno));
        return std::nullopt;
    }
    log::diagnostic("⚠️ Feedback queue file was unreadable (" + std::string(reason) + "); kept as " +
                    aside.string() + ", starting with an empty queue");
    return aside;
}

void RetryQueueFile::write(std::string_view bytes) const {
    makeFolder();
    writeFileAtomically(path_, bytes, 0600);
}

}  // namespace vistrel
