#include "cutlane/source/FCPXMLSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "cutlane/xml/XmlWriter.h"

namespace cutlane {

namespace fs = std::filesystem;

namespace {

const char* kindText(FCPXMLSourceError::Kind kind) {
    using K = FCPXMLSourceError::Kind;
    switch (kind) {
        case K::couldNotLoadFCPXML:
            return "could not load the document";
        case K::couldNotSaveFCPXML:
            return "could not save the document";
        case K::couldNotLoadResource:
            return "could not load the resource";
        case K::couldNotSaveResource:
            return "could not save the resource";
        case K::pathMustBeRelative:
            return "the path must be relative and stay inside the document's folder";
        case K::invalidURL:
            return "the URL is invalid or names no local file inside the document's folder";
        case K::missingFCPXML:
            return "there is no document file";
        case K::mustBeLocalFile:
            return "the URL must name a local file";
        case K::mustBeDirectory:
            return "the URL must name a folder";
        case K::noResourceAvailable:
            return "no resource is held at the path";
        case K::noUrlAvailable:
            return "a memory source loads no URL";
        case K::noFCPXMLAvailable:
            return "no document is held";
    }
    return "";
}

std::string message(FCPXMLSourceError::Kind kind, const std::string& text) {
    std::string out = kindText(kind);
    if (!text.empty()) out += ": " + text;
    return out;
}

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; nothing for a malformed escape or an encoded NUL.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexDigit(text[i + 1]);
        const int lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string percentEncoded(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// The URL's scheme in lower case, when the text starts with one.
std::optional<std::string> schemeOf(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::nullopt;
    }
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += static_cast<char>(std::tolower(u));
    }
    return scheme;
}

// The local path of a "file:" URL ("file:///a", "file://localhost/a", "file:/a"); nothing for any
// other URL. Query and fragment are not part of the path.
std::optional<std::string> filePathOf(std::string_view url) {
    if (schemeOf(url) != "file") return std::nullopt;
    std::string_view rest = url.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;  // another machine's file
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with("/")) return std::nullopt;
    return percentDecoded(rest);
}

std::string fileURLOf(const fs::path& path) { return "file://" + percentEncoded(path.string()); }

std::string readWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwErrno("cannot open " + path.string());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Replaces `path` with `bytes` atomically: a temporary file in the same folder, written whole,
// flushed to disk, then renamed over the old file. On any failure the temporary file is removed and
// the old file stays as it was. A missing folder fails (folders are never created).
void writeAtomically(const fs::path& path, std::string_view bytes) {
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throwErrno("cannot write " + path.string());
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
    };
    // Keep the replaced file's permissions; a new file gets the usual ones.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A file system without modes (FAT: no such call, ENOSYS; or modes it cannot store refused,
    // EPERM) keeps its own; the temporary file is private (0600) where modes are kept.
    if (::fchmod(fd, mode) != 0 && errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP) fail(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
    }
    // Make the rename itself durable.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// `relative` inside `base`, or nothing when it would leave it (by ".." or through a symbolic link).
std::optional<fs::path> inside(const fs::path& base, std::string_view relative) {
    const fs::path candidate = (base / fs::path(relative)).lexically_normal();
    const fs::path normalBase = base.lexically_normal();
    const fs::path lexical = candidate.lexically_relative(normalBase);
    if (lexical.empty() || *lexical.begin() == "..") return std::nullopt;
    std::error_code error;
    const fs::path realBase = fs::weakly_canonical(normalBase, error);
    if (error) return std::nullopt;
    const fs::path real = fs::weakly_canonical(candidate, error);
    if (error) return std::nullopt;
    const fs::path resolved = real.lexically_relative(realBase);
    if (resolved.empty() || *resolved.begin() == "..") return std::nullopt;
    return candidate;
}

}  // namespace

FCPXMLSourceError::FCPXMLSourceError(Kind kind, std::string text)
    : std::runtime_error(message(kind, text)), kind_(kind), text_(std::move(text)) {}

// ---- LocalFCPXMLFileSource ----

LocalFCPXMLFileSource::LocalFCPXMLFileSource(std::string_view fcpxmlUrl) {
    const std::optional<std::string> path = filePathOf(fcpxmlUrl);
    if (!path) throw FCPXMLSourceError(FCPXMLSourceError::Kind::mustBeLocalFile, std::string(fcpxmlUrl));
    url_ = std::string(fcpxmlUrl);
    path_ = fs::path(*path).lexically_normal();
}

LocalFCPXMLFileSource LocalFCPXMLFileSource::atPath(const fs::path& file) {
    LocalFCPXMLFileSource source;
    source.path_ = fs::absolute(file).lexically_normal();
    source.url_ = fileURLOf(source.path_);
    return source;
}

bool LocalFCPXMLFileSource::supports(std::string_view url) {
    const std::optional<std::string> path = filePathOf(url);
    return path && !path->ends_with("/") && fs::path(*path).extension() == ".fcpxml";
}

bool LocalFCPXMLFileSource::hasFCPXML() const {
    std::error_code error;
    return fs::exists(path_, error) && !fs::is_directory(path_, error);
}

FCPXML LocalFCPXMLFileSource::loadFCPXML() const {
    std::error_code error;
    if (!fs::exists(path_, error)) throw FCPXMLSourceError(FCPXMLSourceError::Kind::missingFCPXML);
    return FCPXML::fromXMLString(readWhole(path_));
}

void LocalFCPXMLFileSource::saveFCPXML(const FCPXML& document, FCPXMLVersion version) {
    const std::string text =
        xml::toXMLString(document.toXMLDocument(version), xml::WriteOptions{.pretty = true});
    writeAtomically(path_, text);
}

namespace {

fs::path resourcePath(const fs::path& base, std::string_view path) {
    if (path.starts_with("/"))
        throw FCPXMLSourceError(FCPXMLSourceError::Kind::pathMustBeRelative, std::string(path));
    const std::optional<fs::path> inBase = inside(base, path);
    if (!inBase) throw FCPXMLSourceError(FCPXMLSourceError::Kind::pathMustBeRelative, std::string(path));
    return *inBase;
}

}  // namespace

bool LocalFCPXMLFileSource::hasResource(std::string_view path) const {
    if (path.starts_with("/")) return false;
    const std::optional<fs::path> inBase = inside(path_.parent_path(), path);
    std::error_code error;
    return inBase && fs::exists(*inBase, error);
}

std::string LocalFCPXMLFileSource::loadResource(std::string_view path) const {
    return readWhole(resourcePath(path_.parent_path(), path));
}

void LocalFCPXMLFileSource::saveResource(std::string_view bytes, std::string_view path) {
    writeAtomically(resourcePath(path_.parent_path(), path), bytes);
}

std::string LocalFCPXMLFileSource::loadURL(std::string_view url) const {
    const auto refuse = [&] {
        return FCPXMLSourceError(FCPXMLSourceError::Kind::invalidURL, std::string(url));
    };
    if (schemeOf(url)) {
        // Only local files: a URL of any other scheme (or another machine) is never fetched.
        const std::optional<std::string> path = filePathOf(url);
        if (!path) throw refuse();
        return readWhole(*path);
    }
    // A relative reference, resolved against the document file: an absolute path stands for itself,
    // anything else must stay inside the document's folder.
    const std::string_view reference = url.substr(0, url.find_first_of("?#"));
    if (reference.starts_with("//")) throw refuse();
    const std::optional<std::string> decoded = percentDecoded(reference);
    if (!decoded) throw refuse();
    if (decoded->starts_with("/")) return readWhole(*decoded);
    if (decoded->empty()) return readWhole(path_);
    const std::optional<fs::path> inBase = inside(path_.parent_path(), *decoded);
    if (!inBase) throw refuse();
    return readWhole(*inBase);
}

// ---- LocalFCPXMLBundleSource ----

namespace {

fs::path bundleFolderOf(std::string_view url) {
    const std::optional<std::string> path = filePathOf(url);
    if (!path) throw FCPXMLSourceError(FCPXMLSourceError::Kind::mustBeLocalFile, std::string(url));
    if (!path->ends_with("/"))
        throw FCPXMLSourceError(FCPXMLSourceError::Kind::mustBeDirectory, std::string(url));
    return fs::path(*path).lexically_normal();
}

}  // namespace

LocalFCPXMLBundleSource::LocalFCPXMLBundleSource(std::string_view bundleUrl)
    : LocalFCPXMLBundleSource(std::string(bundleUrl), bundleFolderOf(bundleUrl)) {}

LocalFCPXMLBundleSource::LocalFCPXMLBundleSource(std::string url, fs::path path)
    : url_(std::move(url)),
      path_(std::move(path)),
      file_(LocalFCPXMLFileSource::atPath(path_ / std::string(fcpxmlFilename))) {}

LocalFCPXMLBundleSource LocalFCPXMLBundleSource::atPath(const fs::path& folder) {
    fs::path path = fs::absolute(folder).lexically_normal();
    std::string text = path.string();
    if (!text.ends_with("/")) text += "/";
    return LocalFCPXMLBundleSource(fileURLOf(text), fs::path(text).lexically_normal());
}

bool LocalFCPXMLBundleSource::supports(std::string_view url) {
    const std::optional<std::string> path = filePathOf(url);
    if (!path || !path->ends_with("/")) return false;
    return fs::path(path->substr(0, path->size() - 1)).extension() == ".fcpxmld";
}

// ---- InMemorySource ----

FCPXML InMemorySource::loadFCPXML() const {
    if (!fcpxml) throw FCPXMLSourceError(FCPXMLSourceError::Kind::noFCPXMLAvailable);
    return *fcpxml;
}

void InMemorySource::saveFCPXML(const FCPXML& document, FCPXMLVersion version) {
    // Copied first (the document may be the one held), then moved in: constructing rather than
    // assigning spares this file the copy assignment of every model type, and a failed copy leaves
    // the held document as it was.
    FCPXML copy = document;
    copy.version = version;
    fcpxml.emplace(std::move(copy));
}

std::string InMemorySource::loadResource(std::string_view path) const {
    const auto found = resources.find(path);
    if (found == resources.end()) {
        throw FCPXMLSourceError(FCPXMLSourceError::Kind::noResourceAvailable, std::string(path));
    }
    return found->second;
}

void InMemorySource::saveResource(std::string_view bytes, std::string_view path) {
    resources.insert_or_assign(std::string(path), std::string(bytes));
}

std::string InMemorySource::loadURL(std::string_view url) const {
    throw FCPXMLSourceError(FCPXMLSourceError::Kind::noUrlAvailable, std::string(url));
}

}  // namespace cutlane
