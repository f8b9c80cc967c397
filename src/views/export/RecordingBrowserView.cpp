#include "views/export/RecordingBrowserView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/export/SymbolImage.h"
#include "views/export/ViewParts.h"

namespace vistrel::views {
namespace {

using designkit::Color;

// The platform's control background in the dark appearance.
constexpr Color kControlBackground{0.118, 0.118, 0.118, 1};
constexpr Color kGrey{0.557, 0.557, 0.576, 1};
// A row's rounded background, and how far inside its edges the focus ring's shape lies.
constexpr double kCornerRadius = 6;
constexpr double kRingInset = 3;

QString folderText(const std::filesystem::path& folder) { return QString::fromStdString(folder.string()); }

// The Refresh button: a borderless "arrow.clockwise" in the secondary colour.
class RefreshButton : public QToolButton {
public:
    explicit RefreshButton(QWidget* parent) : QToolButton(parent) {
        setAutoRaise(true);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Refresh"));
        setAccessibleName(QStringLiteral("Refresh"));
        designkit::orvaneFocusRing(this, [this] {
            return designkit::FocusRingShape{QRectF(rect()), 0, true};
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(0, 0, 12, 12);
        box.moveCenter(QRectF(rect()).center());
        designkit::paintSymbol(painter, "arrow.clockwise", box,
                               isDown() ? Color::secondary.withOpacity(0.5) : Color::secondary);
    }
};

// Moves the keyboard to a row, one just built too (its layout would show it only on the next turn).
void giveKeyboard(RecordingRow* row) {
    row->show();
    row->setFocus(Qt::OtherFocusReason);
}

// A page of the browser that scrolls in the room the sidebar has (clear: the browser's own
// background shows through), so that the sidebar is never taller than its window's room.
QScrollArea* scrollingPage(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFocusPolicy(Qt::NoFocus);  // it would hold the keyboard without showing it
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

// MARK: - Row

RecordingRow::RecordingRow(RecordingItem recording, bool isSelected, QWidget* parent)
    : QWidget(parent), recording_(std::move(recording)), isSelected_(isSelected) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(dateText() + QStringLiteral(", ") + QString::fromStdString(recording_.playbackText()));
    // The ring follows the row's rounded background a little inside its edges, so that it stays
    // within the 2 points between two rows.
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{
            QRectF(rect()).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset),
            kCornerRadius - kRingInset};
    });
}

void RecordingRow::setSelected(bool selected) {
    if (selected == isSelected_) return;
    isSelected_ = selected;
    update();
}

QString RecordingRow::dateText() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(recording_.date.time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QSize RecordingRow::sizeHint() const { return {240, 27 + 12}; }

void RecordingRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            emit stepped(-1);
            break;
        case Qt::Key_Down:
            emit stepped(1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit clicked(folderText(recording_.url));
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void RecordingRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (isSelected_) {
        designkit::fillPath(painter, designkit::continuousRoundedRect(bounds, kCornerRadius),
                            Color::accentColor.withOpacity(0.2));
    } else if (isHovered_) {
        designkit::fillPath(painter, designkit::continuousRoundedRect(bounds, kCornerRadius),
                            kGrey.withOpacity(0.1));
    }
    // Film tile.
    const QRectF tile(8, (bounds.height() - 27) / 2, 48, 27);
    designkit::fillPath(painter, designkit::continuousRoundedRect(tile, 4), kGrey.withOpacity(0.15));
    QRectF film(0, 0, 14, 14);
    film.moveCenter(tile.center());
    designkit::paintSymbol(painter, "film", film, Color::orvaneTextTertiary);

    // Date, and under it the duration with the marks.
    const double textX = tile.right() + 10;
    QFont dateFont = designkit::systemFont(12, QFont::Medium);
    painter.setFont(dateFont);
    painter.setPen(Color::primary.toQColor());
    const QFontMetricsF dateMetrics(dateFont);
    const double top = tile.top() - 1;
    const QString date = dateMetrics.elidedText(dateText(), Qt::ElideRight, bounds.width() - textX - 8);
    painter.drawText(QPointF(textX, top + dateMetrics.ascent()), date);

    const QFont durationFont = designkit::systemFont(10, QFont::Normal, designkit::FontDesign::monospaced);
    const QFontMetricsF durationMetrics(durationFont);
    const double lineTop = top + dateMetrics.height() + 2;
    painter.setFont(durationFont);
    painter.setPen(Color::secondary.toQColor());
    const QString duration = QString::fromStdString(recording_.playbackText());
    painter.drawText(QPointF(textX, lineTop + durationMetrics.ascent()), duration);
    double x = textX + durationMetrics.horizontalAdvance(duration) + 6;
    const double markTop = lineTop + (durationMetrics.height() - 9) / 2;
    if (recording_.hasWebcam) {
        designkit::paintSymbol(painter, "camera", QRectF(x, markTop, 9, 9), Color::secondary);
        x += 9 + 6;
    }
    if (recording_.hasCursor)
        designkit::paintSymbol(painter, "cursorarrow", QRectF(x, markTop, 9, 9), Color::secondary);
}

void RecordingRow::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void RecordingRow::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void RecordingRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(folderText(recording_.url));
    event->accept();
}

// MARK: - Browser

RecordingBrowserView::RecordingBrowserView(RecordingSources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    QFont headline = designkit::systemFont(13, QFont::DemiBold);
    header->addWidget(textLabel(QStringLiteral("Recordings"), headline, Color::primary, this));
    header->addStretch(1);
    auto* refresh = new RefreshButton(this);
    connect(refresh, &QToolButton::clicked, this, &RecordingBrowserView::loadRecordings);
    refresh_ = refresh;
    header->addWidget(refresh);
    column->addLayout(header);

    auto* divider = dividerLine(this);
    column->addWidget(divider);

    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    loadingPage_ = new QWidget(pages_);
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->addStretch(1);
    auto* spinner = new QProgressBar(loadingPage_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(64, 6);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    pages_->addWidget(loadingPage_);

    auto* emptyScroll = scrollingPage(pages_);
    auto* emptyContent = new QWidget(emptyScroll);
    auto* empty = new QVBoxLayout(emptyContent);
    empty->setContentsMargins(16, 16, 16, 16);
    empty->setSpacing(12);
    empty->addStretch(1);
    empty->addWidget(new SymbolImage("film.stack", Color::orvaneTextTertiary, 36, emptyContent), 0,
                     Qt::AlignHCenter);
    empty->addWidget(textLabel(QStringLiteral("No recordings yet"), designkit::systemFont(12),
                               Color::secondary, emptyContent),
                     0, Qt::AlignHCenter);
    empty->addWidget(textLabel(QStringLiteral("Complete a recording to see it here"),
                               designkit::systemFont(10), Color::orvaneTextTertiary, emptyContent),
                     0, Qt::AlignHCenter);
    empty->addStretch(1);
    emptyScroll->setWidget(emptyContent);
    emptyContent->setAutoFillBackground(false);  // which setWidget turns on
    emptyPage_ = emptyScroll;
    pages_->addWidget(emptyPage_);

    auto* scroll = scrollingPage(pages_);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list);
    listLayout_->setContentsMargins(8, 4, 8, 4);
    listLayout_->setSpacing(2);
    listLayout_->addStretch(1);
    scroll->setWidget(list);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &RecordingBrowserView::buildRowsNearView, Qt::QueuedConnection);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &RecordingBrowserView::buildRowsNearView, Qt::QueuedConnection);
    listPage_ = scroll;
    pages_->addWidget(listPage_);

    updatePage();
}

QWidget* RecordingBrowserView::currentPage() const { return pages_->currentWidget(); }

void RecordingBrowserView::setSelectedRecording(const std::optional<std::filesystem::path>& folder) {
    selected_ = folder;
    for (auto* row : rows_) row->setSelected(selected_ && row->recording().url == *selected_);
}

void RecordingBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // Shown anew (the sidebar expanded): start from an empty, loading list.
    recordings_.clear();
    rebuildRows();
    loadRecordings();
}

void RecordingBrowserView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kControlBackground.toQColor());
}

void RecordingBrowserView::loadRecordings() {
    isLoading_ = true;
    updatePage();
    const std::filesystem::path folder =
        sources_.recordingsFolder ? sources_.recordingsFolder() : std::filesystem::path();
    const MovieDurationLoader loadDuration = sources_.loadDuration;
    QPointer<RecordingBrowserView> self(this);
    // Listing and duration probing read the disk: off the main thread, results back on it.
    QThreadPool::globalInstance()->start([self, folder, loadDuration] {
        auto items = loadRecordingItems(folder, loadDuration);
        // The browser may be gone by now: the check happens on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, items = std::move(items)]() mutable {
                if (self) self->finishLoad(std::move(items));
            },
            Qt::QueuedConnection);
    });
}

void RecordingBrowserView::finishLoad(std::vector<RecordingItem> items) {
    recordings_ = std::move(items);
    isLoading_ = false;
    rebuildRows();
    // The newest recording that can be played; the newest of all when none can.
    if (!selected_ && !recordings_.empty()) {
        const auto playable = std::find_if(recordings_.begin(), recordings_.end(),
                                           [](const RecordingItem& item) { return item.canBePlayed(); });
        select(playable != recordings_.end() ? playable->url : recordings_.front().url);
    }
    updatePage();
    emit loaded();
}

void RecordingBrowserView::select(const std::filesystem::path& folder) {
    setSelectedRecording(folder);
    emit selectionChanged(folderText(folder));
}

void RecordingBrowserView::rebuildRows() {
    // The recording whose row has the keyboard keeps it in its new row (when there is one).
    std::optional<std::filesystem::path> focused;
    for (const auto* row : rows_)
        if (row->hasFocus()) focused = row->recording().url;
    for (auto* row : rows_) delete row;
    rows_.clear();
    buildMoreRows();
    if (!focused) return;
    const auto kept = std::find_if(recordings_.begin(), recordings_.end(),
                                   [&](const RecordingItem& item) { return item.url == *focused; });
    if (kept == recordings_.end()) {
        refresh_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto index = static_cast<size_t>(kept - recordings_.begin());
    while (rows_.size() <= index) buildMoreRows();
    giveKeyboard(rows_[index]);
}

void RecordingBrowserView::focusRow(const RecordingRow* from, int by) {
    const auto at = std::find(rows_.begin(), rows_.end(), from);
    if (at == rows_.end()) return;
    const auto index = static_cast<std::ptrdiff_t>(at - rows_.begin()) + by;
    if (index < 0 || static_cast<size_t>(index) >= recordings_.size()) return;
    while (rows_.size() <= static_cast<size_t>(index)) buildMoreRows();
    giveKeyboard(rows_[static_cast<size_t>(index)]);
}

void RecordingBrowserView::buildRowsNearView() {
    // More rows are built while the end of the list is within a screenful of the view.
    auto* scroll = static_cast<QScrollArea*>(listPage_);
    const QScrollBar* bar = scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - scroll->viewport()->height()) buildMoreRows();
}

void RecordingBrowserView::buildMoreRows() {
    const size_t end = std::min(recordings_.size(), rows_.size() + rowBatch);
    for (size_t i = rows_.size(); i < end; ++i) {
        const RecordingItem& item = recordings_[i];
        auto* row = new RecordingRow(item, selected_ && item.url == *selected_, listLayout_->parentWidget());
        connect(row, &RecordingRow::clicked, this,
                [this](const QString& folder) { select(std::filesystem::path(folder.toStdString())); });
        connect(row, &RecordingRow::stepped, this, [this, row](int by) { focusRow(row, by); });
        listLayout_->insertWidget(static_cast<int>(rows_.size()), row);
        rows_.push_back(row);
    }
    if (rows_.size() < recordings_.size()) {
        QMetaObject::invokeMethod(this, &RecordingBrowserView::buildRowsNearView, Qt::QueuedConnection);
    }
}

void RecordingBrowserView::updatePage() {
    if (isLoading_) {
        pages_->setCurrentWidget(loadingPage_);
    } else if (recordings_.empty()) {
        pages_->setCurrentWidget(emptyPage_);
    } else {
        pages_->setCurrentWidget(listPage_);
    }
}

}  // namespace vistrel::views
