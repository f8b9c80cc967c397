#include "views/editor/InspectorParts.h"

#include <QPainter>

#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/VistrelButtonStyle.h"

namespace vistrel::views::inspector {
namespace {

using designkit::Color;

QLabel* label(const QString& text, const QFont& font, const Color& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    designkit::setForeground(l, color);
    return l;
}

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Color::orvaneDivider.toQColor());
    }
};

class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        designkit::fillPath(p, designkit::continuousRoundedRect(QRectF(rect()), 12),
                            Color::primary.withOpacity(0.03));
    }
};

class TintedIconStyle : public designkit::ButtonStyle {
public:
    TintedIconStyle(double size, Color color) : base_(size), color_(color) {}
    designkit::ButtonLook look(bool pressed) const override {
        designkit::ButtonLook l = base_.look(pressed);
        l.foreground = pressed ? color_.mixed(Color::white, 0.3) : color_;
        return l;
    }

private:
    IconButtonStyle base_;
    Color color_;
};

}  // namespace

std::shared_ptr<const designkit::ButtonStyle> tintedIconStyle(double size, const Color& color) {
    return std::make_shared<TintedIconStyle>(size, color);
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    QFont font = designkit::orvaneFont(10, designkit::OrvaneFontWeight::demiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return label(text, font, Color::orvaneTextTertiary, parent);
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
    return label(text, designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular), Color::secondary,
                 parent);
}

QLabel* numericValue(const QString& text, QWidget* parent) {
    return label(text, designkit::systemFont(13, QFont::Medium, designkit::FontDesign::monospaced),
                 Color::primary, parent);
}

QLabel* countLine(const QString& text, QWidget* parent) {
    return label(text, designkit::orvaneFont(14, designkit::OrvaneFontWeight::regular), Color::primary,
                 parent);
}

QWidget* divider(QWidget* parent) { return new Divider(parent); }

QWidget* card(QWidget* parent) { return new Card(parent); }

}  // namespace vistrel::views::inspector
