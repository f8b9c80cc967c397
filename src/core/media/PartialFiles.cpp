#include "core/media/PartialFiles.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "core/support/Log.h"

namespace vistrel::media {

namespace {

constexpr std::string_view kSuffix = ".partial";

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only a process that is certainly gone: a pid we may not signal (another user's process) is alive.
bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::filesystem::path partialFilePath(const std::filesystem::path& destination, unsigned sequence) {
    // The destination's extension stays at the end: muxers check the name of the file they write
    // ("ipod" warns about anything but .m4a and .m4v).
    return destination.parent_path() / ("." + destination.stem().string() + "." + std::to_string(::getpid()) +
                                        "-" + std::to_string(sequence) + std::string(kSuffix) +
                                        destination.extension().string());
}

std::optional<pid_t> partialFileWriter(const std::filesystem::path& name) {
    const std::string text = name.filename().string();
    std::string_view rest = text;
    if (!rest.starts_with('.')) return std::nullopt;
    rest.remove_prefix(1);
    // ".partial", then the destination's extension (or nothing, in names of earlier versions,
    // which kept the whole file name in front).
    const std::size_t suffix = rest.rfind(kSuffix);
    if (suffix == std::string_view::npos) return std::nullopt;
    const std::string_view extension = rest.substr(suffix + kSuffix.size());
    if (!extension.empty() &&
        (extension.size() < 2 || extension[0] != '.' || extension.find('.', 1) != std::string_view::npos))
        return std::nullopt;
    rest = rest.substr(0, suffix);
    // "<name>.<pid>-<n>": the name itself may hold dots, the writer's part cannot.
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view writer = rest.substr(dot + 1);
    const std::size_t dash = writer.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pidText = writer.substr(0, dash);
    if (!allDigits(pidText) || !allDigits(writer.substr(dash + 1))) return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (error != std::errc() || end != pidText.data() + pidText.size() || pid <= 0) return std::nullopt;
    return pid;
}

std::vector<std::filesystem::path> removeDeadPartialFiles(const std::filesystem::path& folder) {
    const pid_t self = ::getpid();
    std::vector<std::filesystem::path> dead;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::optional<pid_t> writer = partialFileWriter(it->path().filename());
        if (!writer || *writer == self) continue;
        std::error_code ignored;
        // A link or a folder under such a name is nothing a writer left.
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        if (processIsGone(*writer)) dead.push_back(it->path());
    }
    std::vector<std::filesystem::path> removed;
    for (const std::filesystem::path& path : dead) {
        std::error_code ignored;
        if (!std::filesystem::remove(path, ignored)) continue;
        log::debug(log::kSubsystem, "export",
                   "🧹 Removed the partial file of an export that did not finish: " + path.string());
        removed.push_back(path);
    }
    return removed;
}

}  // namespace vistrel::media
