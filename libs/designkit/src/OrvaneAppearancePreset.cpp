#include "designkit/OrvaneAppearancePreset.h"

#include <algorithm>

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QWidget>

namespace vistrel::designkit {

const OrvaneAppearancePreset& OrvaneAppearancePreset::deepBlack() {
    static const OrvaneAppearancePreset preset{"deepBlack", "Deep Black", 0.7,         0.05,
                                               "#000000",   std::nullopt, std::nullopt};
    return preset;
}

const OrvaneAppearancePreset& OrvaneAppearancePreset::soft() {
    static const OrvaneAppearancePreset preset{"soft",    "Soft",       0.4,         0.05,
                                               "#000000", std::nullopt, std::nullopt};
    return preset;
}

const OrvaneAppearancePreset& OrvaneAppearancePreset::emberColors() {
    static const OrvaneAppearancePreset preset{"emberColors", "Ember Colors", 0.95,     0.0,
                                               "#0D0D0D",     "#121212",      "#454545"};
    return preset;
}

const std::vector<OrvaneAppearancePreset>& OrvaneAppearancePreset::builtIn() {
    static const std::vector<OrvaneAppearancePreset> presets{deepBlack(), soft(), emberColors()};
    return presets;
}

std::optional<OrvaneAppearancePreset> OrvaneAppearancePreset::find(std::string_view id) {
    for (const auto& preset : builtIn()) {
        if (preset.id == id) return preset;
    }
    return std::nullopt;
}

OrvaneAppearanceValues OrvaneAppearanceValues::defaults() {
    const auto& p = OrvaneAppearancePreset::emberColors();
    return {p.id, p.baseColorHex, p.sidebarColorHex.value_or(""), p.sidebarDarknessDelta, p.baseDarkness};
}

OrvaneAppearanceValues OrvaneAppearanceValues::read(const QSettings& settings) {
    auto values = defaults();
    auto text = [&](const char* key, std::string& out) {
        QVariant v = settings.value(key);
        if (v.isValid() && v.canConvert<QString>()) out = v.toString().toStdString();
    };
    auto number = [&](const char* key, double& out) {
        QVariant v = settings.value(key);
        if (!v.isValid()) return;
        bool ok = false;
        double d = v.toDouble(&ok);
        if (!ok) {
            // Doubles written by other tools may come back as text; read them without the locale.
            d = QLocale::c().toDouble(v.toString(), &ok);
        }
        if (ok) out = d;
    };
    text(OrvaneAppearanceKeys::presetID, values.presetID);
    text(OrvaneAppearanceKeys::baseColorHex, values.baseColorHex);
    text(OrvaneAppearanceKeys::sidebarColorHex, values.sidebarColorHex);
    number(OrvaneAppearanceKeys::sidebarDarknessDelta, values.sidebarDarknessDelta);
    number(OrvaneAppearanceKeys::windowGlassDarkness, values.windowGlassDarkness);
    return values;
}

Color OrvaneAppearanceValues::baseColor() const {
    return Color::fromHex(baseColorHex).value_or(Color::black);
}

Color OrvaneAppearanceValues::sidebarColor() const {
    if (!sidebarColorHex.empty()) {
        if (auto c = Color::fromHex(sidebarColorHex)) return *c;
    }
    return baseColor();
}

double OrvaneAppearanceValues::sidebarOpacity() const {
    if (!sidebarColorHex.empty()) return windowGlassDarkness;
    return std::max(0.0, windowGlassDarkness - sidebarDarknessDelta);
}

void applyAppearancePreset(QSettings& settings, const OrvaneAppearancePreset& preset) {
    settings.setValue(OrvaneAppearanceKeys::baseColorHex, QString::fromStdString(preset.baseColorHex));
    settings.setValue(OrvaneAppearanceKeys::sidebarColorHex,
                      QString::fromStdString(preset.sidebarColorHex.value_or("")));
    settings.setValue(OrvaneAppearanceKeys::sidebarDarknessDelta, preset.sidebarDarknessDelta);
    settings.setValue(OrvaneAppearanceKeys::windowGlassDarkness, preset.baseDarkness);
    settings.setValue(OrvaneAppearanceKeys::presetID, QString::fromStdString(preset.id));
}

OrvaneAppearance& OrvaneAppearance::shared() {
    static OrvaneAppearance* instance = new OrvaneAppearance;  // lives as long as the process
    return *instance;
}

OrvaneAppearanceValues OrvaneAppearance::current() {
    QSettings settings;
    return OrvaneAppearanceValues::read(settings);
}

void OrvaneAppearance::apply(const OrvaneAppearancePreset& preset) {
    {
        QSettings settings;
        applyAppearancePreset(settings, preset);
    }
    notifyChanged();
}

void OrvaneAppearance::setWindowGlassDarkness(double value) {
    {
        QSettings settings;
        settings.setValue(OrvaneAppearanceKeys::windowGlassDarkness, value);
    }
    notifyChanged();
}

void OrvaneAppearance::notifyChanged() {
    emit changed();
    for (QWidget* w : QApplication::topLevelWidgets()) w->update();
}

}  // namespace vistrel::designkit
