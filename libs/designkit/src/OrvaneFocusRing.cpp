#include "designkit/OrvaneFocusRing.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "designkit/OrvanePainting.h"

namespace vistrel::designkit {

QPainterPath OrvaneFocusRingStyle::path(const FocusRingShape& shape) {
    const double out = gap + width / 2;
    const QRectF rect = shape.rect.adjusted(-out, -out, out, out);
    if (shape.circle) {
        QPainterPath circle;
        circle.addEllipse(rect);
        return circle;
    }
    return continuousRoundedRect(rect, shape.cornerRadius + out);
}

namespace {

using ShapeFunction = std::function<FocusRingShape()>;

// Where the ring may be drawn, in `window`'s coordinates: the window, cut to the viewport of
// every scroll area the control sits in grown by the ring's reach, so a control scrolled out of
// sight shows no ring over what lies beside the area, and one at the area's edge a whole ring.
QRectF ringClip(QWidget* control, QWidget* window) {
    const double grow = OrvaneFocusRingStyle::reach + 1;
    QRectF clip(window->rect());
    for (QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
        if (!area || area->viewport() != p) continue;
        const QRectF viewport(QRectF(p->mapTo(window, QPoint(0, 0)), QSizeF(p->size())));
        clip &= viewport.adjusted(-grow, -grow, grow, grow);
    }
    return clip;
}

// Where `control` stands on its window's whole page: its place in the window with every scroll
// area it sits in scrolled back to its start.
QRect placeOnPage(const QWidget* control) {
    QPoint at = control->mapTo(control->window(), QPoint(0, 0));
    for (const QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto* area = qobject_cast<const QScrollArea*>(p))
            at += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return {at, control->size()};
}

// The controls Tab reaches inside `container` (in its window: not those of a menu's popup), in
// reading order: rows from the top (a control joins a row when its middle lies within the height
// of the row's first), each row from the left.
std::vector<QWidget*> controlsByPlace(QWidget* container) {
    QWidget* window = container->window();
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() || !w->isEnabled() ||
            w->window() != window || !w->isVisibleTo(window))
            continue;
        controls.emplace_back(w, placeOnPage(w));
    }
    std::stable_sort(controls.begin(), controls.end(), [](const auto& a, const auto& b) {
        return a.second.center().y() < b.second.center().y();
    });
    std::vector<QWidget*> ordered;
    for (std::size_t start = 0; start < controls.size();) {
        const int bottom = controls[start].second.bottom();
        std::size_t end = start + 1;
        while (end < controls.size() && controls[end].second.center().y() <= bottom) ++end;
        std::stable_sort(
            controls.begin() + static_cast<std::ptrdiff_t>(start),
            controls.begin() + static_cast<std::ptrdiff_t>(end),
            [](const auto& a, const auto& b) { return a.second.center().x() < b.second.center().x(); });
        for (std::size_t i = start; i < end; ++i) ordered.push_back(controls[i].first);
        start = end;
    }
    return ordered;
}

// Puts the controls inside `container` in Tab's order by their places, where the first of them
// stood in the window's chain.
void orderTabByPlace(QWidget* container) {
    const std::vector<QWidget*> ordered = controlsByPlace(container);
    if (ordered.empty()) return;
    QWidget* window = container->window();
    QWidget* anchor = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (container->isAncestorOf(w)) {
            anchor = w->previousInFocusChain();
            break;
        }
    if (!anchor) return;
    for (QWidget* control : ordered) {
        if (anchor->nextInFocusChain() != control) QWidget::setTabOrder(anchor, control);
        anchor = control;
    }
}

// The ring around the control that holds the keyboard focus: a transparent child of the
// control's window above its other widgets, following the control wherever it or one of its
// containers moves.
class FocusRingOverlay : public QWidget {
public:
    FocusRingOverlay() {
        setObjectName(QStringLiteral("orvaneFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QWidget* control() const { return control_; }

    void follow(QWidget* control, ShapeFunction shape) {
        if (control != control_) {
            unwatch();
            control_ = control;
            watch();
        }
        shape_ = std::move(shape);
        place();
    }

    void place() {
        if (!control_ || !shape_ || !control_->isVisible()) {
            hide();
            return;
        }
        QWidget* window = control_->window();
        if (parentWidget() != window) setParent(window);
        ring_ = OrvaneFocusRingStyle::path(shape_()).translated(control_->mapTo(window, QPoint(0, 0)));
        const double margin = OrvaneFocusRingStyle::width / 2 + 1;
        const QRect box = ring_.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
        ring_.translate(-box.topLeft());
        clip_ = ringClip(control_, window).translated(-box.topLeft());
        setGeometry(box);
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(clip_);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(OrvaneFocusRingStyle::color.toQColor(), OrvaneFocusRingStyle::width));
        p.drawPath(ring_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            case QEvent::ParentChange:
                unwatch();
                watch();
                place();
                break;
            case QEvent::ChildAdded:
                // A widget added to the ring's parent after it would lie above it.
                if (watched == parentWidget())
                    QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
                break;
            default:
                break;
        }
        return false;
    }

private:
    // The control and every container up to its window: a move of any of them moves the ring.
    void watch() {
        for (QWidget* w = control_; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_.emplace_back(w);
            if (w->isWindow()) break;
        }
    }

    void unwatch() {
        for (const auto& w : watched_)
            if (w) w->removeEventFilter(this);
        watched_.clear();
    }

    QPointer<QWidget> control_;
    ShapeFunction shape_;
    std::vector<QPointer<QWidget>> watched_;
    QPainterPath ring_;
    QRectF clip_;
};

// Knows the controls that have a ring and which window is being used with the keyboard, and
// puts the one ring around the control that holds the focus. A window's keyboard use is Qt's
// own flag for it (Qt::WA_KeyboardFocusChange, which Qt's styles read as well): Qt sets it when
// Tab, Backtab or a shortcut moves the focus; the tracker also sets it on Tab and Backtab (the
// focus may already be on the only control there is) and clears it on a mouse press, which Qt
// never does.
class FocusRingTracker : public QObject {
public:
    static FocusRingTracker& shared() {
        static QPointer<FocusRingTracker> tracker;
        if (!tracker) tracker = new FocusRingTracker(qApp);
        return *tracker;
    }

    void add(QWidget* control, ShapeFunction shape) {
        if (!shapes_.count(control))
            connect(control, &QObject::destroyed, this, [this, control] { shapes_.erase(control); });
        shapes_[control] = std::move(shape);
        refresh();
    }

    bool shows(const QWidget* control) const {
        return control && ring_ && ring_->control() == control && ring_->isVisible();
    }

    void orderByPlace(QWidget* container) {
        if (std::find(byPlace_.begin(), byPlace_.end(), container) == byPlace_.end())
            byPlace_.emplace_back(container);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (auto* widget = qobject_cast<QWidget*>(watched)) setKeyboardUse(widget->window(), false);
                break;
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key != Qt::Key_Tab && key != Qt::Key_Backtab) break;
                if (auto* widget = qobject_cast<QWidget*>(watched)) {
                    QWidget* window = widget->window();
                    // Before Qt moves the focus: the order of the controls as they stand now.
                    byPlace_.erase(std::remove(byPlace_.begin(), byPlace_.end(), nullptr), byPlace_.end());
                    for (const auto& container : byPlace_)
                        if (container->window() == window) orderTabByPlace(container);
                    setKeyboardUse(window, true);
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    explicit FocusRingTracker(QObject* parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
        qApp->installEventFilter(this);
    }

    void setKeyboardUse(QWidget* window, bool on) {
        if (!window || window->testAttribute(Qt::WA_KeyboardFocusChange) == on) return;
        window->setAttribute(Qt::WA_KeyboardFocusChange, on);
        if (QWidget* focus = window->focusWidget()) focus->update();
        refresh();
        // Tab may leave the focus where it is; the focus it does move is shown once it has moved.
        if (on)
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
    }

    void refresh() {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window()->testAttribute(Qt::WA_KeyboardFocusChange)) scrollIntoView(focus);
        const auto shape = focus ? shapes_.find(focus) : shapes_.end();
        if (shape == shapes_.end() || !focus->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            if (ring_) ring_->follow(nullptr, {});
            return;
        }
        if (!ring_) ring_ = new FocusRingOverlay;
        ring_->follow(focus, shape->second);
    }

    // The control the keyboard reached is scrolled into view in every scroll area it sits in, the
    // innermost first, with room for its ring, so that the ring shows where the next key goes.
    static void scrollIntoView(QWidget* control) {
        const int margin = static_cast<int>(std::ceil(OrvaneFocusRingStyle::reach)) + 1;
        for (QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p);
                area && area->widget() && area->widget()->isAncestorOf(control))
                area->ensureWidgetVisible(control, margin, margin);
    }

    std::unordered_map<const QObject*, ShapeFunction> shapes_;
    std::vector<QPointer<QWidget>> byPlace_;
    QPointer<FocusRingOverlay> ring_;
};

}  // namespace

void orvaneFocusRing(QWidget* control, std::function<FocusRingShape()> shape) {
    control->setFocusPolicy(Qt::TabFocus);
    FocusRingTracker::shared().add(control, std::move(shape));
}

void orvaneTabOrderByPlace(QWidget* container) { FocusRingTracker::shared().orderByPlace(container); }

bool showsFocusRing(const QWidget* control) { return FocusRingTracker::shared().shows(control); }

}  // namespace vistrel::designkit
