#pragma once

// Folders where writing really fails, for the superuser too (whom permissions do not stop):
// - ReadOnlyFolder: an existing folder made read-only where it stands. For the superuser a
//   read-only bind mount of the folder onto itself (writes fail with EROFS, "Read-only file
//   system"); for anyone else the folder's permissions (EACCES, "Permission denied").
// - FullDisk: a small file system of its own (tmpfs) mounted on an empty folder, filled up to a
//   few bytes with a file of its own (ENOSPC, "No space left on device"). Needs the superuser.
// Both undo what they did when they go. Where the system refuses the mount, `failure()` says why
// (a test skips then).

#include <cstdint>
#include <filesystem>
#include <string>

namespace vistrel::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only now.
    const std::string& failure() const { return failure_; }
    // The cause a write into it fails with, in English ("Read-only file system" or "Permission
    // denied").
    std::string cause() const;

private:
    std::filesystem::path folder_;
    std::string failure_;
    bool mounted_ = false;
    bool narrowed_ = false;
};

class FullDisk {
public:
    // A file system of `bytes` mounted on `folder` (created when missing; it must be empty).
    FullDisk(std::filesystem::path folder, std::uintmax_t bytes);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const std::string& failure() const { return failure_; }
    const std::filesystem::path& path() const { return folder_; }
    // Takes up all the room but `bytes` (roughly: the file system counts in pages) with a file of
    // its own, ".filler", in the folder.
    void fillLeaving(std::uintmax_t bytes) const;

private:
    std::filesystem::path folder_;
    std::string failure_;
    bool mounted_ = false;
};

}  // namespace vistrel::test
