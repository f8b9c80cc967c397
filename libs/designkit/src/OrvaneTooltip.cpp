#include "designkit/OrvaneTooltip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "designkit/Color.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::designkit {

namespace {

OrvaneTooltipModifier::Scheduler& scheduler() {
    static OrvaneTooltipModifier::Scheduler s;
    return s;
}

void schedule(int ms, std::function<void()> callback) {
    if (scheduler()) {
        scheduler()(ms, std::move(callback));
    } else {
        QTimer::singleShot(ms, qApp, std::move(callback));
    }
}

constexpr double kPadX = 8;
constexpr double kPadY = 4;
constexpr double kLineSpacing = 2;
constexpr Color kPillFill{0.17, 0.17, 0.18, 1};

QFont textFont() { return orvaneFont(12, OrvaneFontWeight::medium); }
QFont shortcutFont() { return orvaneFont(12, OrvaneFontWeight::regular); }

}  // namespace

OrvaneTooltipPill::OrvaneTooltipPill(const QString& text, const std::optional<QString>& shortcut,
                                     QWidget* parent)
    : OrvaneShapedWindow(parent), text_(text), shortcut_(shortcut) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QRectF OrvaneTooltipPill::textRect(double width) const {
    QFontMetricsF fm(textFont());
    return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text_);
}

QSize OrvaneTooltipPill::sizeHint() const {
    const double maxInner = maxWidth - 2 * kPadX;
    QFontMetricsF fm(textFont());
    double inner = fm.horizontalAdvance(text_);
    double shortcutWidth = 0;
    if (shortcut_) shortcutWidth = QFontMetricsF(shortcutFont()).horizontalAdvance(*shortcut_);
    inner = std::min(maxInner, std::max(inner, shortcutWidth));
    double h = textRect(inner).height();
    if (shortcut_) h += kLineSpacing + QFontMetricsF(shortcutFont()).height();
    return {static_cast<int>(std::ceil(inner + 2 * kPadX)), static_cast<int>(std::ceil(h + 2 * kPadY))};
}

void OrvaneTooltipPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    fillPath(p, continuousRoundedRect(r, 6), kPillFill);
    strokeInside(p, r, 6, Color::white.withOpacity(0.08));
    const double inner = r.width() - 2 * kPadX;
    const QRectF tr = textRect(inner);
    p.setFont(textFont());
    p.setPen(Color::white.withOpacity(0.9).toQColor());
    p.drawText(QRectF(kPadX, kPadY, inner, tr.height()), Qt::AlignHCenter | Qt::TextWordWrap, text_);
    if (shortcut_) {
        p.setFont(shortcutFont());
        p.setPen(Color::orvaneTextTertiary.toQColor());
        const double y = kPadY + tr.height() + kLineSpacing;
        p.drawText(QRectF(kPadX, y, inner, r.height() - y - kPadY), Qt::AlignHCenter | Qt::AlignTop,
                   *shortcut_);
    }
}

void OrvaneTooltipModifier::setScheduler(Scheduler s) { scheduler() = std::move(s); }

OrvaneTooltipModifier::OrvaneTooltipModifier(QWidget* target, const QString& text,
                                             const std::optional<QString>& shortcut, Qt::Edge edge)
    : QObject(target), target_(target), text_(text), shortcut_(shortcut), edge_(edge) {
    target->setAccessibleName(text);
    target->setAccessibleDescription(shortcut ? QStringLiteral("Shortcut ") + *shortcut : QString());
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

OrvaneTooltipModifier::~OrvaneTooltipModifier() {
    if (pill_) pill_->deleteLater();
}

QRectF OrvaneTooltipModifier::anchorFrame() const {
    if (!target_) return {};
    QWidget* window = target_->window();
    return QRectF(target_->mapTo(window, QPoint(0, 0)), QSizeF(target_->size()));
}

double OrvaneTooltipModifier::horizontalCorrection(const QRectF& container, const QRectF& anchorFrame,
                                                   const QSizeF& pillSize) {
    const double width = pillSize.width();
    if (!(width > 0) || !(container.width() > 0)) return 0;
    const double centre = anchorFrame.center().x();
    const double left = centre - width / 2;
    if (left < container.left() + margin) return container.left() + margin - left;
    const double right = centre + width / 2;
    // QRectF's right() is x + width, the container's maximum x.
    if (right > container.right() - margin) return container.right() - margin - right;
    return 0;
}

QRectF OrvaneTooltipModifier::pillFrame() const {
    if (!pill_ || !isShown_) return {};
    if (pill_->isWindow() && target_)
        return QRectF(QPointF(target_->window()->mapFromGlobal(pill_->pos())), QSizeF(pill_->size()));
    return QRectF(pill_->geometry());
}

bool OrvaneTooltipModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            case QEvent::Enter:
                setHovering(true);
                break;
            case QEvent::Leave:
                setHovering(false);
                break;
            case QEvent::Hide:
                setHovering(false);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
                // A click (or a right-click's menu) hides the pill until the pointer leaves
                // and comes back: a wait that ends meanwhile shows nothing.
                isDismissed_ = true;
                hide();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (isShown_) place();
                break;
            default:
                break;
        }
    }
    return false;
}

void OrvaneTooltipModifier::setHovering(bool hovering) {
    isHovering_ = hovering;
    if (!hovering) {
        hide();
        return;
    }
    isDismissed_ = false;
    // Each entry starts a wait of its own; an earlier wait is not cancelled, so the pill shows
    // when any wait ends with the pointer inside.
    QPointer<OrvaneTooltipModifier> self(this);
    schedule(delayMs, [self] {
        // Never over an open menu: the pill is a window above everything and would cover it,
        // and the pointer may leave the view through the menu without the view hearing of it.
        if (self && self->isHovering_ && !self->isDismissed_ && !QApplication::activePopupWidget())
            self->show();
    });
}

void OrvaneTooltipModifier::show() {
    if (isShown_ || !target_) return;
    QWidget* window = target_->window();
    if (!pill_ || (pill_->parentWidget() != window && !pill_->isWindow())) {
        if (pill_) pill_->deleteLater();
        pill_ = new OrvaneTooltipPill(text_, shortcut_, window);
        emit pillCreated(pill_);
    }
    isShown_ = true;
    pillSize_ = QSizeF(pill_->sizeHint());
    place();
    auto* effect = new QGraphicsOpacityEffect(pill_);
    effect->setOpacity(0);
    pill_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", pill_);
    fade->setDuration(100);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    pill_->show();
    pill_->raise();
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void OrvaneTooltipModifier::hide() {
    if (!isShown_) return;
    isShown_ = false;
    if (pill_) pill_->hide();
}

void OrvaneTooltipModifier::place() {
    if (!pill_ || !target_) return;
    QWidget* window = target_->window();
    const QRectF anchor = anchorFrame();
    // What the window shows: its contents margins are room for a shadow around it, cut away by
    // its shape where there is no compositing manager.
    const QRect inside = window->contentsRect();
    const QRectF container(inside);
    const double dx = horizontalCorrection(container, anchor, pillSize_);
    const double x = anchor.center().x() - pillSize_.width() / 2 + dx;
    const double y =
        edge_ == Qt::TopEdge
            ? std::min(anchor.top() - verticalOffset, anchor.top() - minimumGap - pillSize_.height())
            : std::max(anchor.bottom() - pillSize_.height() + verticalOffset, anchor.bottom() + minimumGap);
    const QRect frame(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))),
                      pillSize_.toSize());
    if (frame.top() >= inside.top() && frame.bottom() <= inside.bottom()) {
        if (pill_->isWindow()) pill_->setParent(window, Qt::Widget);
        pill_->setGeometry(frame);
        return;
    }
    // A window too small to hold the pill (a toolbar-sized window): the pill becomes a small
    // window of its own at the same place on the screen.
    if (!pill_->isWindow()) {
        pill_->setParent(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                      Qt::NoDropShadowWindowHint);
        pill_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    pill_->setGeometry(QRect(window->mapToGlobal(frame.topLeft()), frame.size()));
    // Shaped to the pill (an OrvaneShapedWindow: opaque without a compositing manager, with an
    // alpha channel and no shadow under one).
    pill_->setMask(QRegion(
        continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame.size())), 6).toFillPolygon().toPolygon()));
}

OrvaneTooltipModifier* orvaneTooltip(QWidget* view, const QString& text,
                                     const std::optional<QString>& shortcut, Qt::Edge edge) {
    return new OrvaneTooltipModifier(view, text, shortcut, edge);
}

QRectF OrvaneTooltipPositioning::currentContainerBounds() {
    if (QWidget* active = QApplication::activeWindow()) return QRectF(QPointF(0, 0), QSizeF(active->size()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) return QRectF(screen->availableGeometry());
    const double inf = std::numeric_limits<double>::infinity();
    return QRectF(-inf / 2, -inf / 2, inf, inf);
}

}  // namespace vistrel::designkit
