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

// The hidden name for the `sequence`-th file this process writes to `destination`.
std::filesystem::path partialFilePath(const std::filesystem::path& destination, unsigned sequence);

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
// partial files whose writing process no longer exists, never one of this process or of any
// process that is alive; and the fixed-name temporary files, when no export holds the folder's
// lock. Returns the files removed. Files that cannot be removed, and a folder that cannot be read
// or locked, are passed over.
std::vector<std::filesystem::path> removeDeadPartialFiles(const std::filesystem::path& folder);

}  // namespace vistrel::media
