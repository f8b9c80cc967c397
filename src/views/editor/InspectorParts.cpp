#include "views/editor/InspectorParts.h"

#include <QPainter>

#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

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
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Color::orvaneDivider.toQColor()); }
};

class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        designkit::fillPath(p, designkit::continuousRoundedRect(QRectF(rect()), 12), Color::primary.withOpacity(0.03));
    }
};

}  // namespace

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    QFont font = designkit::orvaneFont(10, designkit::OrvaneFontWeight::demiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return label(text, font, Color::orvaneTextTertiary, parent);
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
    return label(text, designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular), Color::secondary, parent);
}

QLabel* numericValue(const QString& text, QWidget* parent) {
    return label(text, designkit::systemFont(13, QFont::Medium, designkit::FontDesign::monospaced), Color::primary,
                 parent);
}

QLabel* countLine(const QString& text, QWidget* parent) {
    return label(text, designkit::orvaneFont(14, designkit::OrvaneFontWeight::regular), Color::primary, parent);
}

QWidget* divider(QWidget* parent) { return new Divider(parent); }

QWidget* card(QWidget* parent) { return new Card(parent); }

}  // namespace vistrel::views::inspector
