#include "views/settings/SettingsView.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/NumberFormat.h"
#include "views/components/WindowPlacement.h"
#include "views/export/SymbolImage.h"

namespace vistrel::views {
namespace {

using designkit::OrvaneAppearance;
using designkit::OrvaneAppearanceValues;
namespace Keys = designkit::OrvaneAppearanceKeys;

// The slider moves in steps of 0.05 between 0 and 1.
constexpr int kSliderSteps = 20;

// The font at `factor` times its size, whether it is sized in points or in pixels.
QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    }
    return font;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(scaledFont(label->font(), 0.85));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

bool storedBool(const char* key) { return QSettings().value(key, false).toBool(); }

// The kit's focus ring, as the editor and export windows show it (the application style's
// rounding of boxes and grooves): around the picker's box, around the slider, and around a check
// box with its text (not the empty rest of its row).
constexpr double kBoxRadius = 3;

void ringAround(QComboBox* picker) {
    designkit::orvaneFocusRing(picker, [picker] {
        return designkit::FocusRingShape{QRectF(picker->rect()), kBoxRadius};
    });
}

void ringAround(QSlider* slider) {
    designkit::orvaneFocusRing(slider, [slider] {
        return designkit::FocusRingShape{QRectF(slider->rect()), kBoxRadius};
    });
}

void ringAround(QCheckBox* box) {
    box->setAccessibleName(box->text());
    designkit::orvaneFocusRing(box, [box] {
        QRect content(QPoint(0, 0), box->sizeHint().boundedTo(box->size()));
        content.moveTop((box->height() - content.height()) / 2);
        return designkit::FocusRingShape{QRectF(content), kBoxRadius};
    });
}

}  // namespace

AccessibilityTrust AccessibilityTrust::system() {
    // X11 lets every client read global input: always trusted, nothing to ask.
    return {[] { return true; }, [] {}};
}

KeyboardShortcutOverlaySettings::KeyboardShortcutOverlaySettings(bool isEnabled, AccessibilityTrust trust,
                                                                 QWidget* parent)
    : QWidget(parent), trust_(std::move(trust)), hasPermission_(trust_.isTrusted()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    toggle_ = new QCheckBox(QStringLiteral("Show keyboard shortcuts (Ctrl+C, Shift+Ctrl+Z, ...)"), this);
    toggle_->setChecked(isEnabled);
    ringAround(toggle_);
    column->addWidget(toggle_);

    warning_ = new QWidget(this);
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(6);
    warningRow->addWidget(
        new SymbolImage("exclamationmark.triangle", designkit::Color::systemOrange, 14, warning_), 0,
        Qt::AlignVCenter);
    warningRow->addWidget(
        caption(QStringLiteral(
                    "Needs Accessibility access — grant it in System Settings, then reopen this window."),
                warning_),
        1);
    column->addWidget(warning_);

    column->addWidget(
        caption(QStringLiteral("Only modifier-key shortcuts are recorded (never plain typed text) and "
                               "only the combo itself — e.g. \"Ctrl+C\", not what was copied."),
                this));
    updateWarning();

    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !hasPermission_ && trust_.prompt)
            trust_.prompt();  // the answer is read on the next showing
        updateWarning();
        emit enabledChanged(on);
    });
}

bool KeyboardShortcutOverlaySettings::isEnabled() const { return toggle_->isChecked(); }

void KeyboardShortcutOverlaySettings::showEvent(QShowEvent* event) {
    hasPermission_ = trust_.isTrusted();
    updateWarning();
    QWidget::showEvent(event);
}

void KeyboardShortcutOverlaySettings::updateWarning() {
    warning_->setVisible(isEnabled() && !hasPermission_);
}

SettingsView::SettingsView(AccessibilityTrust trust, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    const OrvaneAppearanceValues stored = OrvaneAppearance::current();

    // The form, as tall as its content; the window takes its size and scrolls it only on a
    // screen too low for it.
    auto* page = new QWidget;
    page->setFixedWidth(fixedWidth);
    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(14);
    auto section = [&](const QString& title) {
        auto* box = new QGroupBox(title, page);
        box->setFixedWidth(fixedWidth - 40);
        auto* layout = new QVBoxLayout(box);
        layout->setSpacing(8);
        form->addWidget(box);
        return layout;
    };

    // Appearance.
    auto* appearance = section(QStringLiteral("Appearance"));
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Preset"), page));
    presetPicker_ = new QComboBox(page);
    presetPicker_->setAccessibleName(QStringLiteral("Preset"));
    for (const auto& preset : designkit::OrvaneAppearancePreset::builtIn()) {
        presetPicker_->addItem(QString::fromStdString(preset.name), QString::fromStdString(preset.id));
    }
    presetPicker_->setCurrentIndex(presetPicker_->findData(QString::fromStdString(stored.presetID)));
    ringAround(presetPicker_);
    presetRow->addWidget(presetPicker_, 1);
    appearance->addLayout(presetRow);
    appearance->addWidget(
        caption(QStringLiteral("\"Ember Colors\" samples the dark palette of another desktop app: "
                               "its sidebar, content and selection colours."),
                page));

    // Window.
    auto* windowSection = section(QStringLiteral("Window"));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(QStringLiteral("Window Transparency"), page));
    slider_ = new QSlider(Qt::Horizontal, page);
    slider_->setAccessibleName(QStringLiteral("Window Transparency"));
    slider_->setRange(0, kSliderSteps);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    ringAround(slider_);
    sliderRow->addWidget(slider_, 1);
    percent_ = new QLabel(page);
    percent_->setFixedWidth(44);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent_->setFont(designkit::systemFont(12, QFont::Normal, designkit::FontDesign::monospaced));
    percent_->setForegroundRole(QPalette::PlaceholderText);
    sliderRow->addWidget(percent_);
    windowSection->addLayout(sliderRow);
    windowSection->addWidget(caption(
        QStringLiteral("Higher = darker/more opaque. Lower = more see-through to what's behind the window. "
                       "Fine-tunes whichever preset is picked above. Applies to the Editor and Export "
                       "windows."),
        page));
    showGlassDarkness(stored.windowGlassDarkness);

    // Recording.
    auto* recording = section(QStringLiteral("Recording"));
    keyboard_ = new KeyboardShortcutOverlaySettings(
        storedBool(RecorderSettingsKeys::captureKeyboardShortcuts), std::move(trust), page);
    recording->addWidget(keyboard_);

    // Live overlays.
    auto* overlays = section(QStringLiteral("Live Overlays While Recording"));
    clickRipple_ = new QCheckBox(QStringLiteral("Click ripple"), page);
    clickRipple_->setChecked(storedBool(RecorderSettingsKeys::showLiveClickRipple));
    keyboardBadges_ = new QCheckBox(QStringLiteral("Keyboard shortcut badges"), page);
    keyboardBadges_->setChecked(storedBool(RecorderSettingsKeys::showLiveKeyboardBadges));
    ringAround(clickRipple_);
    ringAround(keyboardBadges_);
    overlays->addWidget(clickRipple_);
    overlays->addWidget(keyboardBadges_);
    overlays->addWidget(caption(
        QStringLiteral(
            "These are shown live on screen while recording and are captured as part of the recording. "
            "They are separate from \"Show keyboard shortcuts\" above, which only affects the Final Cut "
            "Pro export afterwards. Both are off by default because both change what the recording "
            "visibly looks like."),
        page));

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSizeConstraint(QLayout::SetFixedSize);
    window->addWidget(new WindowContentScrollArea(page, this));
    window->activate();  // its size from now on, shown or not
    // As the editor and export windows: the window itself holds the keyboard when it opens and
    // after a click on a place that takes no focus, and Tab walks to the controls, the ring
    // showing which one has the keyboard.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);

    // Changes are stored as they happen; the first showing stores nothing.
    connect(presetPicker_, &QComboBox::currentIndexChanged, this, &SettingsView::presetChosen);
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        const double value = step / static_cast<double>(kSliderSteps);
        percent_->setText(percentText(value));
        OrvaneAppearance::shared().setWindowGlassDarkness(value);
    });
    connect(keyboard_, &KeyboardShortcutOverlaySettings::enabledChanged, this,
            [](bool on) { QSettings().setValue(RecorderSettingsKeys::captureKeyboardShortcuts, on); });
    connect(clickRipple_, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(RecorderSettingsKeys::showLiveClickRipple, on); });
    connect(keyboardBadges_, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(RecorderSettingsKeys::showLiveKeyboardBadges, on); });
}

void SettingsView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::presetChosen(int index) {
    if (index < 0) return;
    const QString id = presetPicker_->itemData(index).toString();
    QSettings().setValue(Keys::presetID, id);
    const auto preset = designkit::OrvaneAppearancePreset::find(id.toStdString());
    if (!preset) return;
    apply(*preset);
}

void SettingsView::apply(const designkit::OrvaneAppearancePreset& preset) {
    {
        QSettings settings;
        settings.setValue(Keys::baseColorHex, QString::fromStdString(preset.baseColorHex));
        settings.setValue(Keys::sidebarColorHex, QString::fromStdString(preset.sidebarColorHex.value_or("")));
        settings.setValue(Keys::sidebarDarknessDelta, preset.sidebarDarknessDelta);
        settings.setValue(Keys::windowGlassDarkness, preset.baseDarkness);
    }
    showGlassDarkness(preset.baseDarkness);
    OrvaneAppearance::shared().notifyChanged();
}

void SettingsView::showGlassDarkness(double value) {
    const QSignalBlocker quiet(slider_);  // showing a value is no change of it
    slider_->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * kSliderSteps)));
    percent_->setText(percentText(value));
}

QString SettingsView::percentText(double glassDarkness) {
    return QString::fromStdString(views::percentText(glassDarkness));
}

}  // namespace vistrel::views
