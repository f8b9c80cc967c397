#include "core/media/PartialFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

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
    const pid_t self = ::getpid();
    std::vector<std::filesystem::path> dead;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::optional<pid_t> writer = partialFileWriter(it->path().filename());
        if (!writer || *writer == self) continue;
        std::error_code ignored;
        // A link or a folder under such a name is nothing a writer left.
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        if (processIsGone(*writer)) dead.push_back(it->path());
    }
    // The fixed-name files are removed under the folder's lock, so that no export starts writing
    // them meanwhile; an export that holds the lock (of this process too) keeps them.
    const int fd = error ? -1 : openForLock(folder);
    if (fd >= 0 && tryLock(fd) == LockAttempt::taken)
        for (std::filesystem::path& path : fixedTemporaryFilesIn(folder)) dead.push_back(std::move(path));
    std::vector<std::filesystem::path> removed;
    for (const std::filesystem::path& path : dead) {
        std::error_code ignored;
        if (!std::filesystem::remove(path, ignored)) continue;
        log::debug(log::kSubsystem, "export",
                   "🧹 Removed a file of an export that did not finish: " + path.string());
        removed.push_back(path);
    }
    if (fd >= 0) ::close(fd);
    return removed;
}

}  // namespace vistrel::media
