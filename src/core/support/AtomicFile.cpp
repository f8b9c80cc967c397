#include "core/support/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace vistrel {
namespace {

std::string stepText(AtomicWriteError::Step step) {
    switch (step) {
        case AtomicWriteError::Step::readOnlyDestination:
            return "Cannot change the read-only file";
        case AtomicWriteError::Step::createTemporary:
            return "Cannot create a temporary file beside";
        case AtomicWriteError::Step::write:
            return "Cannot write the new contents of";
        case AtomicWriteError::Step::replace:
            break;
    }
    return "Cannot replace";
}

// Whether a refused change of mode says that the file system keeps none for it: FAT through FUSE
// has no such call (ENOSYS), the kernel's vfat and exFAT refuse modes they cannot store (EPERM),
// others do not support it (EOPNOTSUPP). The file then has the mode the file system gives it.
bool keepsNoModes(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

// The destination's status when it exists (following links, as the rename's target does not:
// a link is replaced by the file, which then takes the mode of the file the link named).
std::optional<struct stat> existing(const std::filesystem::path& destination) {
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0) return std::nullopt;
    return status;
}

class TempFile {
public:
    explicit TempFile(const std::filesystem::path& destination) : destination_(destination) {
        const auto folder =
            destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
        path_ = (folder / ("." + destination.filename().string() + ".tmp-XXXXXX")).string();
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) throw AtomicWriteError(AtomicWriteError::Step::createTemporary, errno, destination_);
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(std::string_view bytes) {
        const char* data = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw AtomicWriteError(AtomicWriteError::Step::write, errno, destination_);
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
    }

    void commit(mode_t mode, const std::optional<struct stat>& previous) {
        if (previous) {
            // Keep the owner where we may (the superuser saving another user's file); an
            // ordinary user cannot give a file away, and the file is then simply theirs.
            if (::fchown(fd_, previous->st_uid, previous->st_gid) != 0)
                (void)::fchown(fd_, (uid_t)-1, previous->st_gid);
        }
        // The temporary file was made private (0600): a mode the file system refuses never
        // leaves it more open than asked where modes are kept.
        if (::fchmod(fd_, mode) != 0 && !keepsNoModes(errno))
            throw AtomicWriteError(AtomicWriteError::Step::write, errno, destination_);
        if (::fsync(fd_) != 0) throw AtomicWriteError(AtomicWriteError::Step::write, errno, destination_);
        if (::close(fd_) != 0) {
            fd_ = -1;
            throw AtomicWriteError(AtomicWriteError::Step::write, errno, destination_);
        }
        fd_ = -1;
        if (::rename(path_.c_str(), destination_.c_str()) != 0) {
            throw AtomicWriteError(AtomicWriteError::Step::replace, errno, destination_);
        }
        committed_ = true;
    }

private:
    std::filesystem::path destination_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

AtomicWriteError::AtomicWriteError(Step step, int error, const std::filesystem::path& destination)
    : std::system_error(error, std::generic_category(), stepText(step) + " " + destination.string()),
      step_(step),
      destination_(destination) {}

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, mode_t mode) {
    const std::optional<struct stat> previous = existing(destination);
    mode_t finalMode = mode & 07777;
    if (previous && S_ISREG(previous->st_mode)) {
        constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
        if ((previous->st_mode & anyWrite) == 0 || ::access(destination.c_str(), W_OK) != 0) {
            throw AtomicWriteError(AtomicWriteError::Step::readOnlyDestination, EACCES, destination);
        }
        finalMode = previous->st_mode & 07777;
        if ((mode & 077) == 0) finalMode &= ~mode_t{077};
    }
    TempFile temp(destination);
    temp.write(bytes);
    temp.commit(finalMode, previous && S_ISREG(previous->st_mode) ? previous : std::nullopt);
}

}  // namespace vistrel
