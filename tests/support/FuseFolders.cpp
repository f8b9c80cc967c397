#include "FuseFolders.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace vistrel::test {

namespace {

constexpr long kFuseMagic = 0x65735546;  // FUSE_SUPER_MAGIC, statfs's type for a FUSE mount
constexpr std::uintmax_t kFatImageBytes = 64 * 1024 * 1024;

// Runs `program` (looked up in PATH and in the superuser's folders, where mkfs.vfat is) with
// `arguments` and waits for it; its output goes to `log`, and it gets no other open file of this
// process (a FUSE daemon keeps what it is given until it is unmounted). Empty on success, else
// what went wrong with the program's output.
std::string run(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& log) {
    std::vector<std::string> candidates{program};
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        candidates.push_back(folder + program);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return "fork: " + std::string(std::strerror(errno));
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0) ::dup2(in, 0);
        ::close_range(3, ~0U, 0);
        ::execvp(candidates.front().c_str(), argv.data());
        for (const std::string& path : candidates) ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::ifstream in(log);
    std::stringstream output;
    output << in.rdbuf();
    return program + " failed (status " + std::to_string(status) + "): " + output.str();
}

bool isFuseMount(const std::filesystem::path& folder) {
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && info.f_type == kFuseMagic;
}

}  // namespace

FuseFolder::FuseFolder(Kind kind, std::filesystem::path folder) : kind_(kind), folder_(std::move(folder)) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        failure_ = "no FUSE here: /dev/fuse: " + std::string(std::strerror(errno));
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        failure_ = "cannot create " + folder_.string() + ": " + error.message();
        return;
    }
    mount(kind);
    if (failure_.empty() && !isFuseMount(folder_)) failure_ = "nothing is mounted on " + folder_.string();
}

void FuseFolder::mount(Kind kind) {
    const std::filesystem::path log = folder_.string() + ".log";
    if (kind == Kind::fat) {
        const std::filesystem::path image = folder_.string() + ".img";
        std::ofstream(image, std::ios::binary).close();
        std::error_code error;
        std::filesystem::resize_file(image, kFatImageBytes, error);
        if (error) {
            failure_ = "cannot make " + image.string() + ": " + error.message();
            return;
        }
        failure_ = run("mkfs.vfat", {image.string()}, log);
        if (failure_.empty()) failure_ = run("fusefat", {"-o", "rw+", image.string(), folder_.string()}, log);
    } else {
        const std::filesystem::path source = folder_.string() + ".source";
        std::filesystem::create_directories(source);
        failure_ = run("bindfs", {"--chmod-deny", "--chown-deny", source.string(), folder_.string()}, log);
    }
    mounted_ = failure_.empty();
}

FuseFolder::~FuseFolder() {
    if (!mounted_) return;
    if (::geteuid() == 0) {
        if (::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    } else if (!run("fusermount", {"-u", "-z", folder_.string()}, folder_.string() + ".log").empty()) {
        run("fusermount3", {"-u", "-z", folder_.string()}, folder_.string() + ".log");
    }
}

int FuseFolder::modeChangeError() const { return kind_ == Kind::fat ? ENOSYS : EPERM; }

}  // namespace vistrel::test
