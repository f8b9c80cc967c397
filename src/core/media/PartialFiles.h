#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vistrel::media {

// A movie or GIF is written under a hidden name beside its destination and renamed into place when
// it is complete (see Muxer): ".<name>.vistrel-<pid>-<inode>.partial<.extension>" for
// "<name>.<extension>", the pid being the writing process's and the inode the file's own. A
// process that is killed or crashes leaves that file behind.
//
// The name vouches for the file: a file is one of ours only while the inode its name carries is its
// own. A file a user puts there under such a name (a copy, a download, one renamed by hand) has an
// inode of its own, so no file a user names can pass for ours. The file is made without a name
// (O_TMPFILE) and linked under its name once its inode is known and its writer's lock is taken;
// where the file system cannot make a file without a name it is made under a provisional hidden
// name (".<name>.vistrel-<pid>-<n>.new<.extension>", which nothing removes) and renamed.
//
// The writer holds an exclusive lock on its partial file for as long as it writes it, of both
// kinds (an flock, and a write lock of fcntl's kind on the whole file, which a folder shared over
// NFS passes to the server however this machine's flocks are kept). The system drops the locks
// when the process ends, however it ends, so a partial file that nobody holds belongs to no live
// export, whatever pid its name carries (pids are handed out again: a relaunch in a container often
// gets the very pid of the process that was killed). The clean-up asks with shared locks, which
// a file opened for reading takes on every file system (over NFS too, where an exclusive one
// needs the file open for writing).

// A new partial file for `destination`, created empty and held with the writer's lock until this
// object is destroyed (which closes it; removing or renaming the file is the owner's part).
// Throws MediaError ("Could not create <destination>: <cause>") when the folder cannot take it.
// Exports also make their own temporary files this way (the quick export's movie with the cursor
// drawn in and its mixed-down audio), held for as long as the export runs and written in place.
class PartialFile {
public:
    explicit PartialFile(const std::filesystem::path& destination);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    void makeProvisional(const std::filesystem::path& destination);

    std::filesystem::path path_;
    int fd_ = -1;
};

// What a partial file's name says: the process that wrote it and the file's inode.
struct PartialFileName {
    pid_t writer = 0;
    ino_t inode = 0;
    friend bool operator==(const PartialFileName&, const PartialFileName&) = default;
};

// The parts of a partial file's name, or none when `name` (the name alone, no folder) is not one.
std::optional<PartialFileName> partialFileName(const std::filesystem::path& name);

// One export at a time in a folder, across the threads of this process and across processes (the
// quick export: two exports of a folder would write the same movie, each with its own cursor
// burn-in and mixdown). Between processes it is an flock on the folder itself, which the system
// releases when its process ends, however it ends.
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
// partial files, ours by their names and inodes, that no writer holds (on a file system without
// locks: those whose writing process no longer exists, never one of this process; a file whose
// lock the file system would not answer for stays). A file that an export, of this process or
// another, is writing stays, and so does every file whose name does not vouch for it: a user's,
// and those of earlier versions (".<name>.<pid>-<n>.partial…" and the quick export's
// "quickexport_tmp_…" files), which cannot be told from a user's. Returns the files removed.
// Files that cannot be removed, and a folder that cannot be read, are passed over.
std::vector<std::filesystem::path> removeDeadPartialFiles(const std::filesystem::path& folder);

}  // namespace vistrel::media
