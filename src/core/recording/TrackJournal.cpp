#include "core/recording/TrackJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>

#include "core/media/FragmentedMovie.h"
#include "core/media/LiveMovieWriter.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "core/recording/BasicTimeline.h"
#include "core/recording/RecordingFolder.h"
#include "core/support/Json.h"
#include "core/support/Log.h"

namespace vistrel::recording {
namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);

std::string line(const json::Value& value) { return json::write(value, {.prettyPrinted = false}) + "\n"; }

json::Value wrapped(const char* key, json::Value value) {
    json::Value object = json::Value::object();
    object[key] = std::move(value);
    return object;
}

bool isPresent(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// The tracks a journal holds, read back.
struct JournalContents {
    TrackJournal::Tracks tracks;
    bool hasHeader = false;
    CursorMetadata cursor;
    KeyboardEventMetadata keyboard;
    std::size_t unreadableLines = 0;
};

void readLine(const std::string& text, JournalContents& contents) {
    const json::Value value = json::parse(text);
    json::ObjectReader reader(json::asObject(value, ""), "");
    const json::Value& object = json::asObject(value, "");
    if (object.contains("journal")) {
        contents.tracks.cursor = reader.boolean("cursor");
        contents.tracks.keyboard = reader.boolean("keyboard");
        contents.hasHeader = true;
    } else if (object.contains("cursor")) {
        contents.cursor.frames.push_back(json::asCursorFrame(object.at("cursor"), "cursor"));
    } else if (object.contains("shortcut")) {
        json::ObjectReader event(json::asObject(object.at("shortcut"), "shortcut"), "shortcut");
        contents.keyboard.events.push_back({event.number("timestamp"), event.string("combo")});
    } else if (object.contains("restart")) {
        const std::string track = reader.string("restart");
        if (track == "cursor") contents.cursor.frames.clear();
        if (track == "keyboard") contents.keyboard.events.clear();
    } else {
        throw json::DecodingError("no journal record");
    }
}

// Every complete line that reads; a line cut off by the crash (or otherwise unreadable) is left
// out and counted.
JournalContents readJournal(int fd) {
    JournalContents contents;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "Cannot read the journal");
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const std::string text =
            bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (text.empty()) continue;
        try {
            readLine(text, contents);
        } catch (const std::exception&) {
            ++contents.unreadableLines;
        }
    }
    return contents;
}

}  // namespace

std::unique_ptr<TrackJournal> TrackJournal::create(const std::filesystem::path& folder, Tracks tracks) {
    const std::filesystem::path path = folder / kTrackJournalFileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create " + path.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "Cannot lock " + path.string());
    }
    std::unique_ptr<TrackJournal> journal(new TrackJournal(path, fd));
    json::Value header = json::Value::object();
    header["journal"] = 1;
    header["cursor"] = tracks.cursor;
    header["keyboard"] = tracks.keyboard;
    journal->writeLines(line(header));
    if (journal->failedWrites() > 0)
        throw std::system_error(EIO, std::generic_category(), "Cannot write " + path.string());
    return journal;
}

TrackJournal::TrackJournal(std::filesystem::path path, int fd)
    : path_(std::move(path)), fd_(fd), lastSync_(std::chrono::steady_clock::now()) {}

TrackJournal::~TrackJournal() {
    if (fd_ >= 0) ::close(fd_);
}

void TrackJournal::writeLines(const std::string& lines) {
    std::lock_guard guard(mutex_);
    if (fd_ < 0) return;
    std::size_t written = 0;
    while (written < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + written, lines.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ++failedWrites_;
            return;
        }
        written += static_cast<std::size_t>(n);
    }
    // What was written survives the process at once; the disk gets it at least once a second.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ >= kSyncInterval) {
        ::fdatasync(fd_);
        lastSync_ = now;
    }
}

void TrackJournal::appendCursorFrames(const std::vector<CursorMetadata::CursorFrame>& frames) {
    if (frames.empty()) return;
    std::string lines;
    for (const auto& frame : frames) {
        try {
            lines += line(wrapped("cursor", json::toJson(frame)));
        } catch (const json::EncodingError&) {
            // A sample that cannot be written: the stop cannot write it either.
            std::lock_guard guard(mutex_);
            ++failedWrites_;
        }
    }
    writeLines(lines);
}

void TrackJournal::appendShortcut(const KeyboardShortcutEvent& event) {
    json::Value item = json::Value::object();
    item["timestamp"] = event.timestamp;
    item["combo"] = event.combo;
    try {
        writeLines(line(wrapped("shortcut", std::move(item))));
    } catch (const json::EncodingError&) {
        std::lock_guard guard(mutex_);
        ++failedWrites_;
    }
}

void TrackJournal::restartCursor() { writeLines(line(wrapped("restart", "cursor"))); }
void TrackJournal::restartKeyboard() { writeLines(line(wrapped("restart", "keyboard"))); }

std::size_t TrackJournal::failedWrites() const {
    std::lock_guard guard(mutex_);
    return failedWrites_;
}

void TrackJournal::remove() {
    std::lock_guard guard(mutex_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// Whether `movie` opens as a movie at all.
bool opens(const std::filesystem::path& movie) {
    try {
        media::probeMovie(movie);
        return true;
    } catch (const media::MediaError&) {
        return false;
    }
}

// Cuts the folder's movies back to their last whole fragments: every movie of a recording that was
// cut off (`cutOff`), else only one that does not open (a write cut off in a recording whose
// journal is gone too; a movie that opens keeps every sample it holds). A movie that is being
// written is left alone.
void repairMovies(const std::filesystem::path& folder, bool cutOff, FolderRepair& repair) {
    const RecordingFolder files{folder};
    std::vector<std::filesystem::path> movies;
    if (files.hasScreenMovie()) movies.push_back(files.screenMovie());
    if (const auto webcam = files.webcamMovie()) movies.push_back(*webcam);
    for (const std::filesystem::path& movie : movies) {
        try {
            if (media::movieBeingWritten(movie)) continue;
            const media::WholeFragments found = media::findWholeFragments(movie);
            if (found.beyondIt == 0 || (!cutOff && opens(movie))) continue;
            const media::WholeFragments cut = media::cutBackToWholeFragments(movie);
            if (cut.beyondIt == 0) continue;
            repair.moviesCutBack.push_back(movie);
            log::diagnostic("✂️ Cut " + movie.string() +
                            " back to its last whole fragment: " + std::to_string(cut.beyondIt) +
                            " bytes cut off, " + std::to_string(cut.length) + " kept");
        } catch (const media::MediaError& e) {
            log::diagnostic(std::string("⚠️ Cannot cut back ") + movie.string() + ": " + e.what());
        }
    }
}

// The missing tracks of a recording that was cut off, from its journal (`fd`, locked), and the
// missing basic timeline; the journal is removed once the tracks are written.
void repairTracks(const std::filesystem::path& folder, int fd, FolderRepair& repair) {
    const std::filesystem::path path = folder / kTrackJournalFileName;
    const std::string name = folder.filename().string();
    JournalContents contents;
    try {
        contents = readJournal(fd);
    } catch (const std::exception& e) {
        log::diagnostic("⚠️ Cannot read the journal of " + name + ": " + e.what());
        return;
    }
    repair.unreadableLines = contents.unreadableLines;
    log::diagnostic("🩹 Repairing " + name +
                    " (recording was cut off): " + std::to_string(contents.cursor.frames.size()) +
                    " cursor samples, " + std::to_string(contents.keyboard.events.size()) + " shortcuts" +
                    (contents.unreadableLines
                         ? ", " + std::to_string(contents.unreadableLines) + " unreadable line(s) left out"
                         : std::string()));

    const RecordingFolder files{folder};
    auto attempt = [&](const char* what, const std::function<void()>& work) {
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            log::diagnostic(std::string("⚠️ Cannot write ") + what + " of " + name + ": " + e.what());
            return false;
        }
    };
    // Without the first line the journal still says what it holds.
    const bool cursorTracked = contents.hasHeader ? contents.tracks.cursor : !contents.cursor.frames.empty();
    bool tracksWritten = true;
    if (cursorTracked && !isPresent(files.cursorTrack())) {
        repair.wroteCursorTrack =
            attempt(kCursorFileName, [&] { contents.cursor.write(files.cursorTrack()); });
        tracksWritten = tracksWritten && repair.wroteCursorTrack;
    }
    if (!contents.keyboard.events.empty() && !isPresent(files.keyboardEvents())) {
        repair.wroteKeyboardEvents =
            attempt(kKeyboardEventsFileName, [&] { contents.keyboard.write(files.keyboardEvents()); });
        tracksWritten = tracksWritten && repair.wroteKeyboardEvents;
    }
    const std::filesystem::path timeline = folder / basicTimelineFileName(folder);
    // A movie with nothing readable in it will not become readable: its timeline is not retried.
    if (files.hasScreenMovie() && !isPresent(timeline))
        repair.wroteBasicTimeline =
            attempt("the basic timeline", [&] { writeBasicTimeline(folder, files.webcamMovie()); });
    if (tracksWritten) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

}  // namespace

FolderRepair repairRecordingFolder(const std::filesystem::path& folder) {
    // One repair at a time in this process; another process's repair is kept out by the lock.
    static std::mutex repairing;
    std::lock_guard serial(repairing);

    FolderRepair repair;
    const std::filesystem::path path = folder / kTrackJournalFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {  // no journal: an ordinary folder, unless its movie was cut off all the same
        repairMovies(folder, false, repair);
        return repair;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return repair;  // the recording still runs
    if (!isPresent(path)) return repair;                     // removed by whoever held it before us

    repair.journalFound = true;
    // The movies first: the basic timeline is written from what plays of them.
    repairMovies(folder, true, repair);
    repairTracks(folder, fd, repair);
    return repair;
}

}  // namespace vistrel::recording
