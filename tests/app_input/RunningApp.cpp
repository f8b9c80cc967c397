#include "RunningApp.h"

#include <csignal>
#include <map>

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

namespace vistrel::test {

RunningApp::RunningApp(const std::string& display, const std::filesystem::path& home,
                       const QStringList& arguments, const QProcessEnvironment& extra)
    : display_(display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
    // The one application per user and display is this one.
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "runtime").string()));
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
    process_.setProcessEnvironment(environment);
    // Its output goes to a file: a pipe would fill up unless this thread ran an event loop.
    log_ = home / "application.log";
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QString::fromStdString(log_.string()));
    process_.start(VISTREL_APP_EXECUTABLE, arguments);
    process_.waitForStarted(10000);
}

RunningApp::~RunningApp() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(20000)) process_.kill();
    process_.waitForFinished(5000);
}

bool RunningApp::terminate(int ms) {
    if (process_.state() == QProcess::NotRunning) return true;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    return process_.waitForFinished(ms);
}

QString RunningApp::output() const {
    QFile file(QString::fromStdString(log_.string()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList RunningApp::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display_));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QStringList RunningApp::xdotool(const QStringList& arguments) const { return run("xdotool", arguments); }

QStringList RunningApp::windowsTitled(const QString& title) const {
    QStringList titled;
    for (const QString& window :
         xdotool({"search", "--onlyvisible", "--pid", QString::number(process_.processId())})) {
        if (xdotool({"getwindowname", window}) == QStringList{title}) titled.append(window);
    }
    return titled;
}

QString RunningApp::waitForWindow(const QString& title, int ms) {
    QElapsedTimer clock;
    clock.start();
    do {
        const QStringList titled = windowsTitled(title);
        if (!titled.isEmpty()) return titled.front();
        QThread::msleep(20);
    } while (clock.elapsed() < ms && started());
    return {};
}

bool RunningApp::waitForWindowGone(const QString& window, int ms) {
    QElapsedTimer clock;
    clock.start();
    const QString pid = QString::number(process_.processId());
    while (xdotool({"search", "--onlyvisible", "--pid", pid}).contains(window)) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

std::optional<QRect> RunningApp::geometry(const QString& window) const {
    // xwininfo's absolute position is the window's own origin on the root (xdotool's adds the
    // window's offset in the window manager's frame once more).
    std::map<QString, int> g;
    for (const QString& line : run("xwininfo", {"-id", window})) {
        const QString name = line.section(':', 0, 0).trimmed();
        if (name == "Absolute upper-left X" || name == "Absolute upper-left Y" || name == "Width" ||
            name == "Height")
            g[name] = line.section(':', 1).trimmed().toInt();
    }
    if (g.size() != 4) return std::nullopt;
    return QRect(g["Absolute upper-left X"], g["Absolute upper-left Y"], g["Width"], g["Height"]);
}

std::optional<QRect> RunningApp::frameGeometry(const QString& window) const {
    const std::optional<QRect> inner = geometry(window);
    if (!inner) return std::nullopt;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom" (absent without a window manager).
    const QStringList values =
        run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}).join("").section('=', 1).split(',');
    if (values.size() != 4) return inner;
    return inner->adjusted(-values[0].trimmed().toInt(), -values[2].trimmed().toInt(),
                           values[1].trimmed().toInt(), values[3].trimmed().toInt());
}

std::optional<QRect> RunningApp::waitForGeometry(const QString& window,
                                                 const std::function<bool(const QRect&)>& condition,
                                                 int ms) const {
    QElapsedTimer clock;
    clock.start();
    std::optional<QRect> seen;
    do {
        seen = geometry(window);
        if (seen && condition(*seen)) return seen;
    } while (clock.elapsed() < ms);
    return seen;
}

void RunningApp::key(const QString& window, const QString& combination) const {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", combination});
}

void RunningApp::click(const QPoint& at) const {
    // One connection: the server takes the move before the click. (--sync would wait for ever
    // when the pointer is there already.)
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

void writeAppSetting(const std::filesystem::path& home, const QString& key, const QVariant& value) {
    QSettings settings(QString::fromStdString((home / "config" / "Orvane" / "OrvaneVistrel.conf").string()),
                       QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

bool bar::placed(const QRect& g, int screenWidth) {
    return g.x() == (screenWidth - g.width()) / 2 && g.y() + kRoomTop == kFaceTop;
}

QProcessEnvironment recordingHome(const std::filesystem::path& home, const std::string& pulse) {
    writeAppSetting(home, "OrvaneVistrel.SaveLocation", QString::fromStdString((home / "Recordings").string()));
    QProcessEnvironment extra;
    extra.insert("PULSE_SERVER", QString::fromStdString(pulse));
    return extra;
}

std::string describe(const std::optional<QRect>& rect) {
    if (!rect) return "no geometry";
    return std::to_string(rect->width()) + "×" + std::to_string(rect->height()) + " at " +
           std::to_string(rect->x()) + "," + std::to_string(rect->y());
}

}  // namespace vistrel::test
