#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vistrel::media {

// A movie or GIF is written under a hidden name beside its destination and renamed into place when
// it is complete (see Muxer): ".<name>.<pid>-<n>.partial<.extension>" for "<name>.<extension>",
// the pid being the writing process's (earlier versions wrote ".<name>.<extension>.<pid>-<n>.partial").
// A process that is killed or crashes leaves that file behind.
//
// The writer holds an exclusive flock on its partial file for as long as it writes it. The system
// drops the lock when the process ends, however it ends, so a partial file that nobody holds
// belongs to no live export, whatever pid its name carries (pids are handed out again: a relaunch
// in a container often gets the very pid of the process that was killed).

// The hidden name for the `sequence`-th file this process writes to `destination`.
std::filesystem::path partialFilePath(const std::filesystem::path& destination, unsigned sequence);

// A new partial file for `destination`, created empty and held with the writer's lock until this
// object is destroyed (which closes it; removing or renaming the file is the owner's part). A name
// that is taken (a file an earlier process with this pid left) is passed over for the next one.
// Throws MediaError ("Could not create <destination>: <cause>") when the folder cannot take it.
class PartialFile {
public:
    explicit PartialFile(const std::filesystem::path& destination);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// The pid in a partial file's name (either form), or none when `name` is not one (the name alone,
// no folder).
std::optional<pid_t> partialFileWriter(const std::filesystem::path& name);

// Files an export writes under fixed names beside its output and removes on every way out: the quick
// export's movie with the cursor drawn in and its mixed-down audio. It writes them only while it
// holds its folder's FolderExportLock, so files under these names that nobody holds the lock for
// were left by an export that was killed or crashed.
inline constexpr std::array<std::string_view, 2> kFixedTemporaryFiles{"quickexport_tmp_cursor.mov",
                                                                      "quickexport_tmp_audio.m4a"};

// One export at a time in a folder, across the threads of this process and across processes, for
// exports that write the fixed-name temporary files there. Between processes it is an flock on
// the folder itself, which the system releases when its process ends, however it ends.
class FolderExportLock {
public:
    // Waits while another export holds `folder`; a cancelled wait throws CancelledError. On a file
    // system without locks only the exports of this process are kept apart.
    explicit FolderExportLock(const std::filesystem::path& folder, std::stop_token cancel = {});
    ~FolderExportLock();
    FolderExportLock(const FolderExportLock&) = delete;
    FolderExportLock& operator=(const FolderExportLock&) = delete;

private:
    std::string key_;
    int fd_ = -1;
};

// Removes what exports that were killed or crashed left in `folder` (not in its subfolders): the
// partial files that no writer holds (on a file system without locks: those whose writing process
// no longer exists, never one of this process); and the fixed-name temporary files, when no export
// holds the folder's lock. A file that an export, of this process or another, is writing stays.
// Returns the files removed. Files that cannot be removed, and a folder that cannot be read or
// locked, are passed over.
std::vector<std::filesystem::path> removeDeadPartialFiles(const std::filesystem::path& folder);

}  // namespace vistrel::media
