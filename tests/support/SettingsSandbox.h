#pragma once

// Points the application's settings (QSettings with the application's names) at a fresh
// folder for the lifetime of the object, so a test never reads or writes the user's settings.
// Qt-only header; include it from tests that link Qt Core.

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include "TempDir.h"

namespace vistrel::test {

class SettingsSandbox {
public:
    SettingsSandbox() {
        QCoreApplication::setOrganizationName(QStringLiteral("VistrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("settings-sandbox"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.path().string()));
        QSettings().clear();
    }
    ~SettingsSandbox() { QSettings().clear(); }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

}  // namespace vistrel::test
