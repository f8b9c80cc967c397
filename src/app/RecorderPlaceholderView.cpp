#include "app/RecorderPlaceholderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/export/SymbolImage.h"

namespace vistrel {

using designkit::Color;

RecorderPlaceholderView::RecorderPlaceholderView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 20, 10);
    row->setSpacing(12);
    row->addWidget(new views::SymbolImage("record.circle", Color::orvaneRecording, 22, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(QStringLiteral("Orvane Vistrel"), this);
    name->setFont(designkit::orvaneFont(14, designkit::OrvaneFontWeight::demiBold));
    designkit::setForeground(name, Color::primary);
    auto* note =
        new QLabel(QStringLiteral("Recording controls are not available in this version yet."), this);
    note->setFont(designkit::orvaneFont(11, designkit::OrvaneFontWeight::regular));
    designkit::setForeground(note, Color::orvaneTextSecondary);
    texts->addWidget(name);
    texts->addWidget(note);
    row->addLayout(texts);
}

void RecorderPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bar.height() / 2;
    designkit::fillPath(painter, designkit::continuousRoundedRect(bar, radius),
                        Color::orvaneBase.withOpacity(0.96));
    designkit::strokeInside(painter, bar, radius, Color::white.withOpacity(0.1));
}

}  // namespace vistrel
