#include "views/export/ExportSettingsWidgets.h"

#include <algorithm>
#include <cmath>

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

using designkit::Color;
using designkit::OrvaneFontWeight;

namespace {
const Color kOrange{1.0, 0.624, 0.039, 1};
constexpr double kBoxRadius = 3;
constexpr double kWellRadius = 5;
}  // namespace

designkit::OrvaneStyledButton* styledButton(const char* title, VistrelButtonStyle::Variant variant,
                                            QWidget* parent, const char* symbol) {
    auto* button = new designkit::OrvaneStyledButton(
        QString::fromUtf8(title), VistrelButtonStyle::make(variant, VistrelButtonStyle::Size::small), parent);
    if (symbol) button->setSymbol(symbol);
    button->setAccessibleName(QString::fromUtf8(title));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* noteLabel(const QString& text, QWidget* parent, const Color& color) {
    auto* label = new QLabel(text, parent);
    label->setFont(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    designkit::setForeground(label, color);
    return label;
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(designkit::orvaneFont(13, OrvaneFontWeight::regular));
    designkit::setForeground(label, Color::secondary);
    return label;
}

QLabel* readoutLabel(int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = designkit::orvaneFont(10, OrvaneFontWeight::regular);
    label->setFont(font);
    designkit::setForeground(label, Color::secondary);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    setToolTip(text);
    relayout();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    mode_ = mode;
    relayout();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::relayout() { setText(fontMetrics().elidedText(full_, mode_, std::max(20, width()))); }

SentenceLabel::SentenceLabel(int preferredWidth, int minimumWidth, QWidget* parent)
    : QWidget(parent), preferredWidth_(preferredWidth), minimumWidth_(minimumWidth) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SentenceLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

double SentenceLabel::layOut(QTextLayout& layout, int width) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text_);
    layout.setFont(font());
    layout.setTextOption(option);
    const QFontMetricsF metrics(font());
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    return std::max(y, metrics.height());
}

int SentenceLabel::lineCount(int width) const {
    QTextLayout layout;
    layOut(layout, width);
    return layout.lineCount();
}

int SentenceLabel::heightForWidth(int width) const {
    QTextLayout layout;
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

QSize SentenceLabel::sizeHint() const {
    const int natural = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 1;
    const int width = std::max(minimumWidth_, std::min(natural, preferredWidth_));
    return {width, heightForWidth(width)};
}

QSize SentenceLabel::minimumSizeHint() const {
    // All its lines at the width it has: a layout short of room squeezes something else.
    return {minimumWidth_, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void SentenceLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (lineCount(event->size().width()) != lineCount(event->oldSize().width())) updateGeometry();
}

void SentenceLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout;
    const double height = layOut(layout, width());
    // Centred in the height it got when that is more than its lines need.
    layout.draw(&painter, QPointF(0, std::max(0.0, (this->height() - height) / 2)));
}

void SentenceLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

WarningLine::WarningLine(const QString& text, bool oneLine, QWidget* parent)
    : QWidget(parent), oneLine_(oneLine) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    QPixmap symbol(24, 24);
    symbol.fill(Qt::transparent);
    {
        QPainter p(&symbol);
        p.setRenderHint(QPainter::Antialiasing);
        designkit::paintSymbol(p, oneLine ? "exclamationmark.triangle.fill" : "exclamationmark.triangle",
                               QRectF(1, 1, 22, 22), kOrange);
    }
    symbol.setDevicePixelRatio(2);
    icon->setPixmap(symbol);
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    label_ = new QLabel(this);
    label_->setFont(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    designkit::setForeground(label_, kOrange);
    label_->setWordWrap(!oneLine);
    if (oneLine) label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label_, 1);
    setText(text);
}

void WarningLine::setText(const QString& text) {
    setAccessibleName(text);
    setToolTip(oneLine_ ? text : QString());
    label_->setText(oneLine_ ? label_->fontMetrics().elidedText(text, Qt::ElideRight, 300) : text);
    label_->setAccessibleName(text);
    if (oneLine_) label_->setMinimumWidth(std::min(300, label_->fontMetrics().horizontalAdvance(text) + 2));
}

QString WarningLine::text() const { return accessibleName(); }

InfoBadge::InfoBadge(const char* icon, const QString& label, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(label) {
    setAccessibleName(label);
    setFixedSize(sizeHint());
}

QSize InfoBadge::sizeHint() const {
    const QFontMetrics metrics(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    return {8 + 10 + 4 + metrics.horizontalAdvance(label_) + 8, metrics.height() + 8};
}

void InfoBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    designkit::fillPath(p, designkit::continuousRoundedRect(QRectF(rect()), 6),
                        Color::primary.withOpacity(0.05));
    const double mid = height() / 2.0;
    designkit::paintSymbol(p, icon_, QRectF(8, mid - 5, 10, 10), Color::secondary);
    p.setFont(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    p.setPen(Color::secondary.toQColor());
    p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

QuickOptionBox::QuickOptionBox(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    designkit::orvaneFocusRing(this, [this] { return designkit::FocusRingShape{boxRect(), kBoxRadius}; });
}

QRectF QuickOptionBox::boxRect() const { return QRectF(0.5, (height() - 14) / 2.0 + 0.5, 13, 13); }

QSize QuickOptionBox::sizeHint() const {
    const QFontMetrics metrics(designkit::orvaneFont(13, OrvaneFontWeight::regular));
    return {14 + 6 + metrics.horizontalAdvance(text()) + 2, std::max(18, metrics.height() + 2)};
}

void QuickOptionBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF box = boxRect();
    const auto shape = designkit::continuousRoundedRect(box, kBoxRadius);
    if (isChecked()) {
        designkit::fillPath(p, shape, Color::orvaneAccent);
        designkit::paintSymbol(p, "checkmark", box.adjusted(2.5, 2.5, -2.5, -2.5), Color::white);
    } else {
        designkit::fillPath(p, shape, Color::white.withOpacity(0.08));
        designkit::strokeInside(p, box, kBoxRadius, Color::white.withOpacity(0.35), 1);
    }
    p.setFont(designkit::orvaneFont(13, OrvaneFontWeight::regular));
    p.setPen(Color::primary.toQColor());
    p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

OrvaneSegmentedControl* segmentedPicker(std::vector<OrvaneSegmentedControl::Option> options,
                                        const QVariant& selection, int width, QWidget* parent) {
    auto* picker = new OrvaneSegmentedControl(selection, std::move(options), parent);
    picker->setFixedWidth(width);
    return picker;
}

StepSlider::StepSlider(const QString& name, double value, double lower, double upper, double step, int width,
                       QWidget* parent)
    : OrvaneSlider(value, lower, upper, QString(), false, QString(), parent), step_(step) {
    setAccessibleName(name);
    setFixedWidth(width);
    setKeyStep(step);
    connect(this, &OrvaneSlider::valueChanged, this, [this](double v) {
        const double snapped = std::clamp(lowerBound() + std::round((v - lowerBound()) / step_) * step_,
                                          lowerBound(), upperBound());
        // Keep the grid exact in decimal (0.1 steps read 1.2, 1.3, … and not 1.2999999).
        const double tidy = std::round(snapped * 1e6) / 1e6;
        emit stepped(tidy);
    });
}

ColorWell::ColorWell(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{QRectF(rect()), kWellRadius};
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(color_, window(), accessibleName());
        if (chosen.isValid()) emit picked(chosen);
    });
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    designkit::fillPath(p, designkit::continuousRoundedRect(frame, kWellRadius),
                        Color::white.withOpacity(0.1));
    const QRectF swatch = frame.adjusted(4, 4, -4, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawPath(designkit::continuousRoundedRect(swatch, 3));
    designkit::strokeInside(p, frame, kWellRadius, Color::white.withOpacity(0.25), 1);
}

QHBoxLayout* settingRow(const QString& label, QWidget* parent, std::vector<QWidget*> content) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(rowLabel(label, parent));
    for (QWidget* w : content) layout->addWidget(w);
    return layout;
}

// --- Chip flow ---

ChipFlowLayout::ChipFlowLayout(int spacing, QWidget* parent) : QLayout(parent) { setSpacing(spacing); }

ChipFlowLayout::~ChipFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ChipFlowLayout::addChip(QWidget* chip) {
    addChildWidget(chip);
    const auto at = trailing_ ? items_.size() - 1 : items_.size();
    items_.insert(at, new QWidgetItem(chip));
    invalidate();
}

void ChipFlowLayout::setTrailing(QWidget* trailing) {
    addChildWidget(trailing);
    trailing_ = new QWidgetItem(trailing);
    items_.append(trailing_);
    invalidate();
}

void ChipFlowLayout::addItem(QLayoutItem* item) {
    const auto at = trailing_ ? items_.size() - 1 : items_.size();
    items_.insert(at, item);
}

QLayoutItem* ChipFlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* ChipFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    if (item == trailing_) trailing_ = nullptr;
    invalidate();
    return item;
}

int ChipFlowLayout::count() const { return static_cast<int>(items_.size()); }

int ChipFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize ChipFlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width() + (shown++ ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return QSize(width, height).grownBy(m);
}

QSize ChipFlowLayout::minimumSize() const {
    QSize least;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) least = least.expandedTo(item->sizeHint());
    return least.grownBy(contentsMargins());
}

void ChipFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ChipFlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    int x = area.left(), y = area.top(), lineHeight = 0;
    // The chips, each line as high as its tallest; items are centred in their line.
    std::vector<std::pair<QLayoutItem*, QPoint>> placed;
    std::vector<int> lineOf;
    std::vector<int> lineHeights;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty() || item == trailing_) continue;
        const QSize size = item->sizeHint();
        if (x > area.left() && x + size.width() > area.right() + 1) {
            y += lineHeight + gap;
            x = area.left();
            lineHeights.push_back(lineHeight);
            lineHeight = 0;
        }
        placed.emplace_back(item, QPoint(x, y));
        lineOf.push_back(static_cast<int>(lineHeights.size()));
        x += size.width() + gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    if (trailing_ && !trailing_->isEmpty()) {
        const QSize size = trailing_->sizeHint();
        const bool fits = x == area.left() || x + size.width() <= area.right() + 1;
        if (!fits) {
            y += lineHeight + gap;
            lineHeights.push_back(lineHeight);
            lineHeight = 0;
        }
        placed.emplace_back(trailing_, QPoint(std::max(area.left(), area.right() + 1 - size.width()), y));
        lineOf.push_back(static_cast<int>(lineHeights.size()));
        lineHeight = std::max(lineHeight, size.height());
    }
    lineHeights.push_back(lineHeight);
    if (apply) {
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto& [item, at] = placed[i];
            const QSize size = item->sizeHint();
            const int line = lineHeights[static_cast<std::size_t>(lineOf[i])];
            item->setGeometry(QRect(QPoint(at.x(), at.y() + (line - size.height()) / 2), size));
        }
    }
    const QMargins m = contentsMargins();
    return y + lineHeight - area.top() + m.top() + m.bottom();
}

}  // namespace vistrel::views
