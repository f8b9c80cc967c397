#include "DesktopWatch.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

namespace vistrel::designkit {
namespace {

using platform::X11WindowProperties;

// More restacks than this in one second: another client keeps raising its windows over ours (or
// a window manager restacks its frames over them each time); it is not answered again until the
// second is over.
constexpr int kRestacksPerSecond = 20;

// For each window, whether it holds a client of a window manager (a window carrying WM_STATE,
// which window managers put on the windows they manage), itself or at most two levels down: the
// frame of a window manager that makes its frames override-redirect (fluxbox does).
std::vector<bool> holdClients(const X11WindowProperties& x11, const std::vector<std::uint32_t>& windows) {
    static const std::uint32_t wmState = x11.atom("WM_STATE");
    std::vector<bool> holds(windows.size(), false);
    // The windows of this level and the index of the window each lies in.
    std::vector<std::uint32_t> level = windows;
    std::vector<std::size_t> owners(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) owners[i] = i;
    for (int depth = 0; depth <= 2 && !level.empty(); ++depth) {
        const std::vector<bool> carrying = x11.carry(level, wmState);
        for (std::size_t i = 0; i < level.size(); ++i)
            if (carrying[i]) holds[owners[i]] = true;
        if (depth == 2) break;
        std::vector<std::uint32_t> parents;
        std::vector<std::size_t> parentOwners;
        for (std::size_t i = 0; i < level.size(); ++i) {
            if (holds[owners[i]]) continue;
            parents.push_back(level[i]);
            parentOwners.push_back(owners[i]);
        }
        const auto children = x11.children(parents);
        level.clear();
        owners.clear();
        for (std::size_t i = 0; i < parents.size(); ++i)
            for (std::uint32_t child : children[i]) {
                level.push_back(child);
                owners.push_back(parentOwners[i]);
            }
    }
    return holds;
}

}  // namespace

DesktopWatch* DesktopWatch::instance() {
    static QPointer<DesktopWatch> watch;
    static bool tried = false;
    if (watch || tried) return watch;
    tried = true;
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    // The display Qt opened ($DISPLAY).
    auto own = platform::X11Connection::open();
    if (!own) return nullptr;
    watch = new DesktopWatch(std::move(own), X11WindowProperties(x11->connection()).windowIds());
    return watch;
}

DesktopWatch::DesktopWatch(std::unique_ptr<platform::X11Connection> own, X11WindowProperties::WindowIds ids)
    : QObject(QCoreApplication::instance()),
      connection_(std::move(own)),
      x11_(connection_->properties()),
      root_(x11_.root()),
      applicationIds_(ids) {
    // A compositing manager announces itself by owning the selection and leaves by dropping it
    // or by going away.
    compositorActive_ = connection_->watchSelectionOwner("_NET_WM_CM_S0");
    notifier_ = new QSocketNotifier(connection_->fileDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DesktopWatch::readEvents);
    readEvents();
}

DesktopWatch::~DesktopWatch() = default;

void DesktopWatch::readEvents() {
    const platform::X11Connection::Heard heard = connection_->readEvents();
    if (connection_->broken()) {
        notifier_->setEnabled(false);
        return;
    }
    if (heard.selectionOwned && *heard.selectionOwned != compositorActive_) {
        compositorActive_ = *heard.selectionOwned;
        emit compositorChanged(compositorActive_);
    }
    if (heard.childrenChanged) scheduleRestack();
}

void DesktopWatch::keepAbove(QWidget* window, int rank) {
    if (!window) return;
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                               [window](const auto& entry) { return !entry.first || entry.first == window; }),
                kept_.end());
    kept_.emplace_back(window, rank);
    watchStacking();
    scheduleRestack();
}

void DesktopWatch::watchStacking() {
    if (watchingStacking_) return;
    watchingStacking_ = true;
    connection_->watchRootChildren();
}

void DesktopWatch::scheduleRestack() {
    if (restackScheduled_ || kept_.empty()) return;
    restackScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        restackScheduled_ = false;
        restack();
    });
}

void DesktopWatch::restack() {
    std::vector<std::pair<int, std::uint32_t>> shown;
    for (const auto& [window, rank] : kept_) {
        if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->handle())
            continue;
        // The QWindow's own id: Qt may replace the native window without telling the widget.
        shown.emplace_back(rank, static_cast<std::uint32_t>(window->windowHandle()->winId()));
    }
    if (shown.empty()) return;
    if (!second_.isValid() || second_.elapsed() >= 1000) {
        second_.start();
        restacksThisSecond_ = 0;
    }
    if (restacksThisSecond_ >= kRestacksPerSecond) {
        QTimer::singleShot(static_cast<int>(1000 - std::min<qint64>(second_.elapsed(), 1000)), this,
                           &DesktopWatch::scheduleRestack);
        return;
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> ranked;
    for (const auto& entry : shown) ranked.push_back(entry.second);
    if (raiseAboveManaged(x11_, root_, applicationIds_, ranked)) {
        ++restacksThisSecond_;
        ++restacks_;
    }
    // Events read while waiting for the replies wait in the connection's queue, where the socket
    // notifier does not see them.
    readEvents();
}

bool DesktopWatch::raiseAboveManaged(const X11WindowProperties& x11, std::uint32_t root,
                                     X11WindowProperties::WindowIds ids,
                                     const std::vector<std::uint32_t>& rankedBottomFirst) {
    // The viewable windows that count, bottom to top: managed ones (the window manager's frames,
    // and any client's windows that are not override-redirect) and our override-redirect ones.
    struct Entry {
        std::uint32_t id;
        bool ours;
    };
    std::vector<Entry> stack;
    std::vector<std::size_t> unmanagedOthers;  // in `stack`: other clients' override-redirect windows
    for (const X11WindowProperties::StackedWindow& window : x11.viewableChildren(root)) {
        const bool ours = (window.id & ~ids.mask) == ids.base;
        if (window.overrideRedirect && !ours) unmanagedOthers.push_back(stack.size());
        stack.push_back({window.id, ours && window.overrideRedirect});
    }
    // Of those, the frames that hold a client count; another client's menu, tool tip or screen
    // locker does not.
    std::vector<std::uint32_t> asFrames;
    for (std::size_t index : unmanagedOthers) asFrames.push_back(stack[index].id);
    const std::vector<bool> frames = holdClients(x11, asFrames);
    for (std::size_t k = unmanagedOthers.size(); k-- > 0;)
        if (!frames[k]) stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(unmanagedOthers[k]));

    std::vector<std::uint32_t> current;  // ours, bottom to top
    std::optional<std::uint32_t> topManaged;
    bool managedAboveOurs = false;
    for (const Entry& entry : stack) {
        if (entry.ours) {
            current.push_back(entry.id);
        } else {
            topManaged = entry.id;
            if (!current.empty()) managedAboveOurs = true;
        }
    }
    if (current.empty()) return false;
    std::vector<std::uint32_t> wanted;
    for (std::uint32_t id : rankedBottomFirst)
        if (std::find(current.begin(), current.end(), id) != current.end() &&
            std::find(wanted.begin(), wanted.end(), id) == wanted.end())
            wanted.push_back(id);
    for (std::uint32_t id : current)
        if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
    if (!managedAboveOurs && wanted == current) return false;

    // Each directly above the one before it, the first above the topmost managed window.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        std::optional<std::uint32_t> sibling = i == 0 ? topManaged : std::optional<std::uint32_t>(wanted[i - 1]);
        if (!sibling) continue;  // nothing managed: the lowest stays where it is
        x11.stackAbove(wanted[i], *sibling);
    }
    x11.flush();
    return true;
}

bool DesktopWatch::activeWindowIsFullScreen() const {
    static const std::uint32_t fullScreen = x11_.atom("_NET_WM_STATE_FULLSCREEN");
    const auto window = x11_.windows(root_, "_NET_ACTIVE_WINDOW");
    bool result = false;
    if (!window.empty() && window.front() != 0) {
        const auto states = x11_.atoms(window.front(), "_NET_WM_STATE");
        result = std::find(states.begin(), states.end(), fullScreen) != states.end();
    }
    // Events read while waiting for the replies are handled on the next turn.
    QMetaObject::invokeMethod(const_cast<DesktopWatch*>(this), &DesktopWatch::readEvents, Qt::QueuedConnection);
    return result;
}

}  // namespace vistrel::designkit
