#pragma once

// The kit's own connection to the application's X server, watching what its floating windows
// follow: a compositing manager starting or stopping (the owner of the screen's _NET_WM_CM_Sn
// selection, through XFixes), and the stacking of the root's children (SubstructureNotify), so
// that the windows the window manager does not manage stay above those it does. Events come on
// the main thread through a socket notifier. Private to the kit.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "designkit/X11WindowProperties.h"

class QSocketNotifier;

namespace vistrel::designkit {

class DesktopWatch : public QObject {
    Q_OBJECT
public:
    // The application's watch, made on first use; null off X11 or when the server cannot be
    // reached.
    static DesktopWatch* instance();
    ~DesktopWatch() override;

    bool compositorActive() const { return compositorActive_; }

    // Keeps `window` (unmanaged) above every managed window while it is shown; see
    // orvaneKeepAboveManagedWindows.
    void keepAbove(QWidget* window, int rank);
    // Whether the window manager's active window is in _NET_WM_STATE_FULLSCREEN.
    bool activeWindowIsFullScreen() const;
    // How often windows were restacked so far.
    int restackCount() const { return restacks_; }

    // Puts the viewable override-redirect windows of the client whose windows' ids carry `base`
    // (under `mask`) above the topmost viewable managed window: one that is not override-redirect
    // (a window manager's frame, or any client's window where none runs), or a frame holding a
    // window manager's client (WM_STATE) that its window manager made override-redirect
    // (fluxbox). Their order among themselves is kept, except that `rankedBottomFirst` (some of
    // them) go below the others, in that order. Other clients' override-redirect windows (their
    // menus, a screen locker) are left where they are. Returns whether anything had to move.
    static bool raiseAboveManaged(const platform::X11WindowProperties& x11, std::uint32_t root,
                                  platform::X11WindowProperties::WindowIds ids,
                                  const std::vector<std::uint32_t>& rankedBottomFirst);

signals:
    void compositorChanged(bool active);

private:
    DesktopWatch(std::unique_ptr<platform::X11Connection> own, platform::X11WindowProperties::WindowIds ids);
    void readEvents();
    void scheduleRestack();
    void restack();
    void watchStacking();

    std::unique_ptr<platform::X11Connection> connection_;
    platform::X11WindowProperties x11_;
    std::uint32_t root_ = 0;
    platform::X11WindowProperties::WindowIds applicationIds_;  // of the application's windows
    bool compositorActive_ = false;
    bool watchingStacking_ = false;
    bool restackScheduled_ = false;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::pair<QPointer<QWidget>, int>> kept_;
    // Restacks in the current second: another client that keeps raising its windows over ours
    // is not fought in a loop.
    QElapsedTimer second_;
    int restacksThisSecond_ = 0;
    int restacks_ = 0;
};

}  // namespace vistrel::designkit
