#include "designkit/OrvaneTypography.h"

#include <atomic>
#include <cmath>

#include <QPalette>
#include <QWidget>

namespace vistrel::designkit {
namespace {

std::atomic<double> gTextScale{1.0};

// Fonts are sized in pixels: the design's points are logical pixels, independent of the
// screen's reported DPI. Fractional sizes round to the nearest pixel.
void setSize(QFont& font, double size) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
}

QFont familyFont(const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace

std::string_view fontName(OrvaneFontWeight weight) {
    switch (weight) {
        case OrvaneFontWeight::regular:
            return "AvenirNext-Regular";
        case OrvaneFontWeight::medium:
            return "AvenirNext-Medium";
        case OrvaneFontWeight::demiBold:
            return "AvenirNext-DemiBold";
        case OrvaneFontWeight::bold:
            return "AvenirNext-Bold";
        case OrvaneFontWeight::heavy:
            return "AvenirNext-Heavy";
    }
    return "AvenirNext-Regular";
}

QFont::Weight qtWeight(OrvaneFontWeight weight) {
    switch (weight) {
        case OrvaneFontWeight::regular:
            return QFont::Normal;
        case OrvaneFontWeight::medium:
            return QFont::Medium;
        case OrvaneFontWeight::demiBold:
            return QFont::DemiBold;
        case OrvaneFontWeight::bold:
            return QFont::Bold;
        case OrvaneFontWeight::heavy:
            return QFont::ExtraBold;
    }
    return QFont::Normal;
}

QFont orvaneFont(double size, OrvaneFontWeight weight) {
    QFont font = familyFont({QStringLiteral("Lato"), QStringLiteral("DejaVu Sans")});
    font.setWeight(qtWeight(weight));
    setSize(font, size);
    return font;
}

QFont orvaneFont(double size, OrvaneFontWeight weight, OrvaneTextStyle /*relativeTo*/) {
    // Every text style scales by the same user factor here; the style names what the size
    // would follow when the platform offers per-style scaling.
    return orvaneFont(size * orvaneTextScale(), weight);
}

void setOrvaneTextScale(double factor) { gTextScale = factor > 0 ? factor : 1.0; }
double orvaneTextScale() { return gTextScale; }

QFont systemFont(double size, QFont::Weight weight, FontDesign design) {
    QFont font = design == FontDesign::monospaced
                     ? familyFont({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")})
                     : familyFont({QStringLiteral("Lato"), QStringLiteral("DejaVu Sans")});
    if (design == FontDesign::monospaced) font.setStyleHint(QFont::Monospace);
    font.setWeight(weight);
    setSize(font, size);
    return font;
}

void setForeground(QWidget* widget, const Color& color) {
    QPalette palette = widget->palette();
    const QColor c = color.toQColor();
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    widget->setPalette(palette);
}

void OrvaneTextLook::applyTo(QWidget* widget) const {
    widget->setFont(font);
    if (foreground) setForeground(widget, *foreground);
}

using W = OrvaneFontWeight;
using S = OrvaneTextStyle;
OrvaneTextLook orvaneLargeTitle() { return {orvaneFont(22, W::demiBold, S::title), std::nullopt}; }
OrvaneTextLook orvaneTitle() { return {orvaneFont(20, W::demiBold, S::title2), std::nullopt}; }
OrvaneTextLook orvaneHeadline() { return {orvaneFont(18, W::demiBold, S::headline), std::nullopt}; }
OrvaneTextLook orvaneBody() { return {orvaneFont(17, W::regular, S::body), std::nullopt}; }
OrvaneTextLook orvaneBodySmall() { return {orvaneFont(16, W::regular, S::callout), std::nullopt}; }
OrvaneTextLook orvaneControl() { return {orvaneFont(14, W::medium, S::subheadline), std::nullopt}; }
OrvaneTextLook orvaneLabel() { return {orvaneFont(14, W::medium, S::footnote), std::nullopt}; }
OrvaneTextLook orvaneCaption() {
    return {orvaneFont(13, W::regular, S::caption), Color::orvaneTextSecondary};
}
OrvaneTextLook orvaneMicro() { return {orvaneFont(12, W::regular, S::caption2), Color::orvaneTextTertiary}; }

}  // namespace vistrel::designkit
