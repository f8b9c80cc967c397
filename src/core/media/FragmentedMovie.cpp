#include "core/media/FragmentedMovie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/media/FFmpeg.h"
#include "core/media/MediaError.h"

namespace vistrel::media {
namespace {

// A box's place in the file: [start, end), its type and where its contents begin.
struct Box {
    char type[4] = {};
    std::uintmax_t start = 0;
    std::uintmax_t contents = 0;
    std::uintmax_t end = 0;
    bool is(std::string_view name) const { return std::string_view(type, 4) == name; }
};

class MovieFile {
public:
    explicit MovieFile(const std::filesystem::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) fail("Could not open ");
        struct stat status {};
        if (::fstat(fd_, &status) != 0) fail("Could not read ");
        length_ = static_cast<std::uintmax_t>(status.st_size);
    }
    ~MovieFile() { ::close(fd_); }
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    std::uintmax_t length() const { return length_; }

    // The box at `at` when it lies whole within [at, limit); none when the file ends inside it
    // (or its size is not one a box can have).
    std::optional<Box> wholeBoxAt(std::uintmax_t at, std::uintmax_t limit) const {
        unsigned char header[16];
        if (limit - at < 8 || !read(header, 8, at)) return std::nullopt;
        const auto number = [&](int from, int bytes) {
            std::uintmax_t value = 0;
            for (int i = from; i < from + bytes; ++i) value = (value << 8) | header[i];
            return value;
        };
        Box box;
        std::memcpy(box.type, header + 4, 4);
        box.start = at;
        box.contents = at + 8;
        std::uintmax_t size = number(0, 4);
        if (size == 1) {  // a 64-bit size follows the type
            if (limit - at < 16 || !read(header + 8, 8, at + 8)) return std::nullopt;
            size = number(8, 8);
            box.contents = at + 16;
        } else if (size == 0) {  // the box runs to the end
            size = limit - at;
        }
        if (size < box.contents - at || size > limit - at) return std::nullopt;
        box.end = at + size;
        return box;
    }

    // Whether the whole box `parent` holds a whole box of type `name` among its children.
    bool holds(const Box& parent, std::string_view name) const {
        for (std::uintmax_t at = parent.contents; at < parent.end;) {
            const std::optional<Box> child = wholeBoxAt(at, parent.end);
            if (!child) return false;
            if (child->is(name)) return true;
            at = child->end;
        }
        return false;
    }

    // Read-only until a cut is needed: a movie that was not cut off may lie where it cannot be
    // written.
    void cutTo(std::uintmax_t length) {
        if (::truncate(path_.c_str(), static_cast<off_t>(length)) != 0) fail("Could not cut back ");
    }

private:
    bool read(unsigned char* into, std::size_t bytes, std::uintmax_t at) const {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(fd_, into + done, bytes - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("Could not read ");
            if (n == 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    [[noreturn]] void fail(const std::string& what) const {
        const std::string reason = errorText(AVERROR(errno));
        throw MediaError(what + path_.string() + ": " + reason, reason);
    }

    std::filesystem::path path_;
    int fd_ = -1;
    std::uintmax_t length_ = 0;
};

}  // namespace

namespace {

WholeFragments wholeFragmentsOf(const MovieFile& file) {
    WholeFragments found;
    // Up to the end of the header, then of each whole box after it but a `moof`, which counts only
    // once its `mdat` is whole too.
    for (std::uintmax_t at = 0; at < file.length();) {
        const std::optional<Box> box = file.wholeBoxAt(at, file.length());
        if (!box) break;
        if (box->is("moov")) {
            if (!file.holds(*box, "mvex")) break;  // not fragmented: not a movie to cut back
            found.wholeHeader = true;
            found.length = box->end;
        } else if (found.wholeHeader && !box->is("moof")) {
            found.length = box->end;
        }
        at = box->end;
    }
    if (!found.wholeHeader) found.length = file.length();
    found.beyondIt = file.length() - found.length;
    return found;
}

}  // namespace

WholeFragments findWholeFragments(const std::filesystem::path& movie) {
    return wholeFragmentsOf(MovieFile(movie));
}

WholeFragments cutBackToWholeFragments(const std::filesystem::path& movie) {
    MovieFile file(movie);
    const WholeFragments found = wholeFragmentsOf(file);
    if (found.beyondIt > 0) file.cutTo(found.length);
    return found;
}

}  // namespace vistrel::media
