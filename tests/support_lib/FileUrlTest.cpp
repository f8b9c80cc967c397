#include "core/support/FileUrl.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

TEST(FileUrlTest, FilePathsBecomeEscapedFileUrlsAndComeBack) {
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/home/me/Videos/screen.mov", "file:///home/me/Videos/screen.mov"},
        {"/home/me/My Recording/screen.mov", "file:///home/me/My%20Recording/screen.mov"},
        {"/tmp/a%b#c?d.mov", "file:///tmp/a%25b%23c%3Fd.mov"},
        {"/tmp/Äpfel & Birnen (1).mov", "file:///tmp/%C3%84pfel%20&%20Birnen%20(1).mov"},
        {"/tmp/Recording_2025-03-14T09-26-53Z/", "file:///tmp/Recording_2025-03-14T09-26-53Z/"},
    };
    for (const Case& c : cases) {
        const Url url = Url::fromFilePath(c.path);
        EXPECT_EQ(url.string(), c.url);
        EXPECT_TRUE(url.isFileUrl());
        ASSERT_TRUE(Url::parse(url.string()).has_value()) << c.url;
        EXPECT_EQ(Url::parse(url.string())->filePath(), std::filesystem::path(c.path));
    }
    EXPECT_EQ(Url::fromFilePath("/tmp/My%20Folder/x y.mov").lastPathComponent(), "x y.mov");
}

TEST(FileUrlTest, ParseAcceptsUrlsAndRejectsOtherText) {
    for (std::string_view text : {"file:///tmp/x.mov", "https://example.com/a?b=c#d",
                                  "FILE://localhost/tmp/x", "relative/path.mov", "mailto:me@example.com"}) {
        EXPECT_TRUE(Url::parse(text).has_value()) << text;
    }
    for (std::string_view text : {"", "file:///tmp/with space.mov", "file:///tmp/%zz", "file:///tmp/%4",
                                  "file:///tmp/\xC3\x84", "1http://x", "a b", "<tag>"}) {
        EXPECT_FALSE(Url::parse(text).has_value()) << text;
    }
    EXPECT_EQ(Url::parse("FILE://localhost/tmp/x")->filePath(), std::filesystem::path("/tmp/x"));
    EXPECT_FALSE(Url::parse("https://example.com/x")->filePath().has_value());
    EXPECT_FALSE(Url::parse("file://otherhost/x")->filePath().has_value());
    EXPECT_FALSE(Url::parse("file:///tmp/a%00b")->filePath().has_value());
}

}  // namespace
}  // namespace vistrel
