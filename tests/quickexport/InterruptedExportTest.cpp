// Exports that fail or are killed part-way: the previous export of the folder stays whole, and the
// hidden partial files and the quick export's temporary files that killed exports leave behind are
// removed by the next export of the folder, never those of an export that is still running.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>

#include "FailingFolders.h"
#include "QuickExportTestSupport.h"
#include "TempDir.h"
#include "core/editor/OrvaneProject.h"
#include "core/export/gif/GIFExporter.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/export/timeline/ExportService.h"
#include "core/media/MediaError.h"
#include "core/media/PartialFiles.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using namespace quickexport_test;

// A process that has ended, so that its pid names no process (until the system hands it out
// again, which it does only after going round all the others).
pid_t endedProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A process that runs until this value is destroyed, holding the writer's lock on a partial file
// for each of `destinations` from before the constructor returns, as an export writing them does.
class RunningProcess {
public:
    explicit RunningProcess(const std::vector<std::filesystem::path>& destinations = {}) {
        // Made here and handed down: a child process shares its parent's open files, and with them
        // their locks, which it then holds alone once this process has closed its own.
        std::vector<std::unique_ptr<media::PartialFile>> made;
        for (const auto& destination : destinations) {
            made.push_back(std::make_unique<media::PartialFile>(destination));
            held_.push_back(made.back()->path());
        }
        pid_ = ::fork();
        if (pid_ == 0)
            while (true) ::pause();
    }
    ~RunningProcess() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    pid_t pid() const { return pid_; }
    // The partial files it holds, one for each destination.
    const std::vector<std::filesystem::path>& held() const { return held_; }

private:
    pid_t pid_ = -1;
    std::vector<std::filesystem::path> held_;
};

// The inode of a file.
ino_t inodeOf(const std::filesystem::path& file) {
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0) return 0;
    return status.st_ino;
}

// A partial file for `destination` as an export that ended without finishing it leaves it: written,
// and held by nobody. Named after `writer` (this process when none is given).
std::filesystem::path leftPartialFile(const std::filesystem::path& destination, std::string_view bytes,
                                      std::optional<pid_t> writer = std::nullopt) {
    std::filesystem::path path;
    {
        const media::PartialFile partial(destination);
        path = partial.path();
        std::ofstream(path, std::ios::binary) << bytes;
    }
    if (!writer) return path;
    const auto named = media::partialFileName(path.filename());
    const std::string name = path.filename().string();
    std::filesystem::path renamed =
        path.parent_path() /
        (name.substr(0, name.rfind(".vistrel-")) + ".vistrel-" + std::to_string(*writer) + "-" +
         std::to_string(named->inode) + name.substr(name.rfind(".partial")));
    std::filesystem::rename(path, renamed);
    return renamed;
}

std::vector<std::string> partialFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (media::partialFileName(entry.path().filename()))
            names.push_back(entry.path().filename().string());
    return names;
}

// The name of the file a partial file stands for (".take.vistrel-12-345.partial.mp4": "take.mp4").
std::string standsFor(const std::string& partialName) {
    return partialName.substr(1, partialName.rfind(".vistrel-") - 1) +
           partialName.substr(partialName.rfind(".partial") + std::string_view(".partial").size());
}

// The quick export's temporary files in the folder, by the names they stand for, each with its
// name, size and time of last change.
std::map<std::string, std::string> temporaryFilesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : partialFilesIn(folder)) {
        const std::string file = standsFor(name);
        if (!file.starts_with("quickexport_tmp_")) continue;
        files[file] =
            name + ": " + std::to_string(std::filesystem::file_size(folder / name)) + " bytes, changed at " +
            std::to_string(std::filesystem::last_write_time(folder / name).time_since_epoch().count());
    }
    return files;
}

std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

// A partial file's name carries its writer and its own inode; anything else is no partial file.
TEST(PartialFiles, NamesAndTheirWriters) {
    test::TempDir dir;
    const media::PartialFile made(dir / "Take_QuickExport.mp4");
    const std::string name = made.path().filename().string();
    EXPECT_EQ(made.path().parent_path(), dir.path());
    EXPECT_EQ(name, ".Take_QuickExport.vistrel-" + std::to_string(::getpid()) + "-" +
                        std::to_string(inodeOf(made.path())) + ".partial.mp4");
    EXPECT_EQ(media::partialFileName(name), (media::PartialFileName{::getpid(), inodeOf(made.path())}));

    const std::map<std::string, std::optional<media::PartialFileName>> cases{
        {".cursor.vistrel-4242-77.partial.mov", media::PartialFileName{4242, 77}},
        {".Take.1_QuickExport.vistrel-17-12.partial.mp4",
         media::PartialFileName{17, 12}},  // dots in the name
        {".quickexport_tmp_audio.vistrel-8-1.partial.m4a", media::PartialFileName{8, 1}},
        {".noextension.vistrel-5-9.partial", media::PartialFileName{5, 9}},
        {".a.vistrel-1-2.vistrel-3-4.partial.mov", media::PartialFileName{3, 4}},  // the last mark counts
        {".cursor.4242-0.partial.mov", std::nullopt},                    // as earlier versions named them
        {".cursor.mov.4242-0.partial", std::nullopt},                    // and before that
        {".holiday.2024-12.partial.mov", std::nullopt},                  // a user's
        {"cursor.vistrel-4242-77.partial.mov", std::nullopt},            // not hidden
        {".cursor.vistrel-4242-77.part.mov", std::nullopt},              // another suffix
        {".cursor.vistrel-4242-77.partialmov", std::nullopt},            // no extension after it
        {".cursor.vistrel-4242-77.partial.", std::nullopt},              // an empty extension
        {".cursor.vistrel-4242-77.partial.tar.gz", std::nullopt},        // more than one
        {".cursor.vistrel-4242.partial.mov", std::nullopt},              // no inode
        {".cursor.vistrel-4242-.partial.mov", std::nullopt},             // an empty inode
        {".cursor.vistrel--77.partial.mov", std::nullopt},               // an empty pid
        {".cursor.vistrel-42x2-77.partial.mov", std::nullopt},           // not a number
        {".cursor.vistrel-+42-77.partial.mov", std::nullopt},            // a sign is no digit
        {".cursor.vistrel-0-77.partial.mov", std::nullopt},              // no process has pid 0
        {".cursor.vistrel-42-0.partial.mov", std::nullopt},              // no file has inode 0
        {".cursor.vistrel-99999999999999-1.partial.mov", std::nullopt},  // past any pid
        {".vistrel-4242-77.partial.mov", std::nullopt},                  // no file name
        {".cursor.vistrel-4242-77.new.mov", std::nullopt},               // a provisional name
        {".partial", std::nullopt},
        {".cursor.mov.tmp-AbC123", std::nullopt},  // an atomic write's temporary file
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(media::partialFileName(text), parts) << text;
}

// A partial file is removed when it is one of ours (the inode its name carries is its own) that no
// writer holds, whatever pid its name carries: those of live writers (another process, or this one)
// stay, and so do files that only look like ours (a user's, and those of earlier versions); dead
// ones go, also those named after a pid that a running process has now (handed out again) or that
// this process has (a relaunch that got the pid of the process that was killed, as in a container).
TEST(PartialFiles, OnlyOursThatNoWriterHoldsAreRemoved) {
    test::TempDir dir;
    const pid_t ended = endedProcessId();
    const RunningProcess running({dir / "cursor.mov"});
    const std::filesystem::path dead = leftPartialFile(dir / "Take_QuickExport.mp4", "half a movie", ended);
    const std::filesystem::path deadAudio =
        leftPartialFile(dir / "quickexport_tmp_audio.m4a", "half the audio", ended);
    const std::filesystem::path pidHandedOut = leftPartialFile(
        dir / "webcam.mov", "left by a process whose pid a running one has now", running.pid());
    const std::filesystem::path ownPid =
        leftPartialFile(dir / "Take.gif", "left by a process whose pid this one has now");
    const media::PartialFile writtenHere(dir / "Take.gif");
    // Files that only look like ours.
    const std::vector<std::string> lookAlikes{
        ".holiday.2024-12.partial.mov",                         // a user's
        ".myclip.4242-0.partial.mp4",                           // a user's, or an earlier version's
        ".cursor.mov." + std::to_string(ended) + "-0.partial",  // an earlier version's
        "quickexport_tmp_audio.m4a",                            // a user's, or an earlier version's
        ".clip.vistrel-" + std::to_string(ended) + "-" + std::to_string(inodeOf(dead)) + ".partial.mov"};
    for (const std::string& name : lookAlikes) dir.write(name, "mine");
    // A copy of a dead partial file keeps the name but not the inode.
    std::filesystem::create_directory(dir / "copy");
    std::filesystem::copy_file(dead, dir / "copy" / dead.filename());
    dir.write("Take_QuickExport.mp4", "the previous export");
    dir.write(".Take.fcpxml.tmp-AbC123", "an atomic write's");
    dir.write("inner/" + dead.filename().string(), "not in this folder");
    std::filesystem::create_directory(dir / ".folder.vistrel-1-2.partial");
    std::filesystem::create_symlink(
        dead, dir / (".link.vistrel-1-" + std::to_string(inodeOf(dead)) + ".partial.mov"));

    const std::vector<std::filesystem::path> removed = media::removeDeadPartialFiles(dir.path());
    EXPECT_THAT(removed, UnorderedElementsAre(dead, deadAudio, pidHandedOut, ownPid));
    for (const std::string& name : lookAlikes) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(running.held().front()));
    EXPECT_TRUE(std::filesystem::exists(writtenHere.path()));
    EXPECT_TRUE(std::filesystem::exists(dir / "Take_QuickExport.mp4"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".Take.fcpxml.tmp-AbC123"));
    EXPECT_TRUE(std::filesystem::exists(dir / "inner" / dead.filename()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".folder.vistrel-1-2.partial"));
    EXPECT_THAT(media::removeDeadPartialFiles(dir / "copy"), ElementsAre()) << "a copy is no file of ours";

    EXPECT_TRUE(media::removeDeadPartialFiles(dir / "missing").empty());
}

// A lock of fcntl's kind on the whole file.
struct flock wholeFileLock(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// A process that holds a write lock of fcntl's kind on `file` until this value is destroyed, taken
// before the constructor returns: what the server of a folder shared over NFS holds for a writer
// on another machine (NFS turns every flock into such a lock), which no flock here can see.
class RemoteWriter {
public:
    explicit RemoteWriter(const std::filesystem::path& file) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY);
            const struct flock lock = wholeFileLock(F_WRLCK);
            const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            while (true) ::pause();
        }
        ::close(ready[1]);
        char held = '0';
        while (::read(ready[0], &held, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        holds_ = held == '1';
    }
    ~RemoteWriter() { end(); }
    RemoteWriter(const RemoteWriter&) = delete;
    RemoteWriter& operator=(const RemoteWriter&) = delete;
    bool holds() const { return holds_; }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

// A folder shared over NFS between machines: an export still written from another machine (its
// lock a lock of fcntl's kind on the server, its pid naming no process here) stays; once that
// lock is gone the file goes, although the clean-up opens it for reading alone (on which a lock
// that needs the file open for writing fails, EBADF, as NFS fails an exclusive flock).
TEST(PartialFiles, AnExportWrittenFromAnotherMachineStaysUntilItsLockIsGone) {
    test::TempDir dir;
    const std::filesystem::path partial =
        leftPartialFile(dir / "Take_QuickExport.mp4", "written elsewhere", endedProcessId());
    RemoteWriter writer(partial);
    ASSERT_TRUE(writer.holds());
    EXPECT_THAT(media::removeDeadPartialFiles(dir.path()), ElementsAre());
    EXPECT_TRUE(std::filesystem::exists(partial));
    writer.end();
    EXPECT_THAT(media::removeDeadPartialFiles(dir.path()), ElementsAre(partial));
}

// The writer's lock is also one of fcntl's kind, which NFS hands to the server where this
// machine keeps its flocks to itself (local_lock=flock): a clean-up on another machine sees it.
TEST(PartialFiles, TheWritersLockIsOfBothKinds) {
    test::TempDir dir;
    const media::PartialFile partial(dir / "Take.gif");
    const int fd = ::open(partial.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock asked = wholeFileLock(F_RDLCK);
    EXPECT_EQ(::fcntl(fd, F_OFD_GETLK, &asked), 0);
    EXPECT_EQ(asked.l_type, F_WRLCK) << "no lock of fcntl's kind holds the file";
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0) << "no flock holds the file";
    ::close(fd);
}

// The three exports of a recording folder, run as the export window runs them.
enum class Export { quick, gif, timeline };

std::string exportName(Export kind) {
    switch (kind) {
        case Export::quick:
            return "quick";
        case Export::gif:
            return "gif";
        case Export::timeline:
            break;
    }
    return "timeline";
}

// A recording folder with a three-second screen movie (its index at the front, so that a copy cut
// short still opens) and a cursor track that moves all the time.
struct ExportedFolder {
    test::TempDir dir;
    std::filesystem::path folder = dir / "Take";

    ExportedFolder() {
        std::filesystem::create_directories(folder);
        tm::MovieSpec spec = movie(160, 90, 20, 3, {tone(440)});
        spec.fastStart = true;
        tm::makeMovie(folder / "screen.mov", spec);
        CursorMetadata track;
        for (int i = 0; i <= 60; ++i) {
            CursorMetadata::CursorFrame frame;
            frame.timestamp = i * 0.05;
            frame.position = {100.0 + 10 * i, 200.0 + 5 * i};
            track.frames.push_back(frame);
        }
        track.write(folder / "cursor.json");
    }

    // The files the export leaves in the folder.
    std::vector<std::filesystem::path> outputs(Export kind) const {
        switch (kind) {
            case Export::quick:
                return {folder / "Take_QuickExport.mp4"};
            case Export::gif:
                return {folder / "Take.gif"};
            case Export::timeline:
                break;
        }
        return {folder / "cursor.mov", folder / "Demo.fcpxml"};
    }

    void run(Export kind) const { runIn(kind, folder); }

    // The export of a copy of the recording elsewhere; `cursorLayer`: the timeline's frame size.
    static void runIn(Export kind, const std::filesystem::path& folder, Size cursorLayer = {160, 90}) {
        switch (kind) {
            case Export::quick: {
                QuickExportSettings quick;
                quick.bakeCursor = false;
                quick.mixAudio = false;
                QuickExportService().exportMovie(folder, {}, quick, {});
                return;
            }
            case Export::gif:
                GIFExporter::exportGIF(folder / "screen.mov", folder / (folder.filename().string() + ".gif"),
                                       {});
                return;
            case Export::timeline: {
                OrvaneProject project;
                project.name = "Demo";
                project.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, 3));
                ExportService::ExportConfiguration configuration;
                configuration.resolution = cursorLayer;
                configuration.frameRate = 30;
                ExportService(configuration).exportTimelineForFCP(project, folder, {}, {});
                return;
            }
        }
    }

    std::map<std::filesystem::path, std::string> contents(Export kind) const {
        std::map<std::filesystem::path, std::string> bytes;
        for (const auto& file : outputs(kind))
            bytes[file] = std::filesystem::exists(file) ? test::readFile(file) : "(no such file)";
        return bytes;
    }
};

// Runs `body` with files limited to `bytes`, SIGXFSZ not ending the process (as in the
// application), and gives back what it threw.
std::string failureUnderFileSizeLimit(std::uintmax_t bytes, const std::function<void()>& body) {
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string failure;
    try {
        body();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    return failure;
}

// A re-export that fails part-way (a file-size limit, or a screen movie that ends early) leaves
// the previous export byte for byte, and no partial file.
TEST(InterruptedExport, AFailedReExportLeavesThePreviousExportWhole) {
    struct Case {
        Export kind;
        bool sourceEndsEarly;  // else a file-size limit
    };
    for (const Case& c : {Case{Export::quick, true}, Case{Export::quick, false}, Case{Export::gif, false},
                          Case{Export::timeline, false}}) {
        SCOPED_TRACE(exportName(c.kind) + (c.sourceEndsEarly ? ", source ends early" : ", file-size limit"));
        const ExportedFolder rec;
        rec.run(c.kind);
        const auto previous = rec.contents(c.kind);
        const std::filesystem::path movie = rec.outputs(c.kind).front();

        std::string failure;
        if (c.sourceEndsEarly) {
            const auto screen = rec.folder / "screen.mov";
            std::filesystem::resize_file(screen, std::filesystem::file_size(screen) / 2);
            try {
                rec.run(c.kind);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        } else {
            failure =
                failureUnderFileSizeLimit(std::filesystem::file_size(movie) / 2, [&] { rec.run(c.kind); });
        }
        ASSERT_FALSE(failure.empty()) << "the re-export did not fail";
        // The quick export says which file and why (for the GIF, it depends on when the limit is
        // met: a write names the file and the cause, the trailer only says that it failed).
        if (c.kind == Export::quick && !c.sourceEndsEarly) {
            EXPECT_THAT(failure, HasSubstr(movie.string()));
            EXPECT_THAT(failure, HasSubstr("File too large"));
        }
        EXPECT_EQ(rec.contents(c.kind), previous);
        EXPECT_THAT(partialFilesIn(rec.folder), ElementsAre());
    }
}

// Every file below `folder`, by its path relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// An export onto a disk that fills up (a file system of its own with a few kilobytes left) fails
// with one error that names its file and the cause. Every stage stops at the first failed write:
// the library is given nothing after it, so it logs nothing (also when the cursor layer's encoder
// workers hand it their packets again), and nothing is left but the recording. The quick export,
// whose cursor burn-in meets the full disk first and whose movie then fails too, logs the failure
// in one line, with the movie's file and the cause.
TEST(InterruptedExport, AnExportOntoAFullDiskFailsOnceWithItsFileAndCause) {
    const ExportedFolder rec;
    // New noise in every picture, so that each export's file outgrows the room left well before
    // its end (and its output buffer).
    tm::MovieSpec noisy = movie(256, 144, 10, 2, {tone(440)});
    noisy.picture = [](int index, uint8_t* rgb, int stride, int width, int height) {
        std::uint32_t seed = 2654435761u * static_cast<std::uint32_t>(index + 1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x) {
                seed = seed * 1664525u + 1013904223u;
                rgb[y * stride + x] = static_cast<uint8_t>(seed >> 24);
            }
    };
    tm::makeMovie(rec.dir / "noisy.mov", noisy);
    for (Export kind : {Export::quick, Export::gif, Export::timeline}) {
        SCOPED_TRACE(exportName(kind));
        const test::FullDisk disk(rec.dir / ("disk-" + exportName(kind)), 16 << 20);
        if (!disk.failure().empty()) GTEST_SKIP() << disk.failure();
        const std::filesystem::path folder = disk.path() / "Take";
        std::filesystem::create_directory(folder);
        std::filesystem::copy(rec.dir / "noisy.mov", folder / "screen.mov");
        std::filesystem::copy(rec.folder / "cursor.json", folder / "cursor.json");
        const std::vector<std::string> recording = filesBelow(disk.path());
        disk.fillLeaving(64 << 10);

        std::vector<std::string> libraryLines;
        std::vector<std::string> failureLines;  // the lines that tell of something gone wrong
        std::mutex linesMutex;
        const log::Sink previous = log::setSink([&](const log::Entry& entry) {
            std::lock_guard lock(linesMutex);
            if (entry.message.find("FFmpeg") != std::string::npos) libraryLines.push_back(entry.message);
            if (entry.message.find("⚠️") != std::string::npos ||
                entry.message.find("❌") != std::string::npos)
                failureLines.push_back(entry.message);
        });
        std::string failure;
        try {
            if (kind == Export::quick)  // as the export window starts it: cursor and mixed audio
                QuickExportService().exportMovie(folder, {}, QuickExportSettings{}, {});
            else  // the timeline's cursor layer at its usual size, which outgrows the room left
                ExportedFolder::runIn(kind, folder, {1920, 1080});
        } catch (const std::exception& e) {
            failure = e.what();
        }
        log::setSink(previous);

        const std::map<Export, std::string> expected{
            {Export::quick, "Could not write the export file: Could not write " +
                                (folder / "Take_QuickExport.mp4").string() + ": No space left on device"},
            {Export::gif, (folder / "Take.gif").string() + ": No space left on device"},
            {Export::timeline, "The cursor video could not be written: Could not write " +
                                   (folder / "cursor.mov").string() + ": No space left on device"}};
        if (kind == Export::gif)  // met while writing a frame, or when finishing the file
            EXPECT_THAT(failure, ::testing::EndsWith(expected.at(kind)));
        else
            EXPECT_EQ(failure, expected.at(kind));
        EXPECT_THAT(libraryLines, ElementsAre());
        if (kind == Export::quick) {
            EXPECT_THAT(failureLines,
                        ElementsAre(::testing::AllOf(HasSubstr((folder / "Take_QuickExport.mp4").string()),
                                                     HasSubstr("No space left on device"))));
        }
        std::vector<std::string> left = filesBelow(disk.path());
        std::erase(left, ".filler");
        EXPECT_EQ(left, recording);
    }
}

// Waits for the child to say where it is ("writing", "finished", "failed: …"), passing over
// the exports' own diagnostics; empty when it ended without saying.
std::string childState(QProcess& child) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120'000) {
        while (child.canReadLine()) {
            const std::string line = child.readLine().trimmed().toStdString();
            if (line == "writing" || line == "finished" || line.starts_with("failed: ")) return line;
        }
        if (child.state() == QProcess::NotRunning) return {};
        child.waitForReadyRead(1000);
    }
    return {};
}

// A real export process killed with SIGKILL while it writes its output: the previous export stays
// whole beside the hidden partial file; the next export of the folder removes that file (its
// process is gone) but not the partial file of a process that still runs.
TEST(InterruptedExport, AKilledExportLeavesThePreviousOneAndTheNextExportClearsItsPartialFile) {
    for (Export kind : {Export::quick, Export::gif, Export::timeline}) {
        SCOPED_TRACE(exportName(kind));
        const ExportedFolder rec;
        rec.run(kind);
        const auto previous = rec.contents(kind);
        const RunningProcess running({rec.folder / "screen.mov"});
        const std::string livePartial = running.held().front().filename().string();

        QProcess child;
        child.start(VISTREL_EXPORT_CHILD, {QString::fromStdString(exportName(kind)),
                                           QString::fromStdString(rec.folder.string()), "stop"});
        ASSERT_TRUE(child.waitForStarted(10'000));
        ASSERT_EQ(childState(child), "writing") << child.readAllStandardError().toStdString();
        const pid_t killed = static_cast<pid_t>(child.processId());
        child.kill();  // SIGKILL: nothing of the export's clean-up runs
        ASSERT_TRUE(child.waitForFinished(10'000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        EXPECT_EQ(rec.contents(kind), previous);
        std::vector<std::string> left = partialFilesIn(rec.folder);
        std::erase(left, livePartial);
        ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(left);
        EXPECT_EQ(media::partialFileName(left.front())->writer, killed);

        rec.run(kind);
        EXPECT_THAT(partialFilesIn(rec.folder), ElementsAre(livePartial));
        EXPECT_EQ(rec.contents(kind).size(), previous.size());
    }
}

// A quick export killed with SIGKILL once its cursor burn-in and mixdown are done leaves its two
// temporary files in the recording folder. While its process runs nothing removes them: not the
// clean-up of another export, nor a quick export of this process, which waits for the folder (here
// it is cancelled before it starts and reports nothing). Once the process is gone, the next export
// of the folder, of any kind, removes them.
TEST(InterruptedExport, TheTemporaryFilesOfAKilledQuickExportGoWithTheNextExport) {
    for (Export kind : {Export::quick, Export::gif, Export::timeline}) {
        SCOPED_TRACE(exportName(kind));
        const ExportedFolder rec;
        QProcess child;
        child.start(VISTREL_EXPORT_CHILD,
                    {"quick-temporaries", QString::fromStdString(rec.folder.string()), "stop"});
        ASSERT_TRUE(child.waitForStarted(10'000));
        ASSERT_EQ(childState(child), "writing") << child.readAllStandardError().toStdString();
        const auto running = temporaryFilesIn(rec.folder);
        ASSERT_THAT(namesOf(running), ElementsAre("quickexport_tmp_audio.m4a", "quickexport_tmp_cursor.mov"));

        EXPECT_THAT(media::removeDeadPartialFiles(rec.folder), ElementsAre());
        if (kind == Export::quick) {
            std::stop_source cancelled;
            cancelled.request_stop();
            int reports = 0;
            EXPECT_THROW(QuickExportService().exportMovie(
                             rec.folder, {}, {}, {}, [&](double, const std::string&) { ++reports; },
                             cancelled.get_token()),
                         media::CancelledError);
            EXPECT_EQ(reports, 0) << "it went on while the folder was held";
        } else {
            rec.run(kind);
        }
        EXPECT_EQ(temporaryFilesIn(rec.folder), running) << "removed or changed while their export ran";

        child.kill();
        ASSERT_TRUE(child.waitForFinished(10'000));
        EXPECT_EQ(temporaryFilesIn(rec.folder), running) << "nothing removes them by itself";
        rec.run(kind);
        EXPECT_THAT(namesOf(temporaryFilesIn(rec.folder)), ElementsAre());
        EXPECT_THAT(partialFilesIn(rec.folder), ElementsAre());
    }
}

// A quick export of this process keeps its temporary files while the other exports of the folder
// clear what killed exports left.
TEST(InterruptedExport, ARunningQuickExportOfThisProcessKeepsItsTemporaryFiles) {
    const ExportedFolder rec;
    std::promise<void> composing;
    std::promise<void> goOn;
    std::string failure;
    std::thread exporting([&] {
        bool first = true;
        try {
            QuickExportService().exportMovie(rec.folder, {}, {}, {}, [&](double, const std::string& text) {
                if (!first || !text.starts_with("Rendering video: ")) return;
                first = false;
                composing.set_value();
                goOn.get_future().wait();
            });
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (first) composing.set_value();
    });
    composing.get_future().wait();
    const auto running = temporaryFilesIn(rec.folder);
    EXPECT_THAT(namesOf(running), ElementsAre("quickexport_tmp_audio.m4a", "quickexport_tmp_cursor.mov"));
    EXPECT_THAT(media::removeDeadPartialFiles(rec.folder), ElementsAre());
    rec.run(Export::gif);
    EXPECT_EQ(temporaryFilesIn(rec.folder), running);
    goOn.set_value();
    exporting.join();
    EXPECT_EQ(failure, "");
    EXPECT_THAT(namesOf(temporaryFilesIn(rec.folder)), ElementsAre());
}

}  // namespace
}  // namespace vistrel
