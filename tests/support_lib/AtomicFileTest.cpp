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

}  // namespace
}  // namespace vistrel
