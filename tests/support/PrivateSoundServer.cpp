#include "PrivateSoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace vistrel::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kStartLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The state letter of a process in /proc ('T' stopped, 'S' sleeping, …); 0 when it is gone.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// What a shell command writes to its standard output, and whether it exited with 0.
std::pair<std::string, bool> shellOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {out, false};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return {out, ::pclose(pipe) == 0};
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

PrivateSoundServer::PrivateSoundServer(const Options& options) : sink_(options.sink) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-sound-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    for (const char* sub : {"home", "runtime", "config"}) std::filesystem::create_directories(folder_ / sub);
    ::chmod((folder_ / "runtime").c_str(), 0700);
    const std::string socket = (folder_ / "native").string();

    std::vector<std::string> arguments = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--log-target=file:" + (folder_ / "pulse.log").string(),
        "-L",
        "module-null-sink sink_name=" + sink_,
        "-L",
        "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
    if (options.suspendOnIdleSeconds) {
        arguments.push_back("-L");
        arguments.push_back("module-suspend-on-idle timeout=" +
                            std::to_string(*options.suspendOnIdleSeconds));
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view e(*entry);
        if (e.starts_with("HOME=") || e.starts_with("XDG_RUNTIME_DIR=") ||
            e.starts_with("XDG_CONFIG_HOME=") || e.starts_with("PULSE_SERVER=") || e.starts_with("DISPLAY="))
            continue;
        environment.emplace_back(e);
    }
    environment.push_back("HOME=" + (folder_ / "home").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "config").string());

    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&server_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        server_ = -1;
        error_ = std::string("cannot start pulseaudio: ") + std::strerror(failed);
        return;
    }
    const std::string address = "unix:" + socket;
    const bool answers = waitFor([&] {
        if (::waitpid(server_, nullptr, WNOHANG) == server_) {
            server_ = -1;
            return true;
        }
        return std::system(("pactl -s " + quoted(address) + " info >/dev/null 2>&1").c_str()) == 0;
    });
    if (server_ <= 0 || !answers) {
        error_ = "pulseaudio did not start";
        return;
    }
    address_ = address;
}

PrivateSoundServer::~PrivateSoundServer() {
    if (used_) {
        if (previousServer_)
            ::setenv("PULSE_SERVER", previousServer_->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }
    if (server_ > 0) {
        ::kill(server_, SIGCONT);
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void PrivateSoundServer::use() {
    if (address_.empty()) return;
    if (!used_) {
        if (const char* previous = std::getenv("PULSE_SERVER")) previousServer_ = previous;
        used_ = true;
    }
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
}

void PrivateSoundServer::pause() {
    if (server_ <= 0) return;
    ::kill(server_, SIGSTOP);
    waitFor([&] { return processState(server_) == 'T'; });
}

void PrivateSoundServer::resume() {
    if (server_ <= 0) return;
    ::kill(server_, SIGCONT);
    waitFor([&] { return processState(server_) != 'T'; });
}

std::string PrivateSoundServer::pactl(const std::string& arguments) const {
    if (address_.empty()) return {};
    // In English whatever the locale: its output is read here.
    const auto [out, succeeded] =
        shellOutput("LC_ALL=C pactl -s " + quoted(address_) + " " + arguments + " 2>/dev/null");
    return succeeded ? out : std::string();
}

bool PrivateSoundServer::waitForSound(const std::string& source) const {
    if (address_.empty()) return false;
    // The reader ends at its next write once `head` has the first byte and is gone.
    return shellOutput("timeout 30 parec -s " + quoted(address_) + " --device=" + quoted(source) +
                       " --latency-msec=20 --raw 2>/dev/null | head -c 1 | wc -c")
        .first.starts_with("1");
}

std::vector<std::string> PrivateSoundServer::recordStreamsOf(pid_t pid) const {
    return streamsOf(pid, "source-outputs", "Source Output #");
}

std::vector<std::string> PrivateSoundServer::playbackStreamsOf(pid_t pid) const {
    return streamsOf(pid, "sink-inputs", "Sink Input #");
}

std::vector<std::string> PrivateSoundServer::streamsOf(pid_t pid, const std::string& kind,
                                                       const std::string& heading) const {
    // Blocks of "<heading>N", each with its properties (media.name, application.process.id).
    std::vector<std::string> names;
    std::istringstream lines(pactl("list " + kind));
    std::string name;
    bool ours = false;
    auto finish = [&] {
        if (ours && !name.empty()) names.push_back(name);
        name.clear();
        ours = false;
    };
    auto value = [](const std::string& line) {
        const auto first = line.find('"');
        const auto last = line.rfind('"');
        return first == std::string::npos || last <= first ? std::string()
                                                           : line.substr(first + 1, last - first - 1);
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(heading)) finish();
        if (line.find("media.name = ") != std::string::npos) name = value(line);
        if (line.find("application.process.id = ") != std::string::npos)
            ours = value(line) == std::to_string(pid);
    }
    finish();
    return names;
}

std::string PrivateSoundServer::sinkState(const std::string& device) const {
    for (const char* kind : {"sinks", "sources"}) {
        std::istringstream lines(pactl(std::string("list short ") + kind));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream columns(line);
            for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
            if (fields.size() >= 5 && fields[1] == device) return fields[4];
        }
    }
    return {};
}

}  // namespace vistrel::test
