#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "ContrastPixels.h"
#include "FocusRingPixels.h"
#include "SettingsSandbox.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/settings/SettingsView.h"

namespace vistrel::views {
namespace {

namespace Keys = designkit::OrvaneAppearanceKeys;

struct TrustProbe {
    bool trusted = false;
    int prompts = 0;
    AccessibilityTrust trust() {
        return {[this] { return trusted; }, [this] { ++prompts; }};
    }
};

class SettingsViewTest : public testing::Test {
protected:
    test::SettingsSandbox sandbox;
};

TEST_F(SettingsViewTest, FreshSettingsShowTheEmberPresetAndStoreNothing) {
    SettingsView view;
    EXPECT_EQ(view.width(), 380);
    EXPECT_EQ(view.presetPicker()->currentText(), "Ember Colors");
    EXPECT_EQ(view.transparencySlider()->value(), 19);
    EXPECT_EQ(view.transparencyLabel()->text(), "95%");
    EXPECT_FALSE(view.keyboardShortcuts()->isEnabled());
    EXPECT_FALSE(view.clickRippleToggle()->isChecked());
    EXPECT_FALSE(view.keyboardBadgesToggle()->isChecked());
    QStringList presets;
    for (int i = 0; i < view.presetPicker()->count(); ++i) presets << view.presetPicker()->itemText(i);
    EXPECT_EQ(presets, (QStringList{"Deep Black", "Soft", "Ember Colors"}));
    EXPECT_TRUE(QSettings().allKeys().isEmpty()) << "defaults are never written";
}

TEST_F(SettingsViewTest, ChoosingAPresetStoresItsValues) {
    struct Case {
        const char* name;
        const char* id;
        const char* base;
        const char* sidebar;
        double delta;
        double glass;
    };
    const Case cases[] = {{"Deep Black", "deepBlack", "#000000", "", 0.05, 0.7},
                          {"Soft", "soft", "#000000", "", 0.05, 0.4},
                          {"Ember Colors", "emberColors", "#0D0D0D", "#121212", 0.0, 0.95}};
    SettingsView view;
    for (const auto& c : cases) {
        if (view.presetPicker()->currentText() == c.name)
            view.presetPicker()->setCurrentIndex(0);  // move away first
        view.presetPicker()->setCurrentIndex(view.presetPicker()->findText(c.name));
        QSettings settings;
        EXPECT_EQ(settings.value(Keys::presetID).toString(), c.id);
        EXPECT_EQ(settings.value(Keys::baseColorHex).toString(), c.base) << c.name;
        EXPECT_EQ(settings.value(Keys::sidebarColorHex).toString(), c.sidebar) << c.name;
        EXPECT_DOUBLE_EQ(settings.value(Keys::sidebarDarknessDelta).toDouble(), c.delta) << c.name;
        EXPECT_DOUBLE_EQ(settings.value(Keys::windowGlassDarkness).toDouble(), c.glass) << c.name;
        EXPECT_EQ(view.transparencyLabel()->text(), QString::number(std::lround(c.glass * 100)) + "%");
    }
}

TEST_F(SettingsViewTest, TheSliderChangesOnlyTheTransparencyAndThePresetIsNotReapplied) {
    SettingsView view;
    view.presetPicker()->setCurrentIndex(view.presetPicker()->findText("Soft"));
    view.transparencySlider()->setValue(12);
    QSettings settings;
    EXPECT_DOUBLE_EQ(settings.value(Keys::windowGlassDarkness).toDouble(), 0.6);
    EXPECT_EQ(settings.value(Keys::presetID).toString(), "soft");
    EXPECT_EQ(view.transparencyLabel()->text(), "60%");
    view.presetPicker()->setCurrentIndex(view.presetPicker()->findText("Soft"));  // already selected
    EXPECT_DOUBLE_EQ(settings.value(Keys::windowGlassDarkness).toDouble(), 0.6);
}

TEST_F(SettingsViewTest, AnUnknownStoredPresetSelectsNothingAndAppliesNothing) {
    QSettings().setValue(Keys::presetID, "vanished");
    QSettings().setValue(Keys::windowGlassDarkness, 0.3);
    SettingsView view;
    EXPECT_EQ(view.presetPicker()->currentIndex(), -1);
    EXPECT_EQ(view.transparencyLabel()->text(), "30%");
    EXPECT_FALSE(QSettings().contains(Keys::baseColorHex));
}

TEST(SettingsViewPercent, WholePercentagesInStepsOfFive) {
    for (int step = 0; step <= 20; ++step) {
        EXPECT_EQ(SettingsView::percentText(step / 20.0), QString::number(step * 5) + "%") << step;
        EXPECT_EQ(SettingsView::percentText(step * 0.05), QString::number(step * 5) + "%") << step;
    }
    EXPECT_EQ(SettingsView::percentText(0.999), "99%");  // truncated, not rounded
}

TEST_F(SettingsViewTest, TogglesAreStoredUnderTheRecorderKeys) {
    SettingsView view;
    view.clickRippleToggle()->setChecked(true);
    view.keyboardBadgesToggle()->setChecked(true);
    view.keyboardShortcuts()->toggle()->setChecked(true);
    QSettings settings;
    EXPECT_TRUE(settings.value("OrvaneVistrel.showLiveClickRipple").toBool());
    EXPECT_TRUE(settings.value("OrvaneVistrel.showLiveKeyboardBadges").toBool());
    EXPECT_TRUE(settings.value("OrvaneVistrel.captureKeyboardShortcuts").toBool());
    view.clickRippleToggle()->setChecked(false);
    EXPECT_FALSE(settings.value("OrvaneVistrel.showLiveClickRipple").toBool());

    SettingsView reopened;
    EXPECT_FALSE(reopened.clickRippleToggle()->isChecked());
    EXPECT_TRUE(reopened.keyboardBadgesToggle()->isChecked());
    EXPECT_TRUE(reopened.keyboardShortcuts()->isEnabled());
}

TEST_F(SettingsViewTest, SwitchingShortcutsOnWithoutTrustPromptsOnceAndWarns) {
    TrustProbe probe;
    SettingsView view(probe.trust());
    view.show();
    auto* row = view.keyboardShortcuts();
    EXPECT_FALSE(row->warning()->isVisible());
    row->toggle()->setChecked(true);
    EXPECT_EQ(probe.prompts, 1);
    EXPECT_TRUE(row->warning()->isVisible());
    EXPECT_TRUE(QSettings().value("OrvaneVistrel.captureKeyboardShortcuts").toBool())
        << "stored whatever the answer";
    row->toggle()->setChecked(false);
    EXPECT_EQ(probe.prompts, 1);
    EXPECT_FALSE(row->warning()->isVisible());

    // Trust granted meanwhile shows only when the row is shown again.
    row->toggle()->setChecked(true);
    probe.trusted = true;
    EXPECT_TRUE(row->warning()->isVisible());
    view.hide();
    view.show();
    EXPECT_FALSE(row->warning()->isVisible());
    row->toggle()->setChecked(false);
    row->toggle()->setChecked(true);
    EXPECT_EQ(probe.prompts, 2) << "no prompt while trusted";
}

TEST_F(SettingsViewTest, OnThisSystemTheProcessIsAlwaysTrusted) {
    SettingsView view;
    view.show();
    view.keyboardShortcuts()->toggle()->setChecked(true);
    EXPECT_TRUE(view.keyboardShortcuts()->hasPermission());
    EXPECT_FALSE(view.keyboardShortcuts()->warning()->isVisible());
}

// The examples of recorded shortcuts are written as this desktop writes them, as the badges are.
TEST_F(SettingsViewTest, ShortcutExamplesUseTheDesktopsKeyNames) {
    SettingsView view;
    QStringList texts;
    for (const auto* box : view.findChildren<QCheckBox*>()) texts << box->text();
    for (const auto* label : view.findChildren<QLabel*>()) texts << label->text();
    const std::string all = texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Show keyboard shortcuts (Ctrl+C, Shift+Ctrl+Z, ...)")) << all;
    EXPECT_EQ(texts.filter("e.g. \"Ctrl+C\", not what was copied.").size(), 1) << all;
    for (const QString& text : texts)
        for (const QChar symbol : {QChar(0x2303), QChar(0x2325), QChar(0x21E7), QChar(0x2318)})
            EXPECT_FALSE(text.contains(symbol)) << text.toStdString();
}

// The live overlays' caption tells them apart from the keyboard-shortcut setting above by that
// control's own words, the way it reads (less its examples).
TEST_F(SettingsViewTest, TheOverlaysCaptionNamesTheShortcutControlAsItReads) {
    SettingsView view;
    QString named;
    for (const auto* label : view.findChildren<QLabel*>()) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("separate from \"([^\"]+)\" above")).match(label->text());
        if (match.hasMatch()) named = match.captured(1);
    }
    ASSERT_FALSE(named.isEmpty()) << "no caption names the setting above";
    const QString control = view.keyboardShortcuts()->toggle()->text();
    EXPECT_TRUE(control == named || control.startsWith(named + QStringLiteral(" (")))
        << "the caption names \"" << named.toStdString() << "\", the control reads \""
        << control.toStdString() << "\"";
}

// Tab walks through the window's controls as in the editor and export windows: the window holds
// the keyboard when it opens, and each Tab puts the kit's ring in the accent colour around the
// control that has the keyboard; round and round, nine Tabs over the five controls.
TEST_F(SettingsViewTest, TabShowsTheKitsFocusRingAroundEachControl) {
    SettingsView view;
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(QApplication::focusWidget(), &view) << "the window holds the keyboard when it opens";
    const std::vector<QWidget*> order{view.presetPicker(), view.transparencySlider(),
                                      view.keyboardShortcuts()->toggle(), view.clickRippleToggle(),
                                      view.keyboardBadgesToggle()};
    for (int tab = 0; tab < 9; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* control = order[static_cast<std::size_t>(tab) % order.size()];
        ASSERT_EQ(QApplication::focusWidget(), control) << "Tab " << tab + 1;
        QCoreApplication::processEvents();
        EXPECT_TRUE(designkit::showsFocusRing(control)) << "Tab " << tab + 1;
        EXPECT_GT(test::ringColouredPixels(test::grabbed(view), test::frameInWindow(*control)),
                  control->height())
            << "Tab " << tab + 1;
    }
    // A click takes the ring away.
    QTest::mouseClick(view.clickRippleToggle(), Qt::LeftButton);
    EXPECT_FALSE(designkit::showsFocusRing(QApplication::focusWidget()));
}

// An unchecked box is seen by its outline alone: the outline stands out from the window around it
// at 3:1 or more (WCAG's contrast for the parts of a control), in the application's style, with
// every preset applied.
TEST_F(SettingsViewTest, AnUncheckedBoxsOutlineStandsOutFromTheWindowInEveryPreset) {
    designkit::applyOrvaneApplicationStyle(*qApp);
    for (const auto& preset : designkit::OrvaneAppearancePreset::builtIn()) {
        designkit::OrvaneAppearance::shared().apply(preset);
        SettingsView view;
        view.show();
        QCoreApplication::processEvents();
        for (QCheckBox* box :
             {view.keyboardShortcuts()->toggle(), view.clickRippleToggle(), view.keyboardBadgesToggle()}) {
            ASSERT_FALSE(box->isChecked());
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QRect inWindow = indicator.translated(box->mapTo(&view, QPoint(0, 0)));
            const QImage grab = test::grabbed(view);
            // The window around the box, and the box's outline all round it (at least its four
            // sides' length less the corners).
            const QColor around = test::commonColour(grab, inWindow.adjusted(-4, -4, 4, 4), inWindow);
            const double contrast = test::strokeContrast(grab, inWindow, around, 2 * inWindow.width());
            EXPECT_GE(contrast, 3.0) << preset.id << ": \"" << box->text().toStdString() << "\" has "
                                     << contrast << ":1 against " << around.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace vistrel::views
