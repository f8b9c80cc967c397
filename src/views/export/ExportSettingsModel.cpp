#include "views/export/ExportSettingsModel.h"

#include <cmath>
#include <exception>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "core/editor/OrvaneProject.h"
#include "core/export/captions/SpeechTranscriber.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/export/gif/GIFExporter.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/media/MovieFacts.h"
#include "core/platform/speech/SpeechRecognizer.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/FileUrl.h"
#include "core/support/Log.h"
#include "core/support/MemoryPolicy.h"
#include "views/export/RecordingFacts.h"

namespace vistrel {

namespace fs = std::filesystem;

namespace {}  // namespace

std::shared_ptr<ExportSettingsModel> ExportSettingsModel::create(fs::path recordingURL) {
    // Deleted on its own thread, whichever holder lets it go last (a run's thread, say).
    std::shared_ptr<ExportSettingsModel> model(new ExportSettingsModel(std::move(recordingURL)),
                                               [](ExportSettingsModel* m) {
                                                   if (QThread::currentThread() == m->thread()) {
                                                       delete m;
                                                   } else {
                                                       m->deleteLater();
                                                   }
                                               });
    model->weakSelf_ = model;
    return model;
}

namespace {
// The speech fields of the state for its caption language, read from the platform now.
void readSpeechState(ExportSettingsState& state) {
    state.speechAuthorized =
        platform::SpeechRecognizer::authorizationStatus() == platform::SpeechAuthorizationStatus::authorized;
    state.speechModelInstalled = ExportSettingsModel::speechAvailable(state.settings.captionLocale);
    state.speechModelLocation = platform::SpeechRecognizer::modelLocation(state.settings.captionLocale);
}
}  // namespace

ExportSettingsModel::ExportSettingsModel(fs::path recordingURL) : recordingURL_(std::move(recordingURL)) {
    readSpeechState(state_);
}

QThreadPool& ExportSettingsModel::workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [p] { p->waitForDone(); });
        }
        return p;
    }();
    return *pool;
}

namespace {
// Runs an export on the workers. The memory its pictures and encoders freed goes back to the
// system when it ends (its window may have closed meanwhile).
void startExportRun(std::function<void()> run) {
    ExportSettingsModel::workers().start([run = std::move(run)] {
        {
            const PictureWork work;
            run();
        }
        releaseFreedMemory();
    });
}
}  // namespace

bool ExportSettingsModel::speechAvailable(const std::string& captionLocale) {
    const auto recognizer = platform::SpeechRecognizer::create(captionLocale);
    return recognizer && recognizer->isAvailable();
}

void ExportSettingsModel::post(std::function<void(ExportSettingsModel&)> change) const {
    auto keep = self();
    if (!keep) return;
    QMetaObject::invokeMethod(
        keep.get(), [keep, change = std::move(change)] { change(*keep); }, Qt::QueuedConnection);
}

void ExportSettingsModel::postUpdate(std::function<void(ExportSettingsState&)> change) const {
    post([change = std::move(change)](ExportSettingsModel& m) {
        m.applyProgress();  // what the run reported before comes first
        m.update(change);
    });
}

void ExportSettingsModel::reportProgress(Run run, double fraction, const std::string& status) {
    std::lock_guard lock(progressMutex_);
    switch (run) {
        case Run::timeline:
            pendingProgress_.timeline = {fraction, status};
            break;
        case Run::quick:
            pendingProgress_.quick = {fraction, status};
            break;
        case Run::gif:
            pendingProgress_.gif = fraction;
            break;
    }
    if (pendingProgress_.posted) return;
    pendingProgress_.posted = true;
    post([](ExportSettingsModel& m) {
        // About 30 applications a second at the most: a run reports every frame.
        const qint64 since = m.lastProgress_.isValid() ? m.lastProgress_.elapsed() : kProgressIntervalMs;
        QTimer::singleShot(std::max<qint64>(0, kProgressIntervalMs - since), &m,
                           &ExportSettingsModel::applyProgress);
    });
}

void ExportSettingsModel::applyProgress() {
    lastProgress_.start();
    PendingProgress pending;
    {
        std::lock_guard lock(progressMutex_);
        pending = std::exchange(pendingProgress_, PendingProgress{});
    }
    if (!pending.timeline && !pending.quick && !pending.gif) return;
    update([&](ExportSettingsState& s) {
        if (pending.timeline) std::tie(s.exportProgress, s.exportStatus) = *pending.timeline;
        if (pending.quick) std::tie(s.quickExportProgress, s.quickExportStatus) = *pending.quick;
        if (pending.gif) s.gifExportProgress = *pending.gif;
    });
}

ExportSettingsState ExportSettingsModel::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::vector<Rect> ExportSettingsModel::screens() const {
    return screens_ ? *screens_ : applicationScreenFrames();
}

void ExportSettingsModel::update(const std::function<void(ExportSettingsState&)>& change) {
    bool languageChanged = false;
    {
        std::lock_guard lock(mutex_);
        const std::string locale = state_.settings.captionLocale;
        change(state_);
        languageChanged = locale != state_.settings.captionLocale;
    }
    if (languageChanged) {
        refreshSpeechAuthorization();
        return;
    }
    emit changed();
}

void ExportSettingsModel::refreshSpeechAuthorization() {
    ExportSettingsState speech;
    speech.settings.captionLocale = snapshot().settings.captionLocale;
    readSpeechState(speech);
    {
        std::lock_guard lock(mutex_);
        state_.speechAuthorized = speech.speechAuthorized;
        state_.speechModelInstalled = speech.speechModelInstalled;
        state_.speechModelLocation = speech.speechModelLocation;
    }
    emit changed();
}

void ExportSettingsModel::requestSpeechAuthorization() {
    SpeechTranscriber::requestAuthorization();
    refreshSpeechAuthorization();
}

void ExportSettingsModel::loadRecordingInfo() {
    const recording::RecordingFolder folder{recordingURL_};
    const fs::path screen = folder.screenMovie();
    const std::optional<fs::path> webcam = folder.webcamMovie();
    std::error_code error;
    const bool hasCursor = fs::is_regular_file(folder.cursorTrack(), error);
    const bool hasScreenMovie = folder.hasScreenMovie();
    if (hasScreenMovie) ++previewLoads_;
    update([&](ExportSettingsState& s) {
        s.hasWebcam = webcam.has_value();
        s.hasCursorMetadata = hasCursor;
        if (!hasScreenMovie)
            s.screenMovieFailure =
                "There is no " + screen.filename().string() + " in " + recordingURL_.string();
    });

    auto keep = self();
    if (hasScreenMovie) {
        workers().start([keep, screen] {
            try {
                const std::optional<ScreenMovieFacts> facts = loadScreenMovieFacts(screen);
                if (!facts) {  // no picture to preview
                    keep->post([screen](ExportSettingsModel& m) {
                        --m.previewLoads_;
                        m.update([&](ExportSettingsState& s) {
                            s.screenMovieFailure = "The movie has no video track: " + screen.string();
                        });
                    });
                    return;
                }
                keep->post([facts = *facts, screen](ExportSettingsModel& m) {
                    --m.previewLoads_;
                    m.previewMovie_ = screen;
                    m.update([&](ExportSettingsState& s) {
                        s.screenMovieFailure.reset();
                        s.duration = facts.duration;
                        s.resolution = facts.resolution;
                        s.hasSystemAudio = facts.audioTrackCount >= 1;
                        s.hasSecondaryAudio = facts.audioTrackCount >= 2;
                    });
                });
            } catch (const std::exception& error) {
                log::diagnostic(std::string("Error loading video info: ") + error.what());
                keep->post([text = std::string(error.what())](ExportSettingsModel& m) {
                    --m.previewLoads_;
                    m.update([&](ExportSettingsState& s) {
                        s.errorMessage = "Could not load recording: " + text;
                        s.screenMovieFailure = text;
                    });
                });
            }
        });
    }
    if (webcam) {
        workers().start([keep, movie = *webcam] {
            try {
                WebcamMovieFacts facts = loadWebcamMovieFacts(movie);
                keep->post([facts = std::move(facts)](ExportSettingsModel& m) {
                    m.webcamThumbnail_ = facts.thumbnail;
                    m.update(
                        [&](ExportSettingsState& s) { s.hasMicrophoneAudio = facts.hasMicrophoneAudio; });
                });
            } catch (const std::exception& error) {
                log::diagnostic(std::string("Error loading webcam info: ") + error.what());
            }
        });
    }
}

void ExportSettingsModel::startExport() {
    if (state_.isExporting) return;
    update([](ExportSettingsState& s) {
        s.isExporting = true;
        s.exportProgress = 0;
        s.exportStatus = "Loading...";
        s.captionWarning.reset();
    });
    const std::vector<Rect> knownScreens = screens();
    startExportRun([keep = self(), knownScreens] {
        ExportSettingsModel& m = *keep;
        const fs::path folder = m.recordingURL_;
        const recording::RecordingFolder files{folder};
        const fs::path screenURL = files.screenMovie();

        // The movie's length and size, falling back to what the window loaded.
        const ExportSettingsState atStart = m.snapshot();
        double duration = atStart.duration;
        Size size = atStart.resolution;
        try {
            const media::MovieFacts facts = media::probeMovie(screenURL);
            duration = facts.duration;
            if (facts.hasVideo()) size = {double(facts.width), double(facts.height)};
        } catch (const std::exception& error) {
            log::diagnostic(std::string("⚠️ Failed to load video info: ") + error.what());
        }
        if (!(duration > 0) || !std::isfinite(duration)) {
            m.postUpdate([](ExportSettingsState& s) {
                s.errorMessage = "Could not determine video duration";
                s.isExporting = false;
            });
            return;
        }
        m.postUpdate([](ExportSettingsState& s) { s.exportStatus = "Preparing..."; });

        OrvaneProject project;
        project.name = folder.filename().string();
        project.clips.push_back(
            VideoClip::screenRecording("Screen Recording", Url::fromFilePath(screenURL), duration));

        // Automatic zoom from the cursor track, with the options as they are now.
        ExportSettingsState now = m.snapshot();
        if (now.settings.includeZoomRegions && now.hasCursorMetadata) {
            const std::optional<CursorMetadata> track =
                files.readCursorTrack(duration, [](const std::string& reason) {
                    log::diagnostic("⚠️ Could not generate zoom regions: " + reason);
                });
            if (track) {
                const std::optional<RecordingInfo> info = readRecordingInfo(folder);
                const Rect bounds =
                    info ? recordedArea(*info) : inferScreenBounds(*track, size, knownScreens);
                AutoZoomService service(autoZoomConfiguration(now.settings));
                project.zoomRegions = service.generateZoomRegions(*track, bounds);
            }
        }

        std::vector<TranscriptCue> cues;
        now = m.snapshot();
        if (now.settings.includeCaptions) {
            m.postUpdate([](ExportSettingsState& s) { s.exportStatus = "Transcribing audio…"; });
            try {
                cues = SpeechTranscriber::transcribe(screenURL, now.settings.captionLocale);
            } catch (const std::exception& error) {
                log::diagnostic(std::string("⚠️ Caption transcription failed (") + error.what() +
                                ") — exporting without captions");
                m.postUpdate([text = std::string(error.what())](ExportSettingsState& s) {
                    s.captionWarning = "Exported without captions — " + text;
                });
            }
        }

        now = m.snapshot();
        try {
            ExportService service(exportConfiguration(now.qualityPreset, size));
            auto result = service.exportTimelineForFCP(project, folder, now.settings, cues,
                                                       [&m](double fraction, const std::string& status) {
                                                           m.reportProgress(Run::timeline, fraction, status);
                                                       });
            m.postUpdate([result = std::move(result)](ExportSettingsState& s) {
                s.exportResult = result;
                s.isExporting = false;
            });
        } catch (const std::exception& error) {
            m.postUpdate([text = std::string(error.what())](ExportSettingsState& s) {
                s.errorMessage = text;
                s.isExporting = false;
            });
        }
    });
}

void ExportSettingsModel::startQuickExport() {
    if (state_.isQuickExporting || !canStartQuickExport(state_)) return;
    update([](ExportSettingsState& s) {
        s.isQuickExporting = true;
        s.quickExportProgress = 0;
        s.quickExportStatus = "Preparing…";
        s.quickExportResultURL.reset();
        s.quickExportWarnings.clear();
        s.quickErrorMessage.reset();
    });
    startExportRun([keep = self(), folder = recordingURL_, settings = state_.settings,
                    quick = state_.quickSettings] {
        ExportSettingsModel& m = *keep;
        std::vector<std::string> warnings;
        std::vector<TranscriptCue> cues;
        if (quick.burnCaptions) {
            m.postUpdate([](ExportSettingsState& s) { s.quickExportStatus = "Transcribing audio…"; });
            try {
                cues = SpeechTranscriber::transcribe(recording::RecordingFolder{folder}.screenMovie(),
                                                     settings.captionLocale);
            } catch (const std::exception& error) {
                warnings.push_back(std::string("No captions were burnt in — ") + error.what());
            }
        }
        try {
            QuickExportService service;
            auto result = service.exportMovie(folder, settings, quick, cues,
                                              [&m](double fraction, const std::string& status) {
                                                  m.reportProgress(Run::quick, fraction, status);
                                              });
            warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
            m.postUpdate([url = result.outputURL, warnings = std::move(warnings)](ExportSettingsState& s) {
                s.quickExportResultURL = url;
                s.quickExportWarnings = warnings;
                s.isQuickExporting = false;
            });
        } catch (const std::exception& error) {
            m.postUpdate([text = std::string(error.what())](ExportSettingsState& s) {
                s.quickErrorMessage = text;
                s.isQuickExporting = false;
            });
        }
    });
}

void ExportSettingsModel::startGIFExport() {
    if (state_.isExportingGIF || !canStartGIFExport(state_)) return;
    update([](ExportSettingsState& s) {
        s.isExportingGIF = true;
        s.gifExportProgress = 0;
        s.gifExportResultURL.reset();
        s.gifErrorMessage.reset();
    });
    const fs::path source = recording::RecordingFolder{recordingURL_}.screenMovie();
    const fs::path output = gifOutputURL(recordingURL_);
    startExportRun([keep = self(), source, output] {
        ExportSettingsModel& m = *keep;
        GIFExporter::Configuration configuration;
        configuration.fps = 12;
        configuration.maxWidth = 960;
        configuration.timeRange.reset();
        configuration.loop = true;
        try {
            GIFExporter::exportGIF(source, output, configuration,
                                   [&m](double fraction) { m.reportProgress(Run::gif, fraction); });
            m.postUpdate([output](ExportSettingsState& s) {
                s.isExportingGIF = false;
                s.gifExportResultURL = output;
            });
        } catch (const std::exception& error) {
            m.postUpdate([text = std::string(error.what())](ExportSettingsState& s) {
                s.isExportingGIF = false;
                s.gifErrorMessage = text;
            });
        }
    });
}

}  // namespace vistrel
