#pragma once

// Where a document and its companion files live: a single ".fcpxml" file, a ".fcpxmld" bundle folder
// holding "Info.fcpxml", or memory. Every source loads and saves the document and resources named
// by relative paths, and loads the bytes behind a URL text found in a document.
//
// Local sources are careful with what they are given: saving replaces a document atomically (a
// temporary file beside it, flushed to disk, then renamed over it; a failed save leaves the old file
// as it was), resource paths and relative URLs that would leave the base folder are refused, and only
// local files are ever read (no other URL schemes, no network).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cutlane/model/FCPXML.h"

namespace cutlane {

class FCPXMLSourceError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        // Shared by every source.
        couldNotLoadFCPXML,
        couldNotSaveFCPXML,
        couldNotLoadResource,
        couldNotSaveResource,
        pathMustBeRelative,  // a resource path that is absolute or leaves the base folder
        invalidURL,          // a URL text that does not parse, names another scheme or leaves the base folder
        missingFCPXML,
        // The local sources' own.
        mustBeLocalFile,
        mustBeDirectory,
        // The memory source's own.
        noResourceAvailable,
        noUrlAvailable,
        noFCPXMLAvailable,
    };

    FCPXMLSourceError(Kind kind, std::string text = {});
    Kind kind() const noexcept { return kind_; }
    // The path or URL text the error is about (empty when there is none).
    const std::string& text() const noexcept { return text_; }

private:
    Kind kind_;
    std::string text_;
};

class FCPXMLSource {
public:
    virtual ~FCPXMLSource() = default;

    virtual bool hasFCPXML() const = 0;
    virtual FCPXML loadFCPXML() const = 0;
    // Saves the document for its own version.
    void saveFCPXML(const FCPXML& document) { saveFCPXML(document, document.version); }
    virtual void saveFCPXML(const FCPXML& document, FCPXMLVersion version) = 0;
    virtual bool hasResource(std::string_view path) const = 0;
    virtual std::string loadResource(std::string_view path) const = 0;
    virtual void saveResource(std::string_view bytes, std::string_view path) = 0;
    virtual std::string loadURL(std::string_view url) const = 0;
};

// A single document file on the local disk; its resources live beside it.
class LocalFCPXMLFileSource : public FCPXMLSource {
public:
    static constexpr std::string_view fcpxmlExtension = "fcpxml";

    // A "file:" URL (its path percent-decoded); throws mustBeLocalFile for anything else. The file
    // need not exist.
    explicit LocalFCPXMLFileSource(std::string_view fcpxmlUrl);
    // The same for a local path (made absolute).
    static LocalFCPXMLFileSource atPath(const std::filesystem::path& file);

    // True for a "file:" URL whose last path component ends in exactly ".fcpxml".
    static bool supports(std::string_view url);

    const std::string& fcpxmlUrl() const { return url_; }
    const std::filesystem::path& fcpxmlPath() const { return path_; }

    bool hasFCPXML() const override;
    FCPXML loadFCPXML() const override;
    using FCPXMLSource::saveFCPXML;
    void saveFCPXML(const FCPXML& document, FCPXMLVersion version) override;
    bool hasResource(std::string_view path) const override;
    std::string loadResource(std::string_view path) const override;
    void saveResource(std::string_view bytes, std::string_view path) override;
    std::string loadURL(std::string_view url) const override;

    friend bool operator==(const LocalFCPXMLFileSource& a, const LocalFCPXMLFileSource& b) {
        return a.path_ == b.path_;
    }

private:
    LocalFCPXMLFileSource() = default;
    std::string url_;
    std::filesystem::path path_;
};

// A bundle folder ("x.fcpxmld/") holding "Info.fcpxml"; its resources live in the folder.
class LocalFCPXMLBundleSource : public FCPXMLSource {
public:
    static constexpr std::string_view bundleExtension = "fcpxmld";
    static constexpr std::string_view fcpxmlFilename = "Info.fcpxml";

    // A "file:" URL of a folder (ending in "/"); throws mustBeLocalFile or mustBeDirectory. The folder
    // need not exist.
    explicit LocalFCPXMLBundleSource(std::string_view bundleUrl);
    static LocalFCPXMLBundleSource atPath(const std::filesystem::path& folder);

    // True for a "file:" URL of a folder (ending in "/") whose name ends in exactly ".fcpxmld".
    static bool supports(std::string_view url);

    const std::string& bundleUrl() const { return url_; }
    const std::filesystem::path& bundlePath() const { return path_; }
    const LocalFCPXMLFileSource& fcpxmlSource() const { return file_; }
    const std::string& fcpxmlUrl() const { return file_.fcpxmlUrl(); }

    bool hasFCPXML() const override { return file_.hasFCPXML(); }
    FCPXML loadFCPXML() const override { return file_.loadFCPXML(); }
    using FCPXMLSource::saveFCPXML;
    void saveFCPXML(const FCPXML& document, FCPXMLVersion version) override {
        file_.saveFCPXML(document, version);
    }
    bool hasResource(std::string_view path) const override { return file_.hasResource(path); }
    std::string loadResource(std::string_view path) const override { return file_.loadResource(path); }
    void saveResource(std::string_view bytes, std::string_view path) override {
        file_.saveResource(bytes, path);
    }
    std::string loadURL(std::string_view url) const override { return file_.loadURL(url); }

    friend bool operator==(const LocalFCPXMLBundleSource& a, const LocalFCPXMLBundleSource& b) {
        return a.path_ == b.path_ && a.file_ == b.file_;
    }

private:
    LocalFCPXMLBundleSource(std::string url, std::filesystem::path path);
    std::string url_;
    std::filesystem::path path_;
    LocalFCPXMLFileSource file_;
};

// A document and resources held in memory (paths are plain keys here).
struct InMemorySource : FCPXMLSource {
    std::optional<FCPXML> fcpxml{};
    std::map<std::string, std::string, std::less<>> resources{};

    InMemorySource() = default;
    explicit InMemorySource(std::optional<FCPXML> document,
                            std::map<std::string, std::string, std::less<>> files = {})
        : fcpxml(std::move(document)), resources(std::move(files)) {}

    bool hasFCPXML() const override { return fcpxml.has_value(); }
    FCPXML loadFCPXML() const override;
    using FCPXMLSource::saveFCPXML;
    // Holds the document with its version set to `version`; nothing is converted or written.
    void saveFCPXML(const FCPXML& document, FCPXMLVersion version) override;
    bool hasResource(std::string_view path) const override { return resources.contains(path); }
    std::string loadResource(std::string_view path) const override;
    void saveResource(std::string_view bytes, std::string_view path) override;
    std::string loadURL(std::string_view url) const override;

    friend bool operator==(const InMemorySource& a, const InMemorySource& b) {
        return a.fcpxml == b.fcpxml && a.resources == b.resources;
    }
};

}  // namespace cutlane
