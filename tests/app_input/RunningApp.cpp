#include "RunningApp.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

#include "WindowList.h"
#include "core/platform/common/MonotonicClock.h"

#include <xcb/xcb.h>

namespace vistrel::test {

RunningApp::RunningApp(const std::string& display, const std::filesystem::path& home,
                       const QStringList& arguments, const QProcessEnvironment& extra, const QString& program)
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
    // Its output goes to a file: a pipe would fill up unless this thread ran an event loop. Each
    // launch with the same home adds to it (a later launch's truncation would leave a hole of
    // zero bytes where the running one writes on).
    log_ = home / "application.log";
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QString::fromStdString(log_.string()), QIODevice::Append);
    process_.start(program, arguments);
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

bool RunningApp::killNow() {
    if (process_.state() == QProcess::NotRunning) return true;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    return process_.waitForFinished(30000);
}

bool RunningApp::waitForEnd(int ms) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms);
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
    for (const std::uint32_t window : visibleWindowsOf(display_, static_cast<long>(process_.processId()))) {
        if (windowName(display_, window) == title.toStdString()) titled.append(QString::number(window));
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

QString RunningApp::waitForWindowWhere(const QString& title, const std::function<bool(const QRect&)>& condition,
                                       int ms) {
    QElapsedTimer clock;
    clock.start();
    do {
        for (const QString& window : windowsTitled(title)) {
            const auto g = geometry(window);
            if (g && condition(*g)) return window;
        }
        QThread::msleep(20);
    } while (clock.elapsed() < ms && started());
    return {};
}

bool RunningApp::waitForWindowGone(const QString& window, int ms) {
    QElapsedTimer clock;
    clock.start();
    const auto shown = [&] {
        for (const std::uint32_t visible : visibleWindowsOf(display_, static_cast<long>(process_.processId())))
            if (QString::number(visible) == window) return true;
        return false;
    };
    while (shown()) {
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

namespace {

std::optional<QRect> waitForRectangle(const std::function<std::optional<QRect>()>& look,
                                      const std::function<bool(const QRect&)>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    std::optional<QRect> seen;
    do {
        seen = look();
        if (seen && condition(*seen)) return seen;
    } while (clock.elapsed() < ms);
    return seen;
}

}  // namespace

std::optional<QRect> RunningApp::waitForGeometry(const QString& window,
                                                 const std::function<bool(const QRect&)>& condition,
                                                 int ms) const {
    return waitForRectangle([&] { return geometry(window); }, condition, ms);
}

std::optional<QRect> RunningApp::waitForFrameGeometry(const QString& window,
                                                      const std::function<bool(const QRect&)>& condition,
                                                      int ms) const {
    return waitForRectangle([&] { return frameGeometry(window); }, condition, ms);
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

void RunningApp::askToClose(const QString& window) const {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (!xcb_connection_has_error(c)) {
        const auto atom = [c](const char* name) {
            std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
                xcb_intern_atom_reply(
                    c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
                &std::free);
            return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        };
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window.toUInt();
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
}

int RunningApp::depth(const QString& window) const {
    for (const QString& line : run("xwininfo", {"-id", window}))
        if (line.section(':', 0, 0).trimmed() == "Depth") return line.section(':', 1).trimmed().toInt();
    return 0;
}

bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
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

QPoint bar::recordButton(const QRect& g, int scale) {
    return {g.right() + 1 - kRecordFromRight * scale, (kFaceTop + kButtonsBelowFaceTop) * scale};
}

QPoint bar::settingsButton(const QRect& g, int scale) {
    return {g.right() + 1 - kSettingsFromRight * scale, (kFaceTop + kButtonsBelowFaceTop) * scale};
}

QPoint bar::microphoneIndicator(const QRect& g, int scale) {
    return {g.right() + 1 - kMicrophoneFromRight * scale, (kFaceTop + kButtonsBelowFaceTop) * scale};
}

QPoint bar::audioIndicator(const QRect& g, int scale) {
    return {g.right() + 1 - kAudioFromRight * scale, (kFaceTop + kButtonsBelowFaceTop) * scale};
}

QPoint bar::cameraIndicator(const QRect& g, int scale) {
    return {g.left() + kCameraFromLeft * scale, (kFaceTop + kButtonsBelowFaceTop) * scale};
}

QPoint bar::stopButton(const QRect& g, int scale) {
    const int faceHeight = g.height() / scale - kRoomTop - kRoomBottom;
    return {g.right() + 1 - kStopFromRight * scale, (kFaceTop + faceHeight / 2) * scale};
}

QProcessEnvironment recordingHome(const std::filesystem::path& home, const std::string& pulse) {
    writeAppSetting(home, "OrvaneVistrel.SaveLocation", QString::fromStdString((home / "Recordings").string()));
    QProcessEnvironment extra;
    extra.insert("PULSE_SERVER", QString::fromStdString(pulse));
    return extra;
}

std::optional<double> movieZero(const QString& log) {
    const QString mark = QStringLiteral("Recording session started at ");
    const qsizetype at = log.indexOf(mark);
    if (at < 0) return std::nullopt;
    bool ok = false;
    const double seconds = log.mid(at + mark.size()).section('s', 0, 0).toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

double monotonicSeconds() { return static_cast<double>(platform::monotonicNanos()) / 1e9; }

std::string describe(const std::optional<QRect>& rect) {
    if (!rect) return "no geometry";
    return std::to_string(rect->width()) + "×" + std::to_string(rect->height()) + " at " +
           std::to_string(rect->x()) + "," + std::to_string(rect->y());
}

}  // namespace vistrel::test
