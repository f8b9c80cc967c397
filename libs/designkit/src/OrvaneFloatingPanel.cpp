#include "designkit/OrvaneFloatingPanel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "designkit/Color.h"
#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneStatus.h"
#include "designkit/OrvaneTooltip.h"

namespace vistrel::designkit {

namespace {

// A header button: a plain symbol, no chrome. One that acts (expand, close) takes the focus by
// Tab, with the focus ring round it; the title's symbol takes no focus.
class HeaderSymbolButton : public QAbstractButton {
public:
    HeaderSymbolButton(std::string symbol, double size, Color color, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), size_(size), color_(color) {
        setFocusPolicy(Qt::NoFocus);
    }
    void takeFocusByTab() {
        orvaneFocusRing(this, [this] { return FocusRingShape{QRectF(rect()), 0, true}; });
    }
    QSize sizeHint() const override {
        const int s = static_cast<int>(size_) + 6;
        return {s, s};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box(0, 0, size_, size_);
        box.moveCenter(QRectF(rect()).center());
        paintSymbol(p, symbol_, box, isDown() ? color_.withOpacity(0.6) : color_);
    }

private:
    std::string symbol_;
    double size_;
    Color color_;
};

}  // namespace

OrvaneFloatingPanel::OrvaneFloatingPanel(const QString& title, std::optional<std::string> icon,
                                         std::function<void()> onExpand, std::function<void()> onClose,
                                         QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 12, 12, 8);
    row->setSpacing(8);
    if (icon) {
        auto* symbol = new HeaderSymbolButton(*icon, 12, Color::orvaneTextSecondary, header_);
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        symbol->setFixedSize(12, 12);
        row->addWidget(symbol);
    }
    row->addWidget(new OrvaneSectionHeader(title, header_));
    row->addStretch(1);
    if (onExpand) {
        auto* b = new HeaderSymbolButton("arrow.up.left.and.arrow.down.right", 11, Color::orvaneTextTertiary,
                                         header_);
        connect(b, &QAbstractButton::clicked, this, [onExpand] { onExpand(); });
        b->takeFocusByTab();
        orvaneTooltip(b, QStringLiteral("Expand"), std::nullopt, Qt::BottomEdge);
        expandButton_ = b;
        row->addWidget(b);
    }
    if (onClose) {
        auto* b = new HeaderSymbolButton("xmark", 11, Color::orvaneTextTertiary, header_);
        connect(b, &QAbstractButton::clicked, this, [onClose] { onClose(); });
        b->takeFocusByTab();
        orvaneTooltip(b, QStringLiteral("Close"), std::nullopt, Qt::BottomEdge);
        closeButton_ = b;
        row->addWidget(b);
    }
    column->addWidget(header_);

    if (content_) {
        auto* holder = new QWidget(this);
        auto* l = new QVBoxLayout(holder);
        l->setContentsMargins(12, 0, 12, 12);
        l->addWidget(content_);
        column->addWidget(holder);
    }
    column->addStretch(1);
}

void OrvaneFloatingPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    fillPath(p, continuousRoundedRect(r, 14), Color::orvaneCardFill);
    strokeInside(p, r, 14, Color::white.withOpacity(0.06));
}

OrvaneGlassSection::OrvaneGlassSection(const QString& title, std::optional<std::string> icon,
                                       QWidget* content, QWidget* parent)
    : OrvaneFloatingPanel(title, std::move(icon), nullptr, nullptr, content, parent) {}

OrvaneFloatingPanelColumn::OrvaneFloatingPanelColumn(double width, Edge edge, QWidget* parent)
    : QWidget(parent), width_(width), edge_(edge) {
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(8);
    // 8 points at the top and bottom and on the column's own side only.
    layout_->setContentsMargins(edge == Edge::leading ? 8 : 0, 8, edge == Edge::trailing ? 8 : 0, 8);
    setFixedWidth(static_cast<int>(width) + 8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void OrvaneFloatingPanelColumn::addPanel(QWidget* panel) {
    panel->setFixedWidth(static_cast<int>(width_));
    layout_->addWidget(panel);
    panels_.push_back(panel);
    resizes_.push_back(nullptr);
    shown_.push_back(!panel->isHidden());
}

bool OrvaneFloatingPanelColumn::isPanelShown(QWidget* panel) const {
    const auto at = std::find(panels_.begin(), panels_.end(), panel);
    return at != panels_.end() && shown_[static_cast<std::size_t>(at - panels_.begin())];
}

void OrvaneFloatingPanelColumn::setPanelShown(QWidget* panel, bool shown, bool animated) {
    const auto at = std::find(panels_.begin(), panels_.end(), panel);
    if (at == panels_.end()) return;
    const std::size_t i = static_cast<std::size_t>(at - panels_.begin());
    QVariantAnimation*& resize = resizes_[i];
    const bool wasShown = shown_[i];
    shown_[i] = shown;
    const bool running = resize && resize->state() == QAbstractAnimation::Running;
    if (!animated || !isVisible() || !presented_) {
        if (resize) resize->stop();
        panel->setMaximumHeight(QWIDGETSIZE_MAX);
        panel->setVisible(shown);
        return;
    }
    if (shown == wasShown && !running) {
        panel->setVisible(shown);
        return;
    }
    // The panel's height is bounded from above while it changes: the layout gives the others
    // what it does not take. Growing ends at its share of the column at rest.
    const int from = panel->isVisible() ? panel->height() : 0;
    int to = 0;
    if (shown) {
        int count = 0;
        for (std::size_t j = 0; j < panels_.size(); ++j) count += shown_[j];
        const QMargins margins = layout_->contentsMargins();
        const int room = height() - margins.top() - margins.bottom() - layout_->spacing() * (count - 1);
        to = std::max(0, room / std::max(count, 1));
    }
    if (!resize) {
        resize = new QVariantAnimation(panel);
        resize->setDuration(200);
        resize->setEasingCurve(QEasingCurve::InOutCubic);
        connect(resize, &QVariantAnimation::valueChanged, panel,
                [panel](const QVariant& v) { panel->setMaximumHeight(v.toInt()); });
        connect(resize, &QVariantAnimation::finished, panel, [this, panel, i] {
            panel->setMaximumHeight(QWIDGETSIZE_MAX);
            panel->setVisible(shown_[i]);
        });
    }
    resize->stop();
    panel->setMaximumHeight(from);
    panel->show();
    resize->setStartValue(from);
    resize->setEndValue(to);
    resize->start();
}

void OrvaneFloatingPanelColumn::setPresented(bool presented, bool animated) {
    if (presented == presented_) return;
    presented_ = presented;
    QWidget* host = parentWidget();
    if (!animated || !host || (!isVisibleTo(host) && !presented)) {
        setVisible(presented);
        return;
    }
    if (!slide_) {
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(200);
        slide_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            // 0: at rest in the layout; 1: fully outside its edge.
            const double t = v.toDouble();
            const int shift = static_cast<int>(width() * t);
            QWidget::move(edge_ == Edge::leading ? -shift : (parentWidget()->width() - width() + shift), y());
        });
        connect(slide_, &QVariantAnimation::finished, this, [this] {
            if (!presented_) hide();
            if (parentWidget() && parentWidget()->layout()) parentWidget()->layout()->invalidate();
        });
    }
    slide_->stop();
    if (presented) show();
    slide_->setStartValue(presented ? 1.0 : 0.0);
    slide_->setEndValue(presented ? 0.0 : 1.0);
    slide_->start();
}

OrvanePanelToggleButton::OrvanePanelToggleButton(const std::string& icon, bool isActive, const QString& help,
                                                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), isActive_(isActive), helpText_(help) {
    orvaneFocusRing(this, [this] { return FocusRingShape{QRectF(rect()), 6}; });
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    orvaneTooltip(this, help, std::nullopt, Qt::BottomEdge);
}

void OrvanePanelToggleButton::setActive(bool active) {
    isActive_ = active;
    update();
}

void OrvanePanelToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, 13, 13);
    box.moveCenter(QRectF(rect()).center());
    const Color c = isActive_ ? Color::orvaneAccent : Color::orvaneTextSecondary;
    paintSymbol(p, icon_, box, isDown() ? c.withOpacity(0.6) : c);
}

}  // namespace vistrel::designkit
