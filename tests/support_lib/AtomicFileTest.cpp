#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuseFolders.h"
#include "TempDir.h"
#include "core/support/AtomicFile.h"

namespace vistrel {
namespace {

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFiles) {
    test::TempDir dir;
    const auto target = dir / "doc.json";
    writeFileAtomically(target, "first");
    writeFileAtomically(target, "second");
    EXPECT_EQ(test::readFile(target), "second");
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1u);
}

TEST(AtomicFile, FailedWriteKeepsTheExistingFile) {
    test::TempDir dir;
    const auto target = dir / "doc.json";
    writeFileAtomically(target, "original");
    // A directory in the way of the rename makes the write fail after the temp file exists.
    const auto blocked = dir / "blocked";
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_THROW(writeFileAtomically(blocked, "new"), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_THROW(writeFileAtomically(dir / "missing-folder" / "x", "new"), std::system_error);
    EXPECT_EQ(test::readFile(target), "original");
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 2u);  // doc.json and the blocking folder
}

TEST(AtomicFile, GivesANewFileItsMode) {
    test::TempDir dir;
    for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
        const auto path = dir / ("new-" + std::to_string(mode) + ".json");
        writeFileAtomically(path, "x", mode);
        EXPECT_EQ(std::filesystem::status(path).permissions(), static_cast<std::filesystem::perms>(mode));
    }
}

// The rename puts a new file in the old one's place; the old file's permissions must survive
// it, and a private mode asked for takes group and other access away.
TEST(AtomicFile, KeepsTheExistingFilesPermissions) {
    struct Case {
        mode_t before;
        mode_t asked;
        mode_t after;
    };
    const Case cases[] = {
        {0640, 0644, 0640}, {0664, 0644, 0664}, {0600, 0644, 0600}, {0666, 0644, 0666},
        {0644, 0600, 0600}, {0660, 0600, 0600}, {0200, 0644, 0200},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir / "doc.json";
        dir.write("doc.json", "old");
        std::filesystem::permissions(path, static_cast<std::filesystem::perms>(c.before));
        writeFileAtomically(path, "new", c.asked);
        SCOPED_TRACE(testing::Message() << std::oct << c.before << " asked " << c.asked);
        EXPECT_EQ(std::filesystem::status(path).permissions(), static_cast<std::filesystem::perms>(c.after));
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        EXPECT_EQ(test::readFile(path), "new");
        std::filesystem::remove(path);
    }
}

// A read-only file is refused although its folder would let the rename replace it (and
// although the superuser, who runs CI, may write anything).
TEST(AtomicFile, RefusesAReadOnlyFileAndLeavesItAsItWas) {
    test::TempDir dir;
    const auto path = dir / "locked.vistrel";
    dir.write("locked.vistrel", "original");
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0444));
    try {
        writeFileAtomically(path, "new");
        FAIL() << "a read-only file was replaced";
    } catch (const AtomicWriteError& e) {
        EXPECT_EQ(e.step(), AtomicWriteError::Step::readOnlyDestination);
        EXPECT_EQ(e.code(), std::errc::permission_denied);
        EXPECT_EQ(e.destination(), path);
        EXPECT_EQ(std::string(e.what()).rfind("Cannot change the read-only file " + path.string(), 0), 0u)
            << e.what();
    }
    EXPECT_EQ(std::filesystem::status(path).permissions(), static_cast<std::filesystem::perms>(0444));
    EXPECT_EQ(test::readFile(path), "original");
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1u);
}

// On drives without Unix modes a change of mode fails (FAT through FUSE: ENOSYS; modes refused as
// the kernel's vfat and exFAT refuse those they cannot store: EPERM). Files are written and replaced
// there all the same, no temporary file stays, and where the file system keeps the mode a file is
// made with, a private file (the feedback queue's 0600) is private.
TEST(AtomicFile, WritesOnDrivesThatRefuseModes) {
    using Kind = test::FuseFolder::Kind;
    for (const Kind kind : {Kind::fat, Kind::modesRefused}) {
        SCOPED_TRACE(kind == Kind::fat ? "FAT" : "modes refused");
        test::TempDir dir;
        const test::FuseFolder drive(kind, dir / "drive");
        if (!drive.failure().empty()) GTEST_SKIP() << drive.failure();
        {
            const int fd = ::open((drive.path() / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            EXPECT_NE(::fchmod(fd, 0600), 0);
            EXPECT_EQ(errno, drive.modeChangeError()) << "the drive refuses modes as a FAT drive does";
            ::close(fd);
            std::filesystem::remove(drive.path() / "probe");
        }
        const auto info = drive.path() / "recording_info.json";
        writeFileAtomically(info, "first");
        writeFileAtomically(info, "second");
        EXPECT_EQ(test::readFile(info), "second");
        const auto queue = drive.path() / "feedback_queue.json";
        std::ofstream(queue) << "readable by all";  // 0644 where modes are kept
        writeFileAtomically(queue, "private", 0600);
        EXPECT_EQ(test::readFile(queue), "private");
        struct stat status {};
        ASSERT_EQ(::stat(queue.c_str(), &status), 0);
        if (kind == Kind::modesRefused) EXPECT_EQ(status.st_mode & 077, 0u) << "kept private";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(drive.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"feedback_queue.json", "recording_info.json"}));
    }
}

TEST(AtomicFile, NamesTheStepThatFailed) {
    test::TempDir dir;
    try {
        writeFileAtomically(dir / "missing-folder" / "x", "new");
        FAIL();
    } catch (const AtomicWriteError& e) {
        EXPECT_EQ(e.step(), AtomicWriteError::Step::createTemporary);
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    std::filesystem::create_directories(dir / "blocked" / "inside");
    try {
        writeFileAtomically(dir / "blocked", "new");
        FAIL();
    } catch (const AtomicWriteError& e) {
        EXPECT_EQ(e.step(), AtomicWriteError::Step::replace);
    }
}

}  // namespace
}  // namespace vistrel
