#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "designkit/Color.h"

class QSettings;

namespace vistrel::designkit {

// A named window palette: how dark the base colour lies over the window backdrop, which base
// colour, and the sidebar's own colour or its transparency delta.
struct OrvaneAppearancePreset {
    std::string id;
    std::string name;
    double baseDarkness = 0;
    double sidebarDarknessDelta = 0;
    std::string baseColorHex;
    std::optional<std::string> sidebarColorHex;
    std::optional<std::string> selectionColorHex;  // carried and compared, never stored

    friend bool operator==(const OrvaneAppearancePreset&, const OrvaneAppearancePreset&) = default;

    static const OrvaneAppearancePreset& deepBlack();
    static const OrvaneAppearancePreset& soft();
    static const OrvaneAppearancePreset& emberColors();
    // The three built-in presets in the order the settings window lists them.
    static const std::vector<OrvaneAppearancePreset>& builtIn();
    // The first built-in preset whose id equals `id` exactly (case matters).
    static std::optional<OrvaneAppearancePreset> find(std::string_view id);
};

// The appearance settings' keys.
namespace OrvaneAppearanceKeys {
inline constexpr char presetID[] = "orvaneAppearancePresetID";
inline constexpr char baseColorHex[] = "orvaneBaseColorHex";
inline constexpr char sidebarColorHex[] = "orvaneSidebarColorHex";
inline constexpr char sidebarDarknessDelta[] = "orvaneSidebarDarknessDelta";
inline constexpr char windowGlassDarkness[] = "windowGlassDarkness";
}  // namespace OrvaneAppearanceKeys

// The five appearance settings as stored; a key that is missing (or holds no usable value)
// reads as the default preset's value.
struct OrvaneAppearanceValues {
    std::string presetID;
    std::string baseColorHex;
    std::string sidebarColorHex;  // empty: the sidebar uses the base colour
    double sidebarDarknessDelta = 0;
    double windowGlassDarkness = 0;

    static OrvaneAppearanceValues defaults();  // from emberColors
    static OrvaneAppearanceValues read(const QSettings& settings);

    // The stored base colour, or black when it does not parse.
    Color baseColor() const;
    // The stored sidebar colour when set and readable, otherwise the base colour.
    Color sidebarColor() const;
    // The glass darkness with a sidebar colour; without one, darkness minus delta, never below 0.
    double sidebarOpacity() const;
};

// Copies a preset's values into the appearance settings (the selection colour is not stored).
void applyAppearancePreset(QSettings& settings, const OrvaneAppearancePreset& preset);

// Tells every open window that the appearance settings changed. Writers call `notifyChanged()`
// after storing; windows connect to `changed` (or just read the settings when they paint: every
// top-level widget is repainted).
class OrvaneAppearance : public QObject {
    Q_OBJECT
public:
    static OrvaneAppearance& shared();

    // The settings in the application's own store (QSettings with the application's names).
    static OrvaneAppearanceValues current();
    // Applies a preset to the application's store and notifies.
    void apply(const OrvaneAppearancePreset& preset);
    void setWindowGlassDarkness(double value);
    void notifyChanged();

signals:
    void changed();
};

}  // namespace vistrel::designkit
