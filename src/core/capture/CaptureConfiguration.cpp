#include "core/capture/CaptureConfiguration.h"

#include <QSettings>
#include <QStandardPaths>

namespace vistrel {

std::optional<std::filesystem::path> CaptureConfiguration::saveLocation() const {
    const QVariant stored = QSettings().value(kSaveLocationKey);
    if (!stored.isValid() || stored.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = stored.toString();
    if (text.isEmpty()) return std::nullopt;
    return std::filesystem::path(text.toStdString());
}

std::filesystem::path CaptureConfiguration::effectiveSaveLocation() const {
    if (auto stored = saveLocation()) return *stored;
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty()) movies = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return std::filesystem::path(movies.toStdString()) / "OrvaneVistrel";
}

}  // namespace vistrel
