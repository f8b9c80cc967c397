#include "DesktopWatch.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace vistrel::designkit {
namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

// More restacks than this in one second: another client keeps raising its windows over ours (or
// a window manager restacks its frames over them each time); it is not answered again until the
// second is over.
constexpr int kRestacksPerSecond = 20;

xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// For each window, whether it holds a client of a window manager (a window carrying WM_STATE,
// which window managers put on the windows they manage), itself or at most two levels down: the
// frame of a window manager that makes its frames override-redirect (fluxbox does).
std::vector<bool> holdClients(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    static const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    std::vector<bool> holds(windows.size(), false);
    // (window, index of the window it lies in)
    std::vector<std::pair<xcb_window_t, std::size_t>> level;
    for (std::size_t i = 0; i < windows.size(); ++i) level.emplace_back(windows[i], i);
    for (int depth = 0; depth <= 2 && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        for (const auto& [window, owner] : level) states.push_back(xcb_get_property(c, 0, window, wmState, XCB_ATOM_ANY, 0, 0));
        for (std::size_t i = 0; i < level.size(); ++i) {
            Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, states[i], nullptr));
            if (state && state->type != XCB_ATOM_NONE) holds[level[i].second] = true;
        }
        if (depth == 2) break;
        std::vector<std::pair<xcb_query_tree_cookie_t, std::size_t>> trees;
        for (const auto& [window, owner] : level)
            if (!holds[owner]) trees.emplace_back(xcb_query_tree(c, window), owner);
        level.clear();
        for (const auto& [cookie, owner] : trees) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, nullptr));
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k) level.emplace_back(children[k], owner);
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
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        return nullptr;
    }
    watch = new DesktopWatch(own, x11->connection());
    return watch;
}

DesktopWatch::DesktopWatch(xcb_connection_t* own, xcb_connection_t* application)
    : QObject(QCoreApplication::instance()), c_(own) {
    // The first screen: the recorder runs on single-screen X servers (one screen spanning every
    // monitor), as Qt's own windows do.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    compositorSelection_ = internAtom(c_, "_NET_WM_CM_S0");
    const xcb_setup_t* setup = xcb_get_setup(application);
    ownBase_ = setup->resource_id_base;
    ownMask_ = setup->resource_id_mask;

    // A compositing manager announces itself by owning the selection and leaves by dropping it
    // or by going away.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (xfixes && xfixes->present &&
        Reply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(
            c_, xcb_xfixes_query_version(c_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr))) {
        xfixesEvent_ = xfixes->first_event;
        xcb_xfixes_select_selection_input(c_, root_, compositorSelection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, compositorSelection_), nullptr));
    compositorActive_ = owner && owner->owner != XCB_WINDOW_NONE;

    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DesktopWatch::readEvents);
    xcb_flush(c_);
    readEvents();
}

DesktopWatch::~DesktopWatch() { xcb_disconnect(c_); }

void DesktopWatch::readEvents() {
    bool stacking = false;
    std::optional<bool> compositor;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == compositorSelection_)
                compositor = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                             notify->owner != XCB_WINDOW_NONE;
        } else {
            switch (type) {
                case XCB_CREATE_NOTIFY:
                case XCB_DESTROY_NOTIFY:
                case XCB_UNMAP_NOTIFY:
                case XCB_MAP_NOTIFY:
                case XCB_REPARENT_NOTIFY:
                case XCB_CONFIGURE_NOTIFY:
                case XCB_GRAVITY_NOTIFY:
                case XCB_CIRCULATE_NOTIFY:
                    stacking = true;
                    break;
                default:  // errors of restacks of windows gone meanwhile, and the like
                    break;
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(c_)) {
        notifier_->setEnabled(false);
        return;
    }
    if (compositor && *compositor != compositorActive_) {
        compositorActive_ = *compositor;
        emit compositorChanged(compositorActive_);
    }
    if (stacking) scheduleRestack();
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
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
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
    if (raiseAboveManaged(c_, root_, ownBase_, ownMask_, ranked)) {
        ++restacksThisSecond_;
        ++restacks_;
    }
    // Events read while waiting for the replies wait in the connection's queue, where the socket
    // notifier does not see them.
    readEvents();
}

bool DesktopWatch::raiseAboveManaged(xcb_connection_t* c, std::uint32_t root, std::uint32_t base,
                                     std::uint32_t mask, const std::vector<std::uint32_t>& rankedBottomFirst) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) asked.push_back(xcb_get_window_attributes(c, children[i]));

    // The viewable windows that count, bottom to top: managed ones (the window manager's frames,
    // and any client's windows that are not override-redirect) and our override-redirect ones.
    struct Entry {
        std::uint32_t id;
        bool ours;
    };
    std::vector<Entry> stack;
    std::vector<std::size_t> unmanagedOthers;  // in `stack`: other clients' override-redirect windows
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, asked[i], nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const bool ours = (children[i] & ~mask) == base;
        if (a->override_redirect && !ours) unmanagedOthers.push_back(stack.size());
        stack.push_back({children[i], ours && a->override_redirect});
    }
    // Of those, the frames that hold a client count; another client's menu, tool tip or screen
    // locker does not.
    std::vector<xcb_window_t> asFrames;
    for (std::size_t index : unmanagedOthers) asFrames.push_back(stack[index].id);
    const std::vector<bool> frames = holdClients(c, asFrames);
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
        const std::uint32_t values[] = {*sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, wanted[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c);
    return true;
}

bool DesktopWatch::activeWindowIsFullScreen() const {
    static const xcb_atom_t active = internAtom(c_, "_NET_ACTIVE_WINDOW");
    static const xcb_atom_t state = internAtom(c_, "_NET_WM_STATE");
    static const xcb_atom_t fullScreen = internAtom(c_, "_NET_WM_STATE_FULLSCREEN");
    const auto window = property32(c_, root_, active, XCB_ATOM_WINDOW);
    bool result = false;
    if (!window.empty() && window.front() != XCB_WINDOW_NONE) {
        const auto states = property32(c_, window.front(), state, XCB_ATOM_ATOM);
        result = std::find(states.begin(), states.end(), fullScreen) != states.end();
    }
    // Events read while waiting for the replies are handled on the next turn.
    QMetaObject::invokeMethod(const_cast<DesktopWatch*>(this), &DesktopWatch::readEvents, Qt::QueuedConnection);
    return result;
}

}  // namespace vistrel::designkit
