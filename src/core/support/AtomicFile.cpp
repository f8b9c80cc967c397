#include "core/support/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vistrel {
namespace {

class TempFile {
public:
    explicit TempFile(const std::filesystem::path& destination) {
        const auto folder = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
        path_ = (folder / ("." + destination.filename().string() + ".tmp-XXXXXX")).string();
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + destination.string());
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
                throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
    }

    void commit(const std::filesystem::path& destination, mode_t mode) {
        if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot flush " + path_);
        }
        if (::close(fd_) != 0) {
            fd_ = -1;
            throw std::system_error(errno, std::generic_category(), "cannot close " + path_);
        }
        fd_ = -1;
        if (::rename(path_.c_str(), destination.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot replace " + destination.string());
        }
        committed_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, mode_t mode) {
    TempFile temp(destination);
    temp.write(bytes);
    temp.commit(destination, mode);
}

}  // namespace vistrel
