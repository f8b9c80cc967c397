#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include "core/support/Geometry.h"
#include "views/export/ExportSettingsState.h"

class QThreadPool;

namespace vistrel {

// The export window's state for one recording folder, shared by the view and the three export
// runs. It lives on the main thread and only changes there; the runs work on threads of their
// own and post every report back. A run holds the model, so a run whose window was closed keeps
// going to its end and leaves its file; with no view connected its reports change only the
// model. Made only through `create`; the last holder's release deletes it on the main thread.
class ExportSettingsModel : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<ExportSettingsModel> create(std::filesystem::path recordingURL);

    const std::filesystem::path& recordingURL() const { return recordingURL_; }
    // Main thread only.
    const ExportSettingsState& state() const { return state_; }
    const QImage& webcamThumbnail() const { return webcamThumbnail_; }
    // The screen movie to preview, once the recording's facts say it holds a picture.
    std::optional<std::filesystem::path> previewMovie() const { return previewMovie_; }
    // The screen movie's facts are being read: the preview's movie may be on its way.
    bool previewLoading() const { return previewLoads_ > 0; }

    // Changes the state on the main thread and tells the views (a change of the caption
    // language checks again whether its recogniser is installed).
    void update(const std::function<void(ExportSettingsState&)>& change);

    // Sets the webcam and cursor flags from the folder at once and reads the movies' facts off
    // the main thread; the results arrive later through `changed`.
    void loadRecordingInfo();

    // Read again whether the platform allows speech recognition (always, on this system) and
    // whether the recogniser's model for the caption language is installed, and where it goes.
    // Nothing on this system asks the user, so the request is the same reading.
    void refreshSpeechAuthorization();
    void requestSpeechAuthorization();

    // The three runs; each returns at once.
    void startExport();
    void startQuickExport();
    void startGIFExport();

    // The screens used to infer the recorded area; by default the application's.
    void setScreens(std::vector<Rect> screens) { screens_ = std::move(screens); }

    // Where the runs and loads work. Quitting the application waits for running exports, so
    // none is cut off half written.
    static QThreadPool& workers();

    // Speech recognition is usable for this locale (its model is installed).
    static bool speechAvailable(const std::string& captionLocale);

signals:
    // Any field changed.
    void changed();

private:
    explicit ExportSettingsModel(std::filesystem::path recordingURL);
    std::shared_ptr<ExportSettingsModel> self() const { return weakSelf_.lock(); }
    // Runs `change` on the main thread against this model (kept alive until then).
    void post(std::function<void(ExportSettingsModel&)> change) const;
    // A copy of the state, safe on any thread.
    ExportSettingsState snapshot() const;
    std::vector<Rect> screens() const;
    // Progress reports from the runs' threads: the latest of each run is applied on the main
    // thread, once per turn of its event loop however many arrived meanwhile (a run reports
    // every frame), always before the run's own end is applied.
    enum class Run { timeline, quick, gif };
    void reportProgress(Run run, double fraction, const std::string& status = {});
    void applyProgress();
    // Posts a change of a run to the main thread, after the progress it reported before.
    void postUpdate(std::function<void(ExportSettingsState&)> change) const;
    static constexpr qint64 kProgressIntervalMs = 33;

    std::filesystem::path recordingURL_;
    std::weak_ptr<ExportSettingsModel> weakSelf_;
    mutable std::mutex mutex_;  // guards state_ against reads from the runs' threads
    ExportSettingsState state_;
    QImage webcamThumbnail_;
    std::optional<std::filesystem::path> previewMovie_;
    int previewLoads_ = 0;  // readings of the screen movie's facts under way
    std::optional<std::vector<Rect>> screens_;
    struct PendingProgress {
        std::optional<std::pair<double, std::string>> timeline, quick;
        std::optional<double> gif;
        bool posted = false;
    };
    std::mutex progressMutex_;
    QElapsedTimer lastProgress_;
    PendingProgress pendingProgress_;
};

}  // namespace vistrel
