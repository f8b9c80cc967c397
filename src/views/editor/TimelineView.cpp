#include "views/editor/TimelineView.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include "designkit/Color.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/editor/EditorState.h"
#include "views/editor/ProjectDocument.h"

namespace vistrel::views {
namespace {

using designkit::Color;
namespace tl = timeline;

QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}
QColor rgb(const tl::Rgb& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

const QColor laneBlue = QColor::fromRgbF(0.0f, 0.478f, 1.0f);
const QColor laneGreen = QColor::fromRgbF(0.204f, 0.78f, 0.349f);
const QColor laneOrange = QColor::fromRgbF(1.0f, 0.584f, 0.0f);
const QColor lanePurple = QColor::fromRgbF(0.686f, 0.322f, 0.871f);

// Decorative waveform heights: fixed per bar, so the lane does not flicker on every repaint.
double barHeightFactor(int lane, int bar) {
    unsigned x = static_cast<unsigned>(lane * 7919 + bar * 104729 + 12345);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return 0.3 + 0.7 * static_cast<double>(x % 1000) / 999.0;
}

QColor lifted(const QColor& color) {
    return rgb(tl::laneLabelColor({color.redF(), color.greenF(), color.blueF()}));
}

// The header column's label: from beside the icon to 8 points before the lanes.
constexpr double kHeaderLabelLeft = 22;
constexpr double kHeaderLabelWidth = tl::headerColumnWidth - 30;

QFont headerFont() { return designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular); }

// A band behind a lane, spanning the content's width, with its icon and label in the header
// column, centred on the lane.
void drawHeader(QPainter& p, const tl::Band& band, double width, double greyLevel, const char* icon,
                const QString& label) {
    p.fillRect(QRectF(0, band.top, width, band.height), grey(greyLevel));
    const Color secondary = Color::secondary;
    const double middle = band.top + band.height / 2;
    designkit::paintSymbol(p, icon, QRectF(8, middle - 5, 10, 10), secondary);
    p.setFont(headerFont());
    p.setPen(secondary.toQColor());
    const QStringList lines = TimelineView::headerLabelLines(label, band);
    const double lineHeight = QFontMetricsF(p.font()).height();
    double top = middle - lineHeight * lines.size() / 2;
    for (const QString& line : lines) {
        p.drawText(QRectF(kHeaderLabelLeft, top, kHeaderLabelWidth, lineHeight),
                   Qt::AlignVCenter | Qt::AlignLeft, line);
        top += lineHeight;
    }
}

void drawVideoClip(QPainter& p, const tl::Band& lane, double width, const QColor& color,
                   const QString& label) {
    const QRectF clip(tl::clipInset, lane.top + 4, width, lane.height - 8);
    if (width > 0) {
        const QPainterPath shape = designkit::continuousRoundedRect(clip, 4);
        QLinearGradient fill(clip.topLeft(), clip.bottomLeft());
        fill.setColorAt(0, withAlpha(color, 0.4));
        fill.setColorAt(1, withAlpha(color, 0.2));
        p.fillPath(shape, fill);
        p.setPen(QPen(withAlpha(color, 0.5), 1));
        p.drawPath(shape);
    }
    if (width <= 16) return;
    p.setPen(lifted(color));
    p.setFont(designkit::systemFont(10, QFont::Medium));
    p.drawText(QRectF(clip.left() + 8, clip.top(), width - 16, clip.height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(label, Qt::ElideRight, int(width - 16)));
}

void drawAudioClip(QPainter& p, int laneIndex, const tl::Band& lane, double clipWidth, const QColor& color,
                   const QString& label) {
    const double width = std::max(clipWidth, 20.0);
    const QRectF clip(tl::clipInset, lane.top + 4, width, lane.height - 8);
    const QPainterPath shape = designkit::continuousRoundedRect(clip, 4);
    p.fillPath(shape, withAlpha(color, 0.15));
    const int bars = tl::waveformBarCount(clipWidth);
    if (bars > 0) {
        // Bars 2 points wide, 2 apart, centred in the clip (4 points of padding at each side).
        const double run = bars * 2 + (bars - 1) * 2;
        double x = clip.left() + std::max(4.0, (clip.width() - run) / 2);
        p.save();
        p.setClipPath(shape);
        for (int i = 0; i < bars; ++i, x += 4) {
            const double h = (tl::audioTrackHeight - 12) * barHeightFactor(laneIndex, i);
            p.fillPath(designkit::continuousRoundedRect(QRectF(x, clip.center().y() - h / 2, 2, h), 1),
                       withAlpha(color, 0.5));
        }
        p.restore();
    }
    p.setPen(QPen(withAlpha(color, 0.3), 1));
    p.drawPath(shape);
    // The name sits on a dark plate over the waveform, in the lifted lane colour.
    p.setFont(designkit::systemFont(9, QFont::Medium));
    const QFontMetricsF metrics(p.font());
    const double room = width - 10;
    if (room <= 8) return;
    const QString shown = metrics.elidedText(label, Qt::ElideRight, room - 8);
    const QRectF plate(clip.left() + 4, clip.top() + 2, std::min(room, metrics.horizontalAdvance(shown) + 8),
                       metrics.height() + 2);
    p.fillPath(designkit::continuousRoundedRect(plate, 3), QColor(0, 0, 0, 150));
    p.setPen(lifted(color));
    p.drawText(plate.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace

QStringList TimelineView::headerLabelLines(const QString& label, const timeline::Band& band) {
    const QFont font = headerFont();
    const QFontMetricsF metrics(font);
    const int most = std::max(1, static_cast<int>(band.height / metrics.height()));
    QTextLayout layout(label, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kHeaderLabelWidth);
        if (lines.size() + 1 == most) {
            // The last line the band holds takes the rest, cut where it does not fit.
            lines << metrics.elidedText(label.mid(line.textStart()).trimmed(), Qt::ElideRight,
                                        kHeaderLabelWidth);
            break;
        }
        lines << label.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

TimelineView::TimelineView(ProjectDocument* document, EditorState* state, QWidget* parent)
    : QWidget(parent), document_(document), state_(state), scrollBar_(new QScrollBar(Qt::Horizontal, this)) {
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Timeline"));
    setMinimumHeight(120);
    scrollBar_->setAccessibleName(QStringLiteral("Timeline Scroll"));
    scrollBar_->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }"
        "QScrollBar::handle:horizontal { background: rgba(255,255,255,64); border-radius: 4px; min-width: "
        "24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    connect(scrollBar_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(document_, &ProjectDocument::projectChanged, this, [this] {
        updateScrollRange();
        update();
    });
    connect(state_, &EditorState::currentTimeChanged, this, qOverload<>(&QWidget::update));
    connect(state_, &EditorState::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(state_, &EditorState::zoomLevelChanged, this, [this] {
        updateScrollRange();
        update();
    });
    updateScrollRange();
}

tl::Scale TimelineView::scale() const {
    const double duration = editor::timelineDuration(document_->project());
    return {duration, tl::contentWidth(width(), duration, state_->zoomLevel())};
}

double TimelineView::scrollOffset() const { return scrollBar_->value(); }

double TimelineView::contentX(double widgetX) const { return widgetX + scrollOffset(); }

QPointF TimelineView::toWidget(double x, double laneAreaY) const {
    return {x - scrollOffset(), laneAreaY + tl::rulerHeight};
}

void TimelineView::updateScrollRange() {
    const double overflow = std::ceil(scale().contentWidth - width());
    scrollBar_->setRange(0, std::max(0, static_cast<int>(overflow)));
    scrollBar_->setPageStep(std::max(1, width()));
    scrollBar_->setSingleStep(20);
    scrollBar_->setVisible(overflow > 0);
    const int h = scrollBar_->sizeHint().height();
    scrollBar_->setGeometry(0, height() - h, width(), h);
}

void TimelineView::resizeEvent(QResizeEvent*) { updateScrollRange(); }

const ZoomRegion* TimelineView::region(const Uuid& id) const {
    for (const ZoomRegion& r : document_->project().zoomRegions)
        if (r.id == id) return &r;
    return nullptr;
}

std::optional<QPointF> TimelineView::barCenter(const Uuid& id) const {
    const ZoomRegion* r = region(id);
    if (!r) return std::nullopt;
    const tl::BarGeometry bar = tl::barGeometry(scale(), *r);
    return toWidget(tl::headerColumnWidth + bar.start + bar.width / 2,
                    tl::zoomLane().top + tl::zoomTrackHeight / 2);
}

std::optional<QPointF> TimelineView::startHandleCenter(const Uuid& id) const {
    const ZoomRegion* r = region(id);
    if (!r) return std::nullopt;
    const tl::BarGeometry bar = tl::barGeometry(scale(), *r);
    return toWidget(tl::headerColumnWidth + bar.startHandleLeft() + 2,
                    tl::zoomLane().top + tl::zoomTrackHeight / 2);
}

std::optional<QPointF> TimelineView::endHandleCenter(const Uuid& id) const {
    const ZoomRegion* r = region(id);
    if (!r) return std::nullopt;
    const tl::BarGeometry bar = tl::barGeometry(scale(), *r);
    return toWidget(tl::headerColumnWidth + bar.endHandleLeft() + 2,
                    tl::zoomLane().top + tl::zoomTrackHeight / 2);
}

void TimelineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneProject& project = document_->project();
    const tl::Scale s = scale();
    const double w = s.contentWidth;
    const double offset = scrollOffset();
    p.fillRect(rect(), grey(0.06));

    // Ruler: scrolls with the lanes.
    p.fillRect(QRectF(0, 0, width(), tl::rulerHeight), grey(0.08));
    p.save();
    p.translate(-offset, 0);
    p.setFont(designkit::orvaneFont(9, designkit::OrvaneFontWeight::regular));
    const QColor tick = withAlpha(Color::primary.toQColor(), 0.3);
    for (const tl::TimeMarker& marker : tl::timeMarkers(s)) {
        if (marker.x < offset - 40 || marker.x > offset + width() + 40) continue;
        const double tickHeight = marker.isMajor ? 10 : 5;
        const double labelHeight = marker.isMajor ? 11 : 0;
        const double stack = tickHeight + (marker.isMajor ? 2 + labelHeight : 0);
        const double top = tl::rulerHeight / 2 - stack / 2;
        // Ticks and labels stay within the content: the last one, at its very end, is drawn
        // against the edge instead of being cut by it.
        const double tickX = std::clamp(marker.x - 0.5, 0.0, std::max(0.0, w - 1));
        p.fillRect(QRectF(tickX, top, 1, tickHeight), tick);
        if (marker.isMajor) {
            const QString label = QString::fromStdString(tl::formatRulerTime(marker.time));
            const double labelWidth = p.fontMetrics().horizontalAdvance(label) + 2;
            const double left = tl::rulerLabelLeft(marker.x, labelWidth, w);
            p.setPen(Color::secondary.toQColor());
            p.drawText(QRectF(left, top + tickHeight + 2, labelWidth, labelHeight), Qt::AlignCenter, label);
        }
    }
    p.restore();

    // Lanes.
    p.save();
    p.setClipRect(QRectF(0, tl::rulerHeight, width(), height() - tl::rulerHeight));
    p.translate(-offset, tl::rulerHeight);
    const auto audio = editor::audioTrackInfo(project);
    drawHeader(p, tl::zoomHeaderBand(), w, 0.11, "viewfinder", QStringLiteral("Zoom"));
    drawHeader(p, tl::screenHeaderBand(), w, 0.09, "rectangle.inset.filled",
               QString::fromStdString(editor::screenClipName(project)));
    drawHeader(p, tl::webcamHeaderBand(), w, 0.08, "web.camera",
               QString::fromStdString(editor::webcamClipName(project)));
    for (int i = 0; i < int(audio.size()); ++i)
        drawHeader(p, tl::audioHeaderBand(i), w, tl::audioBandGrey(i),
                   audio[i].type == "system" ? "speaker.wave.2" : "mic",
                   QString::fromStdString(audio[i].name));

    // Zoom-region lane.
    const tl::Band zoomLane = tl::zoomLane();
    p.fillRect(QRectF(tl::headerColumnWidth, zoomLane.top, w - tl::headerColumnWidth, zoomLane.height),
               withAlpha(Color::primary.toQColor(), 0.02));
    for (const ZoomRegion& r : project.zoomRegions) {
        const tl::BarGeometry bar = tl::barGeometry(s, r);
        const QRectF body(tl::headerColumnWidth + bar.start, zoomLane.top + bar.top, bar.width, bar.height);
        const bool selected = state_->selectedZoomRegionId() == r.id;
        const bool hovered = hoveredZoomRegionId_ == r.id;
        const QColor color = rgb(tl::barColor(r.zoomLevel));
        const QPainterPath shape = designkit::continuousRoundedRect(body, 6);
        QLinearGradient fill(body.topLeft(), body.bottomLeft());
        fill.setColorAt(0, withAlpha(color, 0.7));
        fill.setColorAt(1, withAlpha(color, 0.4));
        p.fillPath(shape, fill);
        p.setPen(selected ? QPen(Qt::white, 2) : QPen(color, 1));
        p.drawPath(shape);
        p.save();
        p.setClipPath(shape);
        designkit::paintSymbol(p, "viewfinder", QRectF(body.left() + 8, body.center().y() - 5, 10, 10),
                               Color::white);
        p.setPen(Qt::white);
        p.setFont(designkit::systemFont(10, QFont::DemiBold, designkit::FontDesign::monospaced));
        p.drawText(QRectF(body.left() + 22, body.top(), std::max(0.0, body.width() - 30), body.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(tl::zoomLevelLabel(r.zoomLevel)));
        p.restore();
        const double handleOpacity = (hovered || selected) ? 0.8 : 0.3;
        const double handleTop = body.center().y() - (tl::zoomTrackHeight - 12) / 2;
        for (double left : {bar.startHandleLeft(), bar.endHandleLeft()})
            p.fillPath(designkit::continuousRoundedRect(
                           QRectF(tl::headerColumnWidth + left, handleTop, 4, tl::zoomTrackHeight - 12), 2),
                       withAlpha(Qt::white, handleOpacity));
    }

    // Screen, webcam and audio lanes.
    drawVideoClip(p, tl::screenLane(), tl::videoClipWidth(s), laneBlue,
                  QString::fromStdString(editor::screenClipName(project)));
    drawVideoClip(p, tl::webcamLane(), tl::videoClipWidth(s), laneGreen,
                  QString::fromStdString(editor::webcamClipName(project)));
    for (int i = 0; i < int(audio.size()); ++i)
        drawAudioClip(p, i, tl::audioLane(i), tl::audioClipWidth(s),
                      audio[i].type == "system" ? laneOrange : lanePurple,
                      QString::fromStdString(audio[i].name));

    // Playhead: a red line with its marker at the top.
    const double px = tl::playheadX(s, state_->currentTime());
    const double lineTop = tl::rulerHeight / 2;
    p.fillRect(QRectF(px - 1, lineTop, 2, height()), QColor(Qt::red));
    QPainterPath marker;
    marker.moveTo(px - 5, lineTop - 2);
    marker.lineTo(px + 5, lineTop - 2);
    marker.lineTo(px + 5, lineTop + 6);
    marker.lineTo(px, lineTop + 12);
    marker.lineTo(px - 5, lineTop + 6);
    marker.closeSubpath();
    p.fillPath(marker, QColor(Qt::red));
    p.restore();
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (at.y() < tl::rulerHeight) return;
    const double x = contentX(at.x());
    const double y = at.y() - tl::rulerHeight;
    const tl::Scale s = scale();
    if (std::abs(x - tl::playheadX(s, state_->currentTime())) <= 5) {
        press_ = Press{Press::Target::playhead, x, std::nullopt};
        return;
    }
    const tl::Band lane = tl::zoomLane();
    if (y >= lane.top && y <= lane.top + lane.height) {
        if (auto hit = tl::hitZoomLane(s, document_->project().zoomRegions, x - tl::headerColumnWidth,
                                       y - lane.top)) {
            const ZoomRegion* r = region(hit->id);
            const Press::Target target =
                hit->part == tl::ZoomLaneHit::Part::startHandle ? Press::Target::startHandle
                : hit->part == tl::ZoomLaneHit::Part::endHandle ? Press::Target::endHandle
                                                                : Press::Target::bar;
            press_ = Press{target, x, hit->id, {r->startTime, r->endTime}};
        }
    }
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (!press_) {
        updateHover(at);
        return;
    }
    const double x = contentX(at.x());
    if (!press_->dragging) {
        if (std::abs(x - press_->contentX) < tl::minimumDragDistance) return;
        press_->dragging = true;
    }
    applyDrag(x);
}

void TimelineView::applyDrag(double x) {
    const tl::Scale s = scale();
    const double dx = x - press_->contentX;
    if (press_->target == Press::Target::playhead) {
        isDraggingPlayhead_ = true;
        state_->setCurrentTime(tl::playheadTime(s, x));
        return;
    }
    const Uuid id = *press_->id;
    tl::Span span = press_->atPress;
    switch (press_->target) {
        case Press::Target::startHandle:
            dragState_ = DragState{DragState::Kind::resizingStart, id};
            span = tl::resizeStart(s, press_->atPress, dx);
            break;
        case Press::Target::endHandle:
            dragState_ = DragState{DragState::Kind::resizingEnd, id};
            span = tl::resizeEnd(s, press_->atPress, dx);
            break;
        default:
            if (dragState_ && dragState_->kind != DragState::Kind::movingRegion) return;
            span = tl::moveRegion(s, press_->atPress, dx);
            dragState_ = DragState{DragState::Kind::movingRegion, id, span.start};
            break;
    }
    OrvaneProject project = document_->project();
    auto found = std::find_if(project.zoomRegions.begin(), project.zoomRegions.end(),
                              [&](const ZoomRegion& r) { return r.id == id; });
    if (found == project.zoomRegions.end()) return;  // removed meanwhile: nothing to move
    if (found->startTime == span.start && found->endTime == span.end) return;
    found->startTime = span.start;
    found->endTime = span.end;
    document_->setProject(std::move(project));
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) return;
    const Press press = *press_;
    press_.reset();
    dragState_.reset();
    isDraggingPlayhead_ = false;
    if (!press.dragging && press.id) {
        // A click on a bar selects it, or clears the selection when it was the selected one.
        if (state_->selectedZoomRegionId() == press.id)
            state_->setSelectedZoomRegionId(std::nullopt);
        else
            state_->setSelectedZoomRegionId(press.id);
    }
    updateHover(event->position());
    update();
}

void TimelineView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    scrollBar_->setValue(scrollBar_->value() - step / 2);
    event->accept();
}

void TimelineView::leaveEvent(QEvent*) {
    if (press_) return;
    if (hoveredZoomRegionId_) {
        hoveredZoomRegionId_.reset();
        update();
    }
    if (overHandle_) {
        overHandle_ = false;
        unsetCursor();
    }
}

void TimelineView::updateHover(const QPointF& at) {
    std::optional<tl::ZoomLaneHit> hit;
    const tl::Band lane = tl::zoomLane();
    const double y = at.y() - tl::rulerHeight;
    if (at.y() >= tl::rulerHeight && y >= lane.top && y <= lane.top + lane.height)
        hit = tl::hitZoomLane(scale(), document_->project().zoomRegions,
                              contentX(at.x()) - tl::headerColumnWidth, y - lane.top);
    std::optional<Uuid> hovered;
    if (hit) hovered = hit->id;
    if (hovered != hoveredZoomRegionId_) {
        hoveredZoomRegionId_ = hovered;
        update();
    }
    const bool overHandle = hit && hit->part != tl::ZoomLaneHit::Part::bar;
    if (overHandle != overHandle_) {
        overHandle_ = overHandle;
        if (overHandle)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    }
}

}  // namespace vistrel::views
