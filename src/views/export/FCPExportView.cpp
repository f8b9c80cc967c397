#include "views/export/FCPExportView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/services/NotificationCenter.h"
#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvaneSplitShell.h"
#include "designkit/OrvaneTrafficLights.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/WindowPlacement.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/ExportSettingsWidgets.h"
#include "views/export/SymbolImage.h"
#include "views/export/ViewParts.h"

namespace vistrel::views {
using designkit::Color;

FCPExportView::FCPExportView(RecordingSources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), appearance_(designkit::OrvaneAppearance::current()) {
    setWindowTitle(QStringLiteral("Export to Final Cut Pro"));

    // Sidebar: the recordings browser, 40 points below the top (under the window buttons).
    auto* sidebar = new QWidget;
    auto* sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(0, 40, 0, 0);
    browser_ = new RecordingBrowserView(sources_, sidebar);
    sidebarColumn->addWidget(browser_);
    connect(browser_, &RecordingBrowserView::selectionChanged, this,
            [this](const QString& folder) { setSelectedRecordingURL(folder.toStdString()); });

    // Content: header, divider, then the detail or the placeholder.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    headerRow_ = new QHBoxLayout;
    headerRow_->setContentsMargins(12, 40, 12, 8);
    headerRow_->setSpacing(12);
    // The folder's name, shortened in the middle where the column is narrower than it.
    title_ = new ElidedLabel(content);
    title_->setFont(designkit::orvaneFont(14, designkit::OrvaneFontWeight::medium,
                                          designkit::OrvaneTextStyle::subheadline));
    headerRow_->addWidget(title_, 1);
    column->addLayout(headerRow_);
    auto* divider = dividerLine(content);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);

    body_ = new QStackedWidget;
    placeholder_ = new QWidget(body_);
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->setSpacing(16);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(new SymbolImage("film.stack", Color::orvaneTextTertiary, 48, placeholder_),
                                 0, Qt::AlignHCenter);
    placeholderColumn->addWidget(textLabel(QStringLiteral("Select a recording to export"),
                                           designkit::systemFont(20), Color::secondary, placeholder_),
                                 0, Qt::AlignHCenter);
    showRecordings_ = new QPushButton(QStringLiteral("Show Recordings"), placeholder_);
    {
        QPixmap icon(28, 28);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        designkit::paintSymbol(painter, "sidebar.left", QRectF(2, 2, 24, 24), Color::primary);
        painter.end();
        icon.setDevicePixelRatio(2);
        showRecordings_->setIcon(QIcon(icon));
    }
    connect(showRecordings_, &QPushButton::clicked, this, &FCPExportView::showSidebar);
    placeholderColumn->addWidget(showRecordings_, 0, Qt::AlignHCenter);
    placeholderColumn->addStretch(1);
    body_->addWidget(placeholder_);

    // On a screen too small for the whole window, it opens as large as the screen allows and the
    // part below the header scrolls. The header (and the window buttons over it) and the sidebar
    // beside it stay in place: the recordings list scrolls in its card, never inside a scrolled
    // window, and nothing scrolls under the window buttons.
    auto* bodyScroll = new WindowContentScrollArea(body_, content);
    bodyScroll->setLeastToScrollBars(true);
    column->addWidget(bodyScroll, 1);

    shell_ = new designkit::OrvaneSplitShell(
        isSidebarCollapsed_, appearance_.baseColor(), appearance_.windowGlassDarkness,
        appearance_.sidebarColor(), appearance_.sidebarOpacity(), 220, 260, 340, sidebar, content, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);

    trafficLights_ = new designkit::OrvaneTrafficLights(this);
    trafficLights_->move(24, 16);
    trafficLights_->raise();

    rebuildToggle();
    updateHeaderAndDetail();
    // The window itself holds the keyboard when it opens and after a click on a place that takes
    // no focus (a button, the preview, a label): Space or Return there press nothing. Tab walks
    // to the controls, and the kit's focus ring shows which one has the keyboard.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    // Tab follows the controls as they stand (the chips, a tab's panel and the webcam markers
    // are made or placed after the rows below them).
    designkit::orvaneTabOrderByPlace(this);

    connect(&designkit::OrvaneAppearance::shared(), &designkit::OrvaneAppearance::changed, this,
            &FCPExportView::readAppearance);
    NotificationCenter::defaultCenter().addObserver(
        NotificationName::openExportView, this, [this](const QVariantMap& userInfo) {
            const QVariant url = userInfo.value(QStringLiteral("url"));
            if (url.typeId() != QMetaType::QUrl) return;
            const QUrl folder = url.toUrl();
            if (!folder.isLocalFile()) return;
            setSelectedRecordingURL(folder.toLocalFile().toStdString());
        });
    resize(defaultWidth, defaultHeight);
    designkit::orvaneTransparentWindow(this);
}

QWidget* FCPExportView::detail() const { return selected_ ? detail_ : nullptr; }

ExportSettingsView* FCPExportView::settingsView() const { return selected_ ? detail_ : nullptr; }

void FCPExportView::setSelectedRecordingURL(const std::filesystem::path& folder) {
    selected_ = folder;
    browser_->setSelectedRecording(selected_);
    updateHeaderAndDetail();
}

void FCPExportView::toggleSidebar() { setSidebarCollapsed(!isSidebarCollapsed_, true); }

void FCPExportView::showSidebar() { setSidebarCollapsed(false, true); }

void FCPExportView::setSidebarCollapsed(bool collapsed, bool animated) {
    if (collapsed == isSidebarCollapsed_) return;
    isSidebarCollapsed_ = collapsed;
    shell_->setSidebarCollapsed(collapsed, animated);
    rebuildToggle();
}

void FCPExportView::rebuildToggle() {
    // The help text belongs to the button: a new one for each state. It takes the old one's place
    // in Tab's order (after the control Tab reached before it), and the keyboard if that had it.
    const bool hadFocus = toggle_ && toggle_->hasFocus();
    QWidget* before = toggle_ ? toggle_->previousInFocusChain() : nullptr;
    while (before && before != toggle_ && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    if (before == toggle_) before = nullptr;
    delete toggle_;
    toggle_ = new designkit::OrvanePanelToggleButton(
        "sidebar.left", !isSidebarCollapsed_,
        isSidebarCollapsed_ ? QStringLiteral("Show Recordings") : QStringLiteral("Hide Recordings"),
        [this] { QMetaObject::invokeMethod(this, &FCPExportView::toggleSidebar, Qt::QueuedConnection); },
        headerRow_->parentWidget());
    headerRow_->insertWidget(0, toggle_);
    if (before) QWidget::setTabOrder(before, toggle_);
    if (hadFocus) toggle_->setFocus(Qt::OtherFocusReason);
}

void FCPExportView::updateHeaderAndDetail() {
    if (selected_) {
        title_->setFullText(QString::fromStdString(selected_->filename().string()));
        designkit::setForeground(title_, Color::primary);
        if (!detail_ || detail_->model().recordingURL() != *selected_) {
            // The state of a recording already shown in this window comes back with it (its
            // options and any export still running); a new one starts from the defaults.
            auto& model = models_[*selected_];
            if (!model) model = ExportSettingsModel::create(*selected_);
            auto* view = new ExportSettingsView(model, body_);
            if (detail_) {
                body_->removeWidget(detail_);
                detail_->deleteLater();
            }
            detail_ = view;
            body_->addWidget(detail_);
        }
        body_->setCurrentWidget(detail_);
    } else {
        title_->setFullText(QStringLiteral("No Recording Selected"));
        designkit::setForeground(title_, Color::orvaneTextSecondary);
        body_->setCurrentWidget(placeholder_);
    }
}

void FCPExportView::readAppearance() {
    appearance_ = designkit::OrvaneAppearance::current();
    shell_->setBase(appearance_.baseColor(), appearance_.windowGlassDarkness);
    shell_->setSidebarCard(appearance_.sidebarColor(), appearance_.sidebarOpacity());
}

void FCPExportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    trafficLights_->raise();
}

}  // namespace vistrel::views
