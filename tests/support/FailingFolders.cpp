#include "FailingFolders.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vistrel::test {

namespace {

// The system's text for an error, in English whatever the locale, as the application words it.
std::string errorText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? text : "error " + std::to_string(error);
}

std::string systemError(const std::string& what) { return what + ": " + errorText(errno); }

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) {
        if (::chmod(folder_.c_str(), 0555) != 0) {
            failure_ = systemError("chmod " + folder_.string());
            return;
        }
        narrowed_ = true;
        return;
    }
    // The folder onto itself, then the bind made read-only: its files stay where they are.
    if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        failure_ = systemError("bind mount of " + folder_.string());
        return;
    }
    mounted_ = true;
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        failure_ = systemError("read-only remount of " + folder_.string());
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (narrowed_) ::chmod(folder_.c_str(), 0755);
}

std::string ReadOnlyFolder::cause() const { return errorText(mounted_ ? EROFS : EACCES); }

FullDisk::FullDisk(std::filesystem::path folder, std::uintmax_t bytes) : folder_(std::move(folder)) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        failure_ = systemError("tmpfs mount on " + folder_.string());
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void FullDisk::fillLeaving(std::uintmax_t bytes) const {
    struct statvfs room {};
    if (::statvfs(folder_.c_str(), &room) != 0) return;
    const std::uintmax_t available = static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize;
    if (available <= bytes) return;
    const int fd = ::open((folder_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::posix_fallocate(fd, 0, static_cast<off_t>(available - bytes));
    ::close(fd);
}

}  // namespace vistrel::test
