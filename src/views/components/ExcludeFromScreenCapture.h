#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace vistrel::views {

// Keeps the window that hosts a widget out of every display and area recording: the window's
// X client window gets the property named in core/support/CaptureExclusion.h, which the capture
// engine skips. The widget's window is marked before it is first shown (so not a single frame
// of it is recorded) and again whenever the widget moves to another window or the window gets
// a new native window (also one Qt replaces without telling the widget). The mark of a window
// the widget leaves stays.
class ExcludeFromScreenCaptureModifier : public QObject {
    Q_OBJECT
public:
    explicit ExcludeFromScreenCaptureModifier(QWidget* view);

    // The window found so far; null until the view is in a window that has been marked.
    QWidget* window() const { return window_; }
    // How many times a window was marked (a window seen again is not marked again).
    int markCount() const { return markCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();
    void update();
    void mark(QWidget* window);

    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    WId markedWinId_ = 0;
    int markCount_ = 0;
    bool updateScheduled_ = false;
};

// Applies the modifier to `view` (owned by the view) and returns it.
ExcludeFromScreenCaptureModifier* excludeFromScreenCapture(QWidget* view);

// Sets the exclusion property on a native window. On the xcb platform it writes the X
// property and returns true; elsewhere (offscreen) it only records the mark on the QWindow
// (dynamic property "vistrelExcludedFromCapture") and returns false.
bool markWindowExcludedFromCapture(QWindow* window);
// Whether the window carries the mark as this process set it.
bool isMarkedExcludedFromCapture(const QWindow* window);

}  // namespace vistrel::views
