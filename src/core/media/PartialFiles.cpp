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
#include <cstdio>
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

constexpr std::string_view kMark = ".vistrel-";
constexpr std::string_view kSuffix = ".partial";
constexpr std::string_view kProvisionalSuffix = ".new";

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A positive whole number written in digits alone, or none.
template <typename Number>
std::optional<Number> positiveNumber(std::string_view text) {
    if (!allDigits(text)) return std::nullopt;
    Number number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number <= 0) return std::nullopt;
    return number;
}

// ".<name>.vistrel-<pid>-<tag><suffix><.extension>" beside `destination`: the destination's
// extension stays at the end, for muxers check the name of the file they write ("ipod" warns about
// anything but .m4a and .m4v).
std::filesystem::path hiddenName(const std::filesystem::path& destination, const std::string& tag,
                                 std::string_view suffix) {
    return destination.parent_path() /
           ("." + destination.stem().string() + std::string(kMark) + std::to_string(::getpid()) + "-" + tag +
            std::string(suffix) + destination.extension().string());
}

// The name of the partial file for `destination` whose inode is `inode`.
std::filesystem::path partialFilePath(const std::filesystem::path& destination, ino_t inode) {
    return hiddenName(destination, std::to_string(inode), kSuffix);
}

// The inode of the file open as `fd` (0, which no file has, when it cannot be asked).
ino_t inodeOf(int fd) {
    struct stat status = {};
    return ::fstat(fd, &status) == 0 ? status.st_ino : 0;
}

// A lock of fcntl's kind on the whole file. It is taken as the open file's own (F_OFD_SETLK), not
// the process's, so that closing another descriptor of the file in this process does not drop it.
struct flock wholeFile(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The writer's lock, of both kinds: an flock, and a write lock of fcntl's kind, which NFS hands to
// the server also where this machine keeps its flocks to itself (a mount with local_lock=flock),
// so that a clean-up on another machine sharing the folder sees it. On a file system without locks
// there is none to take.
void takeWritersLock(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const struct flock lock = wholeFile(F_WRLCK);
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

// Links the file without a name open as `fd` under `path`: through /proc (any kernel), else by
// the descriptor itself (kernels that allow it without privileges).
bool linkUnnamed(int fd, const std::filesystem::path& path) {
    const std::string byProc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, byProc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Renames `from` to `to` unless something is there already (errno EEXIST then): atomically where
// the file system can refuse to replace, else by a hard link, else after a look.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat there = {};
    if (::lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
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

// `unanswered`: the file system has locks but would not take this one (a file open for reading
// alone, which NFS refuses an exclusive lock, EBADF), so whether another holds it is not known.
enum class LockAttempt { taken, heldElsewhere, unsupported, unanswered };

LockAttempt failedAttempt(int error) {
    if (error == EWOULDBLOCK || error == EAGAIN || error == EACCES) return LockAttempt::heldElsewhere;
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)
        return LockAttempt::unsupported;
    return LockAttempt::unanswered;
}

// An flock without waiting: `operation` is LOCK_EX or LOCK_SH.
LockAttempt tryLock(int fd, int operation = LOCK_EX) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return failedAttempt(errno);
    }
    return LockAttempt::taken;
}

// A lock of fcntl's kind on the whole file without waiting: `type` is F_WRLCK or F_RDLCK.
LockAttempt tryRecordLock(int fd, short type) {
    const struct flock lock = wholeFile(type);
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        return failedAttempt(errno);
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

// Whether a partial file's writer is gone: nobody holds a lock on it of either kind. `fd` is the
// file opened for reading; the locks asked for are shared ones, which such a file takes on every
// file system (NFS turns an flock into a lock of fcntl's kind on the server, and refuses an
// exclusive one on a file not open for writing), and which a writer's exclusive lock keeps out.
// With the answer yes, they stay taken until `fd` is closed. A lock the file system would not
// answer for keeps the file; on a file system without locks, the answer is whether the process
// named in its name is gone.
bool writerIsGone(int fd, const std::filesystem::path& path, pid_t named) {
    bool asked = false;
    for (const LockAttempt attempt : {tryLock(fd, LOCK_SH), tryRecordLock(fd, F_RDLCK)}) {
        if (attempt == LockAttempt::heldElsewhere || attempt == LockAttempt::unanswered) return false;
        asked = asked || attempt == LockAttempt::taken;
    }
    if (asked) return stillAt(fd, path);
    return named != ::getpid() && processIsGone(named);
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
        if (attempt == LockAttempt::unsupported || attempt == LockAttempt::unanswered) {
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
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // A kernel (EISDIR) or file system (EOPNOTSUPP, EINVAL) without files that have no name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            check(AVERROR(errno), "Could not create " + destination.string());
        makeProvisional(destination);
        return;
    }
    // Locked before it has a name: no clean-up ever finds it unheld while it is written.
    takeWritersLock(fd_);
    path_ = partialFilePath(destination, inodeOf(fd_));
    if (linkUnnamed(fd_, path_)) return;
    ::close(fd_);
    fd_ = -1;
    makeProvisional(destination);
}

void PartialFile::makeProvisional(const std::filesystem::path& destination) {
    static std::atomic<unsigned> sequence{0};
    std::filesystem::path provisional;
    // Names that files of earlier processes with this pid took are passed over; a bound on the
    // tries, so that a folder of such names cannot keep the writer here.
    for (int tries = 0; fd_ < 0; ++tries) {
        if (tries == 1000)
            throw MediaError("Could not create " + destination.string() +
                             ": no free name for its partial file");
        provisional = hiddenName(destination, std::to_string(sequence++), kProvisionalSuffix);
        fd_ = ::open(provisional.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST && errno != EINTR)
            check(AVERROR(errno), "Could not create " + destination.string());
    }
    takeWritersLock(fd_);
    path_ = partialFilePath(destination, inodeOf(fd_));
    if (renameWithoutReplacing(provisional, path_)) return;
    const int cause = errno;
    ::unlink(provisional.c_str());
    ::close(fd_);
    fd_ = -1;
    check(AVERROR(cause), "Could not create " + destination.string());
}

PartialFile::~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<PartialFileName> partialFileName(const std::filesystem::path& name) {
    const std::string text = name.filename().string();
    std::string_view rest = text;
    if (!rest.starts_with('.')) return std::nullopt;
    rest.remove_prefix(1);
    // ".partial", then the destination's extension (or nothing).
    const std::size_t suffix = rest.rfind(kSuffix);
    if (suffix == std::string_view::npos) return std::nullopt;
    const std::string_view extension = rest.substr(suffix + kSuffix.size());
    if (!extension.empty() &&
        (extension.size() < 2 || extension[0] != '.' || extension.find('.', 1) != std::string_view::npos))
        return std::nullopt;
    rest = rest.substr(0, suffix);
    // "<name>.vistrel-<pid>-<inode>": the name itself may hold anything, the writer's part cannot.
    const std::size_t mark = rest.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view writer = rest.substr(mark + kMark.size());
    const std::size_t dash = writer.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<pid_t> pid = positiveNumber<pid_t>(writer.substr(0, dash));
    const std::optional<ino_t> inode = positiveNumber<ino_t>(writer.substr(dash + 1));
    if (!pid || !inode) return std::nullopt;
    return PartialFileName{*pid, *inode};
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
        const std::optional<PartialFileName> named = partialFileName(it->path().filename());
        if (!named) continue;
        std::error_code ignored;
        // A link or a folder under such a name is nothing a writer left.
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A file whose inode is not the one its name carries is no file of ours but one named so.
        // Ours is removed while its lock is held here, so that no writer takes it up meanwhile.
        if (inodeOf(fd) == named->inode && writerIsGone(fd, it->path(), named->writer)) remove(it->path());
        ::close(fd);
    }
    return removed;
}

}  // namespace vistrel::media
