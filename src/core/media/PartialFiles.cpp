#include "core/media/PartialFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "core/media/FFmpeg.h"
#include "core/media/MediaError.h"
#include "core/support/Log.h"

namespace vistrel::media {

namespace {

constexpr std::string_view kSuffix = ".partial";

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only a process that is certainly gone: a pid we may not signal (another user's process) is alive.
bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The folders that exports of this process hold, by canonical path; the others wait their turn.
class FolderTurns {
public:
    static FolderTurns& shared() {
        static FolderTurns turns;
        return turns;
    }

    // Waits while another export of this process holds the folder; a cancelled wait throws
    // CancelledError. Returns the key to release.
    std::string acquire(const std::filesystem::path& folder, std::stop_token cancel) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
        std::string key = (ec ? std::filesystem::absolute(folder) : canonical).lexically_normal().string();
        std::unique_lock lock(mutex_);
        if (!released_.wait(lock, cancel, [&] { return !busy_.count(key); })) throw CancelledError();
        busy_.insert(key);
        return key;
    }

    void release(const std::string& key) {
        std::lock_guard lock(mutex_);
        busy_.erase(key);
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any released_;
    std::set<std::string> busy_;
};

// The folder opened for its lock (closing it releases the lock), or -1.
int openForLock(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

enum class LockAttempt { taken, heldElsewhere, unsupported };

LockAttempt tryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockAttempt::heldElsewhere : LockAttempt::unsupported;
    }
    return LockAttempt::taken;
}

// Whether the file open as `fd` is still the one at `path` (not removed or replaced meanwhile).
bool stillAt(int fd, const std::filesystem::path& path) {
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Whether a partial file's writer is gone: nobody holds its lock. `fd` is the file opened to ask;
// with the answer yes, the lock stays taken (so no writer can start on it) until `fd` is closed.
// On a file system without locks, whether the process named in its name is gone.
bool writerIsGone(int fd, const std::filesystem::path& path, pid_t named) {
    switch (tryLock(fd)) {
        case LockAttempt::taken:
            return stillAt(fd, path);
        case LockAttempt::heldElsewhere:
            return false;
        case LockAttempt::unsupported:
            break;
    }
    return named != ::getpid() && processIsGone(named);
}

// The fixed-name temporary files in `folder` (regular files only, no links).
std::vector<std::filesystem::path> fixedTemporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const std::string_view name : kFixedTemporaryFiles) {
        std::error_code ignored;
        std::filesystem::path path = folder / name;
        if (std::filesystem::symlink_status(path, ignored).type() == std::filesystem::file_type::regular)
            found.push_back(std::move(path));
    }
    return found;
}

}  // namespace

FolderExportLock::FolderExportLock(const std::filesystem::path& folder, std::stop_token cancel)
    : key_(FolderTurns::shared().acquire(folder, cancel)), fd_(openForLock(folder)) {
    if (fd_ < 0) return;
    // An export of another process: its lock goes when it ends. Asked again every tenth of a
    // second (flock has no wait that a cancellation can end).
    std::mutex mutex;
    std::condition_variable_any never;
    for (LockAttempt attempt = tryLock(fd_); attempt != LockAttempt::taken; attempt = tryLock(fd_)) {
        if (attempt == LockAttempt::unsupported) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::unique_lock lock(mutex);
        never.wait_for(lock, cancel, std::chrono::milliseconds(100), [] { return false; });
        if (cancel.stop_requested()) {
            ::close(fd_);
            FolderTurns::shared().release(key_);
            throw CancelledError();
        }
    }
}

FolderExportLock::~FolderExportLock() {
    if (fd_ >= 0) ::close(fd_);
    FolderTurns::shared().release(key_);
}

PartialFile::PartialFile(const std::filesystem::path& destination) {
    static std::atomic<unsigned> sequence{0};
    // Names taken by files that earlier processes with this pid left are passed over; a bound on
    // the tries, so that a folder of such names cannot keep the writer here.
    for (int tries = 0; tries < 1000; ++tries) {
        path_ = partialFilePath(destination, sequence++);
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            check(AVERROR(errno), "Could not create " + destination.string());
        }
        // The lock is taken just after the file appears. A clean-up that came in between took the
        // lock first and removed the file: the lock is then ours only once it has done so, and the
        // file is made again under the next name.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (stillAt(fd_, path_)) return;
        ::close(fd_);
        fd_ = -1;
    }
    throw MediaError("Could not create " + destination.string() + ": no free name for its partial file");
}

PartialFile::~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path partialFilePath(const std::filesystem::path& destination, unsigned sequence) {
    // The destination's extension stays at the end: muxers check the name of the file they write
    // ("ipod" warns about anything but .m4a and .m4v).
    return destination.parent_path() /
           ("." + destination.stem().string() + "." + std::to_string(::getpid()) + "-" +
            std::to_string(sequence) + std::string(kSuffix) + destination.extension().string());
}

std::optional<pid_t> partialFileWriter(const std::filesystem::path& name) {
    const std::string text = name.filename().string();
    std::string_view rest = text;
    if (!rest.starts_with('.')) return std::nullopt;
    rest.remove_prefix(1);
    // ".partial", then the destination's extension (or nothing, in names of earlier versions,
    // which kept the whole file name in front).
    const std::size_t suffix = rest.rfind(kSuffix);
    if (suffix == std::string_view::npos) return std::nullopt;
    const std::string_view extension = rest.substr(suffix + kSuffix.size());
    if (!extension.empty() &&
        (extension.size() < 2 || extension[0] != '.' || extension.find('.', 1) != std::string_view::npos))
        return std::nullopt;
    rest = rest.substr(0, suffix);
    // "<name>.<pid>-<n>": the name itself may hold dots, the writer's part cannot.
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view writer = rest.substr(dot + 1);
    const std::size_t dash = writer.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pidText = writer.substr(0, dash);
    if (!allDigits(pidText) || !allDigits(writer.substr(dash + 1))) return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (error != std::errc() || end != pidText.data() + pidText.size() || pid <= 0) return std::nullopt;
    return pid;
}

std::vector<std::filesystem::path> removeDeadPartialFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> removed;
    const auto remove = [&](const std::filesystem::path& path) {
        std::error_code ignored;
        if (!std::filesystem::remove(path, ignored)) return;
        log::debug(log::kSubsystem, "export",
                   "🧹 Removed a file of an export that did not finish: " + path.string());
        removed.push_back(path);
    };
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::optional<pid_t> writer = partialFileWriter(it->path().filename());
        if (!writer) continue;
        std::error_code ignored;
        // A link or a folder under such a name is nothing a writer left.
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Removed while its lock is held here, so that no writer takes the file up meanwhile.
        if (writerIsGone(fd, it->path(), *writer)) remove(it->path());
        ::close(fd);
    }
    // The fixed-name files are removed under the folder's lock, so that no export starts writing
    // them meanwhile; an export that holds the lock (of this process too) keeps them.
    const int fd = error ? -1 : openForLock(folder);
    if (fd >= 0 && tryLock(fd) == LockAttempt::taken)
        for (const std::filesystem::path& path : fixedTemporaryFilesIn(folder)) remove(path);
    if (fd >= 0) ::close(fd);
    return removed;
}

}  // namespace vistrel::media
