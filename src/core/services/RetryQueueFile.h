#pragma once

// The retry queue's file on disk. It holds personal data (messages, addresses, screenshots):
// the folder is made with mode 0700, the file is written with mode 0600, atomically (temporary
// file, fsync, rename), and every read-modify-write holds an advisory lock on a lock file
// beside it, so two running instances never interleave their writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

class RetryQueueFile {
public:
    explicit RetryQueueFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The exclusive lock between processes (flock on "<file>.lock"), held while it lives.
    // Creates the folder when missing. Throws std::system_error when the lock file cannot be opened.
    class Lock {
    public:
        explicit Lock(const RetryQueueFile& file);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        int fd_ = -1;
    };

    // The whole file; nothing when it does not exist. Throws std::system_error when it exists
    // but cannot be read.
    std::optional<std::string> read() const;

    // Renames the file to "<name>.damaged-<UTC time>" beside it, so that nothing in it is
    // lost, and logs why. Returns the new path (nothing when the rename failed).
    std::optional<std::filesystem::path> moveAside(std::string_view reason) const;

    // Replaces the file's content atomically (mode 0600; folder 0700). Throws std::system_error.
    void write(std::string_view bytes) const;

private:
    void makeFolder() const;

    std::filesystem::path path_;
};

}  // namespace vistrel
