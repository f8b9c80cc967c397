#include <filesystem>

#include <gtest/gtest.h>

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

TEST(AtomicFile, GivesTheFileItsMode) {
    test::TempDir dir;
    const auto path = dir / "private.json";
    for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
        writeFileAtomically(path, "x", mode);
        EXPECT_EQ(std::filesystem::status(path).permissions(), static_cast<std::filesystem::perms>(mode));
    }
}

}  // namespace
}  // namespace vistrel
