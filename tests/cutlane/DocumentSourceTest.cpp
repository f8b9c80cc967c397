// Document sources: single files, bundles and memory; atomic saves that leave the old file intact
// when writing fails, paths and URLs that may not leave the document's folder, local files only.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

#include "ElementTesting.h"
#include "FuseFolders.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/FCPXMLError.h"
#include "cutlane/model/Registry.h"
#include "cutlane/source/FCPXMLSource.h"
#include "cutlane/validate/Validation.h"

using namespace cutlane;
namespace fs = std::filesystem;

namespace {

using Kind = FCPXMLSourceError::Kind;

template <class F>
std::optional<Kind> sourceErrorOf(F&& f) {
    try {
        f();
    } catch (const FCPXMLSourceError& error) {
        return error.kind();
    }
    return std::nullopt;
}

FCPXML documentWithLocator(FCPXMLVersion v) {
    FCPXML document;
    document.version = v;
    document.resources = Resources{};
    document.resources->items->push_back(ResourceItem(Locator{.id = ID("r1"), .url = "file:///a.mov"}));
    document.items->push_back(FCPXMLItem(Event{.name = "E"}));
    return document;
}

TEST(DocumentSourceTest, SupportedURLs) {
    EXPECT_TRUE(LocalFCPXMLFileSource::supports("file:///a/b.fcpxml"));
    EXPECT_FALSE(LocalFCPXMLFileSource::supports("file:///a/b.FCPXML"));
    EXPECT_FALSE(LocalFCPXMLFileSource::supports("file:///a/b.fcpxmld"));
    EXPECT_FALSE(LocalFCPXMLFileSource::supports("https://example.org/b.fcpxml"));
    EXPECT_TRUE(LocalFCPXMLBundleSource::supports("file:///a/x.fcpxmld/"));
    EXPECT_FALSE(LocalFCPXMLBundleSource::supports("file:///a/x.fcpxmld"));
    EXPECT_EQ(sourceErrorOf([] { LocalFCPXMLFileSource("https://example.org/b.fcpxml"); }),
              Kind::mustBeLocalFile);
    EXPECT_EQ(sourceErrorOf([] { LocalFCPXMLBundleSource("https://example.org/x.fcpxmld/"); }),
              Kind::mustBeLocalFile);
    EXPECT_EQ(sourceErrorOf([] { LocalFCPXMLBundleSource("file:///a/x.fcpxmld"); }), Kind::mustBeDirectory);
    EXPECT_EQ(LocalFCPXMLFileSource("file:///a/b%20c.fcpxml").fcpxmlPath(), fs::path("/a/b c.fcpxml"));
    EXPECT_EQ(LocalFCPXMLFileSource("file:///a/b.fcpxml"), LocalFCPXMLFileSource::atPath("/a/./b.fcpxml"));
    EXPECT_EQ(LocalFCPXMLBundleSource("file:///a/x.fcpxmld/").fcpxmlSource().fcpxmlPath(),
              fs::path("/a/x.fcpxmld/Info.fcpxml"));
}

TEST(DocumentSourceTest, FileSavesForItsOwnOrAnotherVersionAndLoadsBack) {
    const vistrel::test::TempDir dir;
    LocalFCPXMLFileSource source = LocalFCPXMLFileSource::atPath(dir / "doc.fcpxml");
    EXPECT_FALSE(source.hasFCPXML());
    EXPECT_EQ(sourceErrorOf([&] { source.loadFCPXML(); }), Kind::missingFCPXML);
    const FCPXML document = documentWithLocator(FCPXMLVersion::v1_11);
    source.saveFCPXML(document);
    EXPECT_TRUE(source.hasFCPXML());
    EXPECT_EQ(source.loadFCPXML(), document);
    const std::string text = vistrel::test::readFile(dir / "doc.fcpxml");
    // Indented for people to read, so not declared standalone (the DTD's validity rule for standalone
    // documents forbids white space between elements).
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml"))
        << text;
    source.saveFCPXML(document, FCPXMLVersion::v1_9);
    const FCPXML older = source.loadFCPXML();
    EXPECT_EQ(older.version, FCPXMLVersion::v1_9);
    EXPECT_TRUE(older.resources->items->empty());  // locators exist from 1.10 on
    EXPECT_EQ(document.version, FCPXMLVersion::v1_11);
}

TEST(DocumentSourceTest, AFailedSaveLeavesTheOldFileByteForByte) {
    const vistrel::test::TempDir dir;
    LocalFCPXMLFileSource source = LocalFCPXMLFileSource::atPath(dir / "doc.fcpxml");
    const std::string old = "<fcpxml version=\"1.14\"/>";
    dir.write("doc.fcpxml", old);
    FCPXML big = documentWithLocator(FCPXMLVersion::v1_14);
    for (int i = 0; i < 200; ++i) big.items->push_back(FCPXMLItem(Event{.name = std::string(100, 'x')}));

    // Let the write fail part-way: files may not grow beyond 64 bytes in this process for a moment.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        source.saveFCPXML(big);
    } catch (const std::system_error&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(failed);
    EXPECT_EQ(vistrel::test::readFile(dir / "doc.fcpxml"), old);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);  // no temporary file left behind

    // A document that cannot be written for the version writes nothing either.
    FCPXML broken;
    broken.items->push_back(FCPXMLItem(Clip{}));  // a clip without its item
    EXPECT_THROW(source.saveFCPXML(broken), FCPXMLError);
    EXPECT_EQ(vistrel::test::readFile(dir / "doc.fcpxml"), old);
}

// A document and its resources saved on drives without Unix modes (a FAT drive, where setting a
// mode fails with ENOSYS; one that refuses modes it cannot store with EPERM), a new one and over
// an old one.
TEST(DocumentSourceTest, SavesOnDrivesWithoutModes) {
    using Drive = vistrel::test::FuseFolder::Kind;
    for (const Drive kind : {Drive::fat, Drive::modesRefused}) {
        SCOPED_TRACE(kind == Drive::fat ? "FAT" : "modes refused");
        const vistrel::test::TempDir dir;
        const vistrel::test::FuseFolder drive(kind, dir / "drive");
        if (!drive.failure().empty()) GTEST_SKIP() << drive.failure();
        LocalFCPXMLFileSource source = LocalFCPXMLFileSource::atPath(drive.path() / "doc.fcpxml");
        const FCPXML document = documentWithLocator(FCPXMLVersion::v1_11);
        source.saveFCPXML(document, FCPXMLVersion::v1_9);
        source.saveFCPXML(document);
        EXPECT_EQ(source.loadFCPXML(), document);
        source.saveResource("bytes", "note.txt");
        EXPECT_EQ(vistrel::test::readFile(drive.path() / "note.txt"), "bytes");
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(drive.path())) ++files;
        EXPECT_EQ(files, 2);  // no temporary file left behind
    }
}

TEST(DocumentSourceTest, ResourcesAndURLsStayInsideTheBaseFolder) {
    const vistrel::test::TempDir dir;
    fs::create_directories(dir / "p.fcpxmld" / "media");
    dir.write("secret.txt", "secret");
    fs::create_symlink(dir.path(), dir / "p.fcpxmld" / "out");
    LocalFCPXMLBundleSource bundle = LocalFCPXMLBundleSource::atPath(dir / "p.fcpxmld");

    bundle.saveResource("png", "media/x.png");
    EXPECT_EQ(vistrel::test::readFile(dir / "p.fcpxmld" / "media" / "x.png"), "png");
    EXPECT_TRUE(bundle.hasResource("media/x.png"));
    EXPECT_EQ(bundle.loadResource("media/./x.png"), "png");
    EXPECT_EQ(bundle.loadURL("media/x.png"), "png");
    EXPECT_EQ(bundle.loadURL("media/x%2Epng"), "png");
    EXPECT_EQ(bundle.loadURL(LocalFCPXMLFileSource::atPath(dir / "secret.txt").fcpxmlUrl()), "secret");
    EXPECT_THROW(bundle.saveResource("x", "missing/x.png"), std::system_error);  // folders are not created
    EXPECT_THROW(bundle.loadResource("media/none.png"), std::system_error);

    for (const char* path : {"/x.png", "../secret.txt", "media/../../secret.txt", "out/secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(bundle.hasResource(path));
        EXPECT_EQ(sourceErrorOf([&] { bundle.loadResource(path); }), Kind::pathMustBeRelative);
        EXPECT_EQ(sourceErrorOf([&] { bundle.saveResource("x", path); }), Kind::pathMustBeRelative);
    }
    EXPECT_EQ(vistrel::test::readFile(dir / "secret.txt"), "secret");
    for (const char* url :
         {"../secret.txt", "media/%2E%2E/%2E%2E/secret.txt", "out/secret.txt", "http://127.0.0.1:9/x",
          "ftp://h/x", "file://otherhost/etc/hostname", "%zz", "//host/x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(sourceErrorOf([&] { bundle.loadURL(url); }), Kind::invalidURL);
    }
}

TEST(DocumentSourceTest, BundleFormOfASampleLoadsAndSaves) {
    const vistrel::test::TempDir dir;
    const fs::path sample = vistrel::test::fcpxmlSamplesDir() /
                            "ericfortis__final-cut-pro-scene-detect__60fps-rubric-markers_Info.fcpxml";
    fs::create_directories(dir / "r.fcpxmld");
    fs::copy_file(sample, dir / "r.fcpxmld" / "Info.fcpxml");
    LocalFCPXMLBundleSource bundle(LocalFCPXMLBundleSource::atPath(dir / "r.fcpxmld").bundleUrl());
    ASSERT_TRUE(bundle.hasFCPXML());
    const FCPXML document = bundle.loadFCPXML();
    EXPECT_EQ(document, FCPXML::fromXMLString(vistrel::test::readFile(sample)));
    bundle.saveFCPXML(document);
    EXPECT_EQ(bundle.loadFCPXML(), document);

    const LocalFCPXMLBundleSource missing = LocalFCPXMLBundleSource::atPath(dir / "none.fcpxmld");
    EXPECT_FALSE(missing.hasFCPXML());
    EXPECT_EQ(sourceErrorOf([&] { missing.loadFCPXML(); }), Kind::missingFCPXML);
    LocalFCPXMLBundleSource copy = missing;
    EXPECT_THROW(copy.saveFCPXML(document), std::system_error);  // the folder does not exist
}

// What the README shows a user: open a bundle, validate it, change a value, save; the saved document
// passes its version's DTD and reads back with the change.
TEST(DocumentSourceTest, OpenChangeAndSaveABundleAsTheReadmeShows) {
    const vistrel::test::TempDir dir;
    fs::create_directories(dir / "Trailer.fcpxmld");
    fs::copy_file(vistrel::test::fcpxmlSamplesDir() /
                      "ericfortis__final-cut-pro-scene-detect__60fps-rubric-markers_Info.fcpxml",
                  dir / "Trailer.fcpxmld" / "Info.fcpxml");

    auto source = LocalFCPXMLBundleSource::atPath(dir / "Trailer.fcpxmld");
    FCPXML document = source.loadFCPXML();
    EXPECT_NO_THROW(validate(document));
    for (ResourceItem& item : *document.resources->items)
        if (auto* asset = std::get_if<Asset>(&item)) asset->name = "Interview";
    source.saveFCPXML(document);

    const fs::path saved = dir / "Trailer.fcpxmld" / "Info.fcpxml";
    EXPECT_EQ(test::dtdErrorsOfFile(saved, document.version), "");
    const FCPXML back = source.loadFCPXML();
    EXPECT_EQ(back, document);
    EXPECT_EQ(IDREF<Asset>("r2").value(DocumentRegistry(document)).name, "Interview");
}

TEST(DocumentSourceTest, MemorySource) {
    InMemorySource source;
    EXPECT_FALSE(source.hasFCPXML());
    EXPECT_EQ(sourceErrorOf([&] { source.loadFCPXML(); }), Kind::noFCPXMLAvailable);
    const FCPXML document = documentWithLocator(FCPXMLVersion::v1_11);
    source.saveFCPXML(document, FCPXMLVersion::v1_9);
    FCPXML expected = document;
    expected.version = FCPXMLVersion::v1_9;
    EXPECT_EQ(source.loadFCPXML(), expected);
    // Saving the held document itself (for another version) keeps its content.
    source.saveFCPXML(*source.fcpxml, FCPXMLVersion::v1_10);
    expected.version = FCPXMLVersion::v1_10;
    EXPECT_EQ(source.loadFCPXML(), expected);
    source.saveResource("", "/any/key");
    EXPECT_TRUE(source.hasResource("/any/key"));
    EXPECT_EQ(source.loadResource("/any/key"), "");
    EXPECT_EQ(sourceErrorOf([&] { source.loadResource("other"); }), Kind::noResourceAvailable);
    EXPECT_EQ(sourceErrorOf([&] { source.loadURL("file:///x"); }), Kind::noUrlAvailable);
    EXPECT_EQ(source, InMemorySource(expected, {{"/any/key", ""}}));
}

}  // namespace
