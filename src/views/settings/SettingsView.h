#pragma once

#include <functional>

#include <QWidget>

#include "designkit/OrvaneAppearancePreset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace vistrel::views {

// The recorder's settings keys shown in the settings window (all false by default).
namespace RecorderSettingsKeys {
inline constexpr char captureKeyboardShortcuts[] = "OrvaneVistrel.captureKeyboardShortcuts";
inline constexpr char showLiveClickRipple[] = "OrvaneVistrel.showLiveClickRipple";
inline constexpr char showLiveKeyboardBadges[] = "OrvaneVistrel.showLiveKeyboardBadges";
}  // namespace RecorderSettingsKeys

// Whether the process may read global key events, and the request for it. X11 has no such
// permission: the process is always trusted and the request does nothing.
struct AccessibilityTrust {
    std::function<bool()> isTrusted;
    std::function<void()> prompt;
    static AccessibilityTrust system();
};

// The keyboard-shortcut row: the toggle, a warning while it is on without accessibility trust,
// and a caption. The trust is read when the row is built and each time it is shown again.
class KeyboardShortcutOverlaySettings : public QWidget {
    Q_OBJECT
public:
    KeyboardShortcutOverlaySettings(bool isEnabled, AccessibilityTrust trust, QWidget* parent = nullptr);

    bool isEnabled() const;
    bool hasPermission() const { return hasPermission_; }
    QCheckBox* toggle() const { return toggle_; }
    // Shown only while the setting is on and the process is not trusted.
    QWidget* warning() const { return warning_; }

signals:
    void enabledChanged(bool isEnabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateWarning();

    AccessibilityTrust trust_;
    bool hasPermission_;
    QCheckBox* toggle_;
    QWidget* warning_;
};

// The settings window's content, 380 points wide. Every change is stored at once in the
// application's settings; defaults apply while a key was never written and are never stored.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AccessibilityTrust trust = AccessibilityTrust::system(), QWidget* parent = nullptr);

    // Writes a preset's base colour, sidebar colour (empty when none), sidebar darkness delta
    // and glass darkness; not the preset id.
    void apply(const designkit::OrvaneAppearancePreset& preset);

    QComboBox* presetPicker() const { return presetPicker_; }
    QSlider* transparencySlider() const { return slider_; }
    QLabel* transparencyLabel() const { return percent_; }
    KeyboardShortcutOverlaySettings* keyboardShortcuts() const { return keyboard_; }
    QCheckBox* clickRippleToggle() const { return clickRipple_; }
    QCheckBox* keyboardBadgesToggle() const { return keyboardBadges_; }

    static constexpr int fixedWidth = 380;
    // "95%" for 0.95: the transparency as a whole percentage, truncated.
    static QString percentText(double glassDarkness);

protected:
    // Escape closes the window (a control that takes Escape itself, an open picker, keeps it).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void presetChosen(int index);
    void showGlassDarkness(double value);

    QComboBox* presetPicker_;
    QSlider* slider_;
    QLabel* percent_;
    KeyboardShortcutOverlaySettings* keyboard_;
    QCheckBox* clickRipple_;
    QCheckBox* keyboardBadges_;
};

}  // namespace vistrel::views
