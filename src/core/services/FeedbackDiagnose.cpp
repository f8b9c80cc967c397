#include "core/services/FeedbackDiagnose.h"

#include <QDateTime>
#include <QLocale>

#include "core/capture/CaptureEngine.h"
#include "core/services/FeedbackService.h"

namespace vistrel {

std::optional<std::size_t> countRecordings(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    std::size_t count = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return std::nullopt;
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::symlink_status(entries->path() / "screen.mov", ignored)))
            ++count;
    }
    return error ? std::nullopt : std::optional<std::size_t>(count);
}

std::string diagnoseText(const DiagnoseFacts& facts, const std::string& dateText,
                         const std::string& appVersion, const std::string& osVersion) {
    const auto recordings = countRecordings(facts.saveLocation);
    std::string text;
    text += "=== OrvaneVistrel Diagnose ===\n";
    text += "Datum: " + dateText + "\n";
    text += "App-Version: " + appVersion + "\n";
    text += "System: " + osVersion + "\n";
    text += "\n";
    text += std::string("Berechtigung Bildschirm: ") + (facts.hasPermission ? "erteilt" : "fehlt") + "\n";
    text += std::string("Aktiv am Aufnehmen: ") + (facts.isRecording ? "ja" : "nein") + "\n";
    text += "Verfügbare Displays: " + std::to_string(facts.displays) + "\n";
    text += "Mikrofone: " + std::to_string(facts.microphones) + "\n";
    text += "Webcams: " + std::to_string(facts.webcams) + "\n";
    text += "\n";
    text += "Speicherort: " + facts.saveLocation.string() + "\n";
    text +=
        "Aufnahmen am Speicherort: " + (recordings ? std::to_string(*recordings) : "(Ordner nicht lesbar)");
    return text;
}

std::string diagnoseDateText() {
    const QLocale locale = QLocale::system();
    return locale.toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
}

std::string FeedbackService::sammeleDiagnose() {
    const CaptureEngine& engine = CaptureEngine::shared();
    DiagnoseFacts facts;
    facts.hasPermission = engine.hasPermission();
    facts.isRecording = engine.isRecording();
    facts.displays = engine.availableDisplays().size();
    facts.microphones = engine.availableMicrophones().size();
    facts.webcams = engine.availableWebcams().size();
    facts.saveLocation = engine.configuration().effectiveSaveLocation();
    return diagnoseText(facts, diagnoseDateText(), appVersion(), osVersion());
}

}  // namespace vistrel
