#include "views/export/RecordingItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include <QDateTime>
#include <QFileInfo>

#include "core/media/PartialFiles.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/TrackJournal.h"
#include "core/support/Iso8601.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

std::optional<std::chrono::system_clock::time_point> dateFromName(std::string name) {
    const std::string prefix = "Recording_";
    for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix))
        name.erase(at, prefix.size());
    const auto t = name.find('T');
    if (t != std::string::npos) std::replace(name.begin() + static_cast<long>(t), name.end(), '-', ':');
    const auto parsed = parseISO8601(name);
    // The clock holds about ±292 years around 1970; a date beyond it is no usable date.
    using namespace std::chrono;
    constexpr auto earliest = time_point_cast<seconds>(system_clock::time_point::min()) + seconds(1);
    constexpr auto latest = time_point_cast<seconds>(system_clock::time_point::max()) - seconds(1);
    if (!parsed || *parsed < earliest || *parsed > latest) return std::nullopt;
    return *parsed;
}

std::optional<std::chrono::system_clock::time_point> creationDate(const std::filesystem::path& folder) {
    const QDateTime born = QFileInfo(QString::fromStdString(folder.string())).birthTime();
    if (!born.isValid()) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(born.toMSecsSinceEpoch()));
}

bool fileExists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

}  // namespace

RecordingItem RecordingItem::fromFolder(const std::filesystem::path& folder) {
    RecordingItem item;
    item.id = Uuid::random();
    item.url = folder;
    item.name = folder.filename().string();
    item.date =
        dateFromName(item.name).value_or(creationDate(folder).value_or(std::chrono::system_clock::now()));
    // A webcam recorded without the microphone is written as webcam.mov: it is a webcam too.
    const recording::RecordingFolder files{folder};
    item.hasWebcam = files.webcamMovie().has_value();
    item.hasCursor = fileExists(files.cursorTrack());
    return item;
}

std::string RecordingItem::formattedDuration() const {
    if (!duration || !std::isfinite(*duration) || std::fabs(*duration) > 1e12) return "--:--";
    const auto whole = static_cast<long long>(std::trunc(*duration));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string RecordingItem::playbackText() const {
    return canBePlayed() ? formattedDuration() : "Cannot be played";
}

std::vector<RecordingItem> loadRecordingItems(const std::filesystem::path& recordingsFolder,
                                              const MovieDurationLoader& loadDuration) {
    std::vector<RecordingItem> items;
    std::error_code error;
    std::filesystem::directory_iterator listing(recordingsFolder, error);
    if (error) {
        log::diagnostic("Error loading recordings: " + error.message());
        return items;
    }
    for (const auto& entry : listing) {
        const auto movie = recording::RecordingFolder{entry.path()}.screenMovie();
        if (!fileExists(movie)) continue;
        recording::repairRecordingFolder(entry.path());  // a recording that was cut off
        media::removeDeadPartialFiles(entry.path());     // what a killed or crashed export left
        auto item = RecordingItem::fromFolder(entry.path());
        if (loadDuration) item.duration = loadDuration(movie);
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const RecordingItem& a, const RecordingItem& b) { return a.date > b.date; });
    return items;
}

void removeDeadExportFiles(const std::filesystem::path& recordingsFolder) {
    std::error_code error;
    int recordings = 0;
    for (std::filesystem::directory_iterator it(recordingsFolder, error), end; !error && it != end;
         it.increment(error)) {
        if (!recording::RecordingFolder{it->path()}.hasScreenMovie()) continue;
        media::removeDeadPartialFiles(it->path());
        ++recordings;
    }
    log::detail(log::kSubsystem, "export",
                "🧹 Looked for files of unfinished exports in " + std::to_string(recordings) +
                    (recordings == 1 ? " recording" : " recordings"));
}

}  // namespace vistrel
