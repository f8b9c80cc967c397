#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>

#include "TempDir.h"
#include "designkit/OrvaneAppearancePreset.h"

using namespace vistrel::designkit;

namespace {

class AppearanceSettingsTest : public ::testing::Test {
protected:
    vistrel::test::TempDir dir;
    QSettings settings{QString::fromStdString((dir / "appearance.ini").string()), QSettings::IniFormat};
};

TEST(AppearancePreset, BuiltInPresetsInOrderWithTheirValues) {
    const auto& all = OrvaneAppearancePreset::builtIn();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (OrvaneAppearancePreset{"deepBlack", "Deep Black", 0.7, 0.05, "#000000", std::nullopt,
                                              std::nullopt}));
    EXPECT_EQ(all[1],
              (OrvaneAppearancePreset{"soft", "Soft", 0.4, 0.05, "#000000", std::nullopt, std::nullopt}));
    EXPECT_EQ(all[2], (OrvaneAppearancePreset{"emberColors", "Ember Colors", 0.95, 0.0, "#0D0D0D", "#121212",
                                              "#454545"}));
}

TEST(AppearancePreset, EqualityComparesEveryFieldExactly) {
    OrvaneAppearancePreset copy = OrvaneAppearancePreset::emberColors();
    EXPECT_EQ(copy, OrvaneAppearancePreset::emberColors());
    copy.selectionColorHex = "#454546";
    EXPECT_NE(copy, OrvaneAppearancePreset::emberColors());
    copy = OrvaneAppearancePreset::emberColors();
    copy.sidebarColorHex = "#121212";  // same text
    EXPECT_EQ(copy, OrvaneAppearancePreset::emberColors());
    copy.baseColorHex = "#0d0d0d";  // same colour, other text
    EXPECT_NE(copy, OrvaneAppearancePreset::emberColors());
}

TEST(AppearancePreset, FindMatchesTheIdExactly) {
    EXPECT_EQ(OrvaneAppearancePreset::find("emberColors"), OrvaneAppearancePreset::emberColors());
    EXPECT_EQ(OrvaneAppearancePreset::find("soft"), OrvaneAppearancePreset::soft());
    for (const char* id : {"EmberColors", "embercolors", "", "midnight", "soft "}) {
        EXPECT_FALSE(OrvaneAppearancePreset::find(id).has_value()) << id;
    }
}

TEST_F(AppearanceSettingsTest, FreshSettingsReadAsEmberColors) {
    const auto v = OrvaneAppearanceValues::read(settings);
    EXPECT_EQ(v.presetID, "emberColors");
    EXPECT_EQ(v.baseColorHex, "#0D0D0D");
    EXPECT_EQ(v.sidebarColorHex, "#121212");
    EXPECT_DOUBLE_EQ(v.sidebarDarknessDelta, 0.0);
    EXPECT_DOUBLE_EQ(v.windowGlassDarkness, 0.95);
    EXPECT_EQ(v.baseColor(), *Color::fromHex("#0D0D0D"));
    EXPECT_EQ(v.sidebarColor(), *Color::fromHex("#121212"));
    EXPECT_DOUBLE_EQ(v.sidebarOpacity(), 0.95);
}

TEST_F(AppearanceSettingsTest, ApplyingAPresetStoresItsValuesAndReadersFallBack) {
    struct Case {
        const OrvaneAppearancePreset& preset;
        const char* storedSidebar;
        double sidebarOpacity;
    };
    const Case cases[] = {{OrvaneAppearancePreset::deepBlack(), "", 0.65},
                          {OrvaneAppearancePreset::soft(), "", 0.35},
                          {OrvaneAppearancePreset::emberColors(), "#121212", 0.95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset.id);
        applyAppearancePreset(settings, c.preset);
        EXPECT_EQ(settings.value("orvaneAppearancePresetID").toString().toStdString(), c.preset.id);
        EXPECT_EQ(settings.value("orvaneSidebarColorHex").toString().toStdString(), c.storedSidebar);
        EXPECT_EQ(settings.value("orvaneBaseColorHex").toString().toStdString(), c.preset.baseColorHex);
        EXPECT_FALSE(settings.contains("orvaneSelectionColorHex"));
        const auto v = OrvaneAppearanceValues::read(settings);
        EXPECT_DOUBLE_EQ(v.windowGlassDarkness, c.preset.baseDarkness);
        EXPECT_NEAR(v.sidebarOpacity(), c.sidebarOpacity, 1e-12);
        if (std::string(c.storedSidebar).empty()) {
            EXPECT_EQ(v.sidebarColor(), v.baseColor());
        }
    }
}

TEST_F(AppearanceSettingsTest, ReadersFallBackForUnreadableColoursAndClampTheOpacity) {
    settings.setValue("orvaneBaseColorHex", "not a colour");
    settings.setValue("orvaneSidebarColorHex", "#12");
    settings.setValue("windowGlassDarkness", 0.02);
    settings.setValue("orvaneSidebarDarknessDelta", 0.05);
    auto v = OrvaneAppearanceValues::read(settings);
    EXPECT_EQ(v.baseColor(), Color::black);
    EXPECT_EQ(v.sidebarColor(), Color::black);   // unreadable sidebar text: the base colour
    EXPECT_DOUBLE_EQ(v.sidebarOpacity(), 0.02);  // a sidebar text is set, so no delta

    settings.setValue("orvaneSidebarColorHex", "");
    settings.setValue("orvaneBaseColorHex", "#0d0d0d");
    v = OrvaneAppearanceValues::read(settings);
    EXPECT_EQ(v.baseColor(), *Color::fromHex("#0D0D0D"));
    EXPECT_DOUBLE_EQ(v.sidebarOpacity(), 0.0);  // 0.02 − 0.05, never below 0
}

TEST(AppearanceNotifications, ApplyWritesTheApplicationStoreAndNotifies) {
    vistrel::test::TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    QCoreApplication::setOrganizationName("VistrelTest");
    QCoreApplication::setApplicationName("designkit-test");
    QSignalSpy spy(&OrvaneAppearance::shared(), &OrvaneAppearance::changed);
    OrvaneAppearance::shared().apply(OrvaneAppearancePreset::soft());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(OrvaneAppearance::current().presetID, "soft");
    OrvaneAppearance::shared().setWindowGlassDarkness(0.5);
    EXPECT_EQ(spy.count(), 2);
    const auto v = OrvaneAppearance::current();
    EXPECT_DOUBLE_EQ(v.windowGlassDarkness, 0.5);
    EXPECT_EQ(v.presetID, "soft");  // the slider does not change the preset id
}

}  // namespace
