// "Show in Finder" on this system: the freedesktop file manager interface over a private
// session bus (a real dbus-daemon), and opening the folder when no file manager answers.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <signal.h>

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "views/export/ExportSettingsView.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;

// A file manager on the bus: remembers what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("ShowItems")) return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
};

// Receives what QDesktopServices would hand to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// A private session bus for the test process, stopped at the end.
struct PrivateBus {
    std::string address;
    long pid = 0;
    PrivateBus() {
        FILE* out = popen(
            "dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) return;
        char line[512];
        if (fgets(line, sizeof line, out))
            address = std::string(line).substr(0, std::string(line).find('\n'));
        if (fgets(line, sizeof line, out)) pid = std::atol(line);
        pclose(out);
    }
    ~PrivateBus() {
        if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    }
};

TEST(FileActionsTest, RevealAsksTheFileManagerAndElseOpensTheFolder) {
    PrivateBus bus;
    if (bus.address.empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    test::TempDir folder;
    const fs::path gif = folder.write("Recording_A/Recording_A.gif", "GIF89a");
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

    {
        QDBusConnection service =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address), "filemanager");
        FakeFileManager manager;
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        ExportSettingsView::fileActions().reveal(gif);
        ASSERT_TRUE(test::waitFor([&] { return !manager.shown.isEmpty(); }));
        EXPECT_EQ(manager.shown,
                  QStringList{QUrl::fromLocalFile(QString::fromStdString(gif.string())).toString()});
        EXPECT_TRUE(opened.urls.isEmpty());
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus("filemanager");
    }

    // No file manager on the bus: the folder that holds the file is opened instead.
    ExportSettingsView::fileActions().reveal(gif);
    ASSERT_TRUE(test::waitFor([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls.front(),
              QUrl::fromLocalFile(QString::fromStdString((folder / "Recording_A").string())));

    // Open hands the file itself to the desktop.
    ExportSettingsView::fileActions().open(gif);
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls.back(), QUrl::fromLocalFile(QString::fromStdString(gif.string())));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace
}  // namespace vistrel::views

#include "FileActionsTest.moc"
