// A window's title as its title bar shows it, and as the log names the window: Qt's "[*]"
// placeholder for unsaved changes never shows as such, before or after the native window exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include "core/support/Log.h"
#include "views/components/WindowPlacement.h"

namespace vistrel::views {
namespace {

TEST(ShownWindowTitle, IsTheTitleBarsTextWithThePlaceholderResolved) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Draft.vistrel[*]"));
    window.resize(300, 200);
    EXPECT_EQ(shownWindowTitle(&window), QStringLiteral("Draft.vistrel"));
    window.setWindowModified(true);
    EXPECT_EQ(shownWindowTitle(&window), QStringLiteral("Draft.vistrel*"));

    // Placed as it is first shown, the log naming it as its title bar does.
    std::vector<std::string> logged;
    const log::Sink previous =
        log::setSink([&](const log::Entry& entry) { logged.push_back(entry.message); });
    {
        WindowPlacementGuard guard;
        window.show();
        QCoreApplication::processEvents();
    }
    log::setSink(previous);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(shownWindowTitle(&window), window.windowHandle()->title());
    EXPECT_EQ(shownWindowTitle(&window), QStringLiteral("Draft.vistrel*"));
    bool named = false;
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("[*]"), std::string::npos) << line;
        named = named || line.rfind("\"Draft.vistrel*\" placed ", 0) == 0;
    }
    EXPECT_TRUE(named) << "no placement line names \"Draft.vistrel*\"";

    window.setWindowModified(false);
    EXPECT_EQ(shownWindowTitle(&window), QStringLiteral("Draft.vistrel"));
    // A title without the placeholder is the title.
    window.setWindowTitle(QStringLiteral("Settings"));
    EXPECT_EQ(shownWindowTitle(&window), QStringLiteral("Settings"));
}

}  // namespace
}  // namespace vistrel::views
