#include "designkit/OrvaneSplitShell.h"

#include <algorithm>
#include <cmath>

#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvanePainting.h"

namespace vistrel::designkit {

class OrvaneSplitShellCard : public QWidget {
public:
    explicit OrvaneSplitShellCard(OrvaneSplitShell* shell) : QWidget(shell), shell_(shell) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        fillPath(p, continuousRoundedRect(r, 14), shell_->cardColor_.withOpacity(shell_->cardOpacity_));
        strokeInside(p, r, 14, Color::white.withOpacity(0.06));
    }

private:
    OrvaneSplitShell* shell_;
};

namespace {

// The clear strip over the card's right margin that resizes the sidebar.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(OrvaneSplitShell* shell) : QWidget(shell), shell_(shell) {
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        pressX_ = e->globalPosition().x();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressX_) return;
        const double dx = e->globalPosition().x() - *pressX_;
        if (!dragging_ && std::abs(dx) < 1) return;  // a drag starts after 1 point
        dragging_ = true;
        shell_->dragChanged(dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (dragging_) shell_->dragEnded();
        pressX_.reset();
        dragging_ = false;
    }

private:
    OrvaneSplitShell* shell_;
    std::optional<double> pressX_;
    bool dragging_ = false;
};

}  // namespace

OrvaneSplitShell::OrvaneSplitShell(bool isSidebarCollapsed, const Color& baseColor, double baseOpacity,
                                   const Color& sidebarCardColor, double sidebarCardOpacity,
                                   double minSidebarWidth, double idealSidebarWidth, double maxSidebarWidth,
                                   QWidget* sidebar, QWidget* content, QWidget* parent)
    : QWidget(parent),
      collapsed_(isSidebarCollapsed),
      baseColor_(baseColor),
      baseOpacity_(baseOpacity),
      cardColor_(sidebarCardColor),
      cardOpacity_(sidebarCardOpacity),
      minWidth_(minSidebarWidth),
      maxWidth_(maxSidebarWidth),
      sidebarWidth_(idealSidebarWidth),  // shown as given until the first drag clamps it
      reveal_(isSidebarCollapsed ? 0 : 1) {
    card_ = new OrvaneSplitShellCard(this);
    sidebar_ = sidebar ? sidebar : new QWidget;
    sidebar_->setParent(card_);
    content_ = content ? content : new QWidget;
    content_->setParent(this);
    handle_ = new ResizeHandle(this);
    card_->setVisible(!collapsed_);
    handle_->setVisible(!collapsed_);
    // The height may follow the width (see heightForWidth); a layout or scroll area holding the
    // shell asks only when its size policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout();
}

void OrvaneSplitShell::setSidebarCollapsed(bool collapsed, bool animated) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    updateGeometry();
    const double target = collapsed ? 0 : 1;
    if (!animated) {
        if (slide_) slide_->stop();
        reveal_ = target;
        relayout();
    } else {
        if (!slide_) {
            slide_ = new QVariantAnimation(this);
            slide_->setDuration(200);
            slide_->setEasingCurve(QEasingCurve::InOutCubic);
            connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                reveal_ = v.toDouble();
                relayout();
            });
        }
        slide_->stop();
        slide_->setStartValue(reveal_);
        slide_->setEndValue(target);
        card_->show();
        slide_->start();
    }
    emit sidebarCollapsedChanged(collapsed_);
}

void OrvaneSplitShell::setBase(const Color& color, double opacity) {
    baseColor_ = color;
    baseOpacity_ = opacity;
    update();
}

void OrvaneSplitShell::setSidebarCard(const Color& color, double opacity) {
    cardColor_ = color;
    cardOpacity_ = opacity;
    card_->update();
}

void OrvaneSplitShell::dragChanged(double translation) {
    const double start = dragStartWidth_.value_or(sidebarWidth_);
    dragStartWidth_ = start;
    double width = start + translation;
    if (width < minWidth_) width = minWidth_;
    if (width > maxWidth_) width = maxWidth_;
    sidebarWidth_ = width;
    updateGeometry();
    relayout();  // never animated
}

void OrvaneSplitShell::dragEnded() { dragStartWidth_.reset(); }

QRect OrvaneSplitShell::sidebarCardFrame() const { return card_->isVisible() ? card_->geometry() : QRect(); }

void OrvaneSplitShell::resizeEvent(QResizeEvent*) { relayout(); }

bool OrvaneSplitShell::event(QEvent* event) {
    // The content's or the sidebar's hints changed (they are laid out by hand, not by a layout):
    // the shell's change with them.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

int OrvaneSplitShell::sidebarColumnWidth() const {
    return static_cast<int>(std::lround(sidebarWidth_ + 2 * cardMargin)) + 1;
}

QSize OrvaneSplitShell::withSidebar(QSize content, QSize sidebar) const {
    if (collapsed_) return content;
    const int m = static_cast<int>(cardMargin);
    return {content.width() + sidebarColumnWidth(), std::max(content.height(), sidebar.height() + 2 * m)};
}

QSize OrvaneSplitShell::sizeHint() const {
    return withSidebar(QWidgetItem(content_).sizeHint(), QWidgetItem(sidebar_).sizeHint());
}

QSize OrvaneSplitShell::minimumSizeHint() const {
    return withSidebar(QWidgetItem(content_).minimumSize(), QWidgetItem(sidebar_).minimumSize());
}

bool OrvaneSplitShell::hasHeightForWidth() const { return QWidgetItem(content_).hasHeightForWidth(); }

int OrvaneSplitShell::heightForWidth(int width) const {
    const QWidgetItem content(content_);
    if (!content.hasHeightForWidth()) return -1;
    const int column = collapsed_ ? 0 : sidebarColumnWidth();
    const int height = content.heightForWidth(std::max(0, width - column));
    return withSidebar(QSize(0, height), QWidgetItem(sidebar_).minimumSize()).height();
}

void OrvaneSplitShell::relayout() {
    const int h = height();
    const int cardW = static_cast<int>(std::lround(sidebarWidth_));
    const int m = static_cast<int>(cardMargin);
    const int outer = cardW + 2 * m;
    const int shift = static_cast<int>(std::lround(outer * (1 - reveal_)));
    const bool cardShown = reveal_ > 0;
    card_->setVisible(cardShown);
    handle_->setVisible(!collapsed_ && reveal_ >= 1);
    card_->setGeometry(m - shift, m, cardW, std::max(0, h - 2 * m));
    sidebar_->setGeometry(0, 0, cardW, card_->height());
    // The handle is 9 points wide: 1 point of the row plus the card's 8-point right margin.
    handle_->setGeometry(outer - m, 0, static_cast<int>(handleWidth), h);
    const int contentX = static_cast<int>(std::lround((outer + 1) * reveal_));
    content_->setGeometry(contentX, 0, std::max(0, width() - contentX), h);
    handle_->raise();
}

void OrvaneSplitShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMaterial(p, rect(), *this, Material::hudWindow, BlendingMode::behindWindow);
    p.fillRect(rect(), baseColor_.withOpacity(baseOpacity_).toQColor());
}

}  // namespace vistrel::designkit
