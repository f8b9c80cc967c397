#pragma once

// Folders on real FUSE file systems that keep no Unix modes, as a USB drive's:
// - Kind::fat: a FAT file system (an image made by mkfs.vfat, mounted by fusefat), where changing a
//   mode or an owner fails with ENOSYS ("Function not implemented"), and hard links, files without
//   a name and renames that refuse to replace are not to be had.
// - Kind::modesRefused: a folder of its own mounted through bindfs with changes of mode and owner
//   denied (EPERM, "Operation not permitted"), as the kernel's vfat and exFAT refuse modes they
//   cannot store; a new file keeps the mode it was created with.
// The folder is mounted on `folder` (created when missing; it must be empty), with what the file
// system needs beside it ("<folder>.img", "<folder>.source"); it is unmounted when the value goes.
// Where FUSE or the programs are missing, `failure()` says why (a test skips then).

#include <filesystem>
#include <string>

namespace vistrel::test {

class FuseFolder {
public:
    enum class Kind { fat, modesRefused };

    FuseFolder(Kind kind, std::filesystem::path folder);
    ~FuseFolder();
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    // Empty when the file system is mounted on the folder.
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& path() const { return folder_; }
    // The error a change of mode fails with there (ENOSYS or EPERM).
    int modeChangeError() const;

private:
    void mount(Kind kind);

    Kind kind_;
    std::filesystem::path folder_;
    std::string failure_;
    bool mounted_ = false;
};

}  // namespace vistrel::test
