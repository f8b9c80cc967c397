#include "designkit/OrvaneTrafficLights.h"

#include <string>

#include <QHBoxLayout>
#include <QPainter>

#include "designkit/OrvanePainting.h"

namespace vistrel::designkit {

namespace {

class LightButton : public QAbstractButton {
public:
    LightButton(OrvaneTrafficLights* group, Color color, std::string symbol)
        : QAbstractButton(group), group_(group), color_(color), symbol_(std::move(symbol)) {
        setFixedSize(12, 12);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = group_->isHovering();
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        fillPath(p, circle, lit ? color_ : OrvaneTrafficLights::idle);
        if (isDown()) fillPath(p, circle, Color::black.withOpacity(0.15));
        if (lit) {
            QRectF box(0, 0, 6.5, 6.5);
            box.moveCenter(QRectF(rect()).center());
            paintSymbol(p, symbol_, box, Color::black.withOpacity(0.55));
        }
    }

private:
    OrvaneTrafficLights* group_;
    Color color_;
    std::string symbol_;
};

}  // namespace

OrvaneTrafficLights::OrvaneTrafficLights(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // As large as the three circles, no more: the rest of the window's top takes its own clicks
    // and hover.
    row->setSizeConstraint(QLayout::SetFixedSize);
    struct Spec {
        Color color;
        const char* symbol;
        const char* label;
    };
    const Spec specs[3] = {{red, "xmark", "Close Window"},
                           {yellow, "minus", "Minimize Window"},
                           {green, "arrow.up.left.and.arrow.down.right", "Zoom Window"}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new LightButton(this, specs[i].color, specs[i].symbol);
        b->setAccessibleName(QString::fromLatin1(specs[i].label));
        row->addWidget(b);
        buttons_[i] = b;
    }
    connect(buttons_[0], &QAbstractButton::clicked, this, [this] {
        if (QWidget* w = hostWindow()) w->close();
    });
    connect(buttons_[1], &QAbstractButton::clicked, this, [this] {
        if (QWidget* w = hostWindow()) w->showMinimized();
    });
    connect(buttons_[2], &QAbstractButton::clicked, this, [this] {
        if (QWidget* w = hostWindow()) w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
}

QWidget* OrvaneTrafficLights::hostWindow() const {
    QWidget* w = window();
    return w == this ? nullptr : w;
}

void OrvaneTrafficLights::setHovering(bool hovering) {
    if (hovering == isHovering_) return;
    isHovering_ = hovering;
    for (auto* b : buttons_) b->update();
}

void OrvaneTrafficLights::enterEvent(QEnterEvent*) { setHovering(true); }
void OrvaneTrafficLights::leaveEvent(QEvent*) { setHovering(false); }

}  // namespace vistrel::designkit
