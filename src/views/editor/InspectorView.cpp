#include "views/editor/InspectorView.h"

#include <functional>

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "designkit/OrvaneButton.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/FilterChip.h"
#include "views/components/MenuPicker.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/components/OrvaneSlider.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/TimecodeDisplay.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorValues.h"
#include "views/editor/InspectorParts.h"
#include "views/editor/ProjectDocument.h"

namespace vistrel::views {
namespace {

using designkit::Color;
using designkit::OrvaneStyledButton;
using namespace inspector;

QString text(const std::string& s) { return QString::fromStdString(s); }

QVBoxLayout* column(QWidget* owner, int spacing, int margin = 0) {
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

OrvaneStyledButton* textButton(const QString& label, const char* symbol, VistrelButtonStyle::Variant variant,
                               VistrelButtonStyle::Size size, QWidget* parent) {
    auto* button = new OrvaneStyledButton(label, VistrelButtonStyle::make(variant, size), parent);
    if (symbol) button->setSymbol(symbol);
    button->setAccessibleName(label);
    return button;
}

OrvaneStyledButton* deleteButton(const QString& accessibleName, QWidget* parent) {
    auto* button = new OrvaneStyledButton(QString(), tintedIconStyle(24, Color::systemRed), parent);
    button->setSymbol("trash");
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

// A control that shows a fixed value is a read-out: Tab passes it by, so no focus ring offers an
// edit that nothing would make.
void keepFromKeyboard(QWidget* control) { control->setFocusPolicy(Qt::NoFocus); }

// A slider that shows a value and ignores input: whatever the user drags, it returns to `value()`.
void pinSlider(OrvaneSlider* slider, std::function<double()> value) {
    keepFromKeyboard(slider);
    QObject::connect(slider, &OrvaneSlider::valueChanged, slider,
                     [slider, value] { slider->setValue(value()); });
}

QWidget* centreRow(QLabel*& x, QLabel*& y, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (auto [name, value] : {std::pair{"Center X", &x}, std::pair{"Center Y", &y}}) {
        auto* cell = new QWidget(row);
        auto* cellLayout = column(cell, 4);
        cellLayout->addWidget(rowLabel(QString::fromLatin1(name), cell));
        *value = numericValue(QString(), cell);
        cellLayout->addWidget(*value);
        layout->addWidget(cell);
    }
    layout->addStretch();
    return row;
}

// The region's easing menu: a box of its own look with a chevron drawn in the text colour.
class EasingMenu : public MenuPicker {
public:
    explicit EasingMenu(QWidget* parent) : MenuPicker(QStringLiteral("Easing"), 120, parent) {
        setCornerRadius(6);
        setStyleSheet(QStringLiteral(
            "QComboBox { background: rgba(255,255,255,18); color: white; border: 1px solid "
            "rgba(255,255,255,28);"
            " border-radius: 6px; padding: 3px 8px; }"
            "QComboBox::drop-down { border: none; width: 18px; }"
            "QComboBox QAbstractItemView { background: #1c1d21; color: white; border: 1px solid "
            "rgba(255,255,255,28);"
            " selection-background-color: #008cd8; }"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        MenuPicker::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        designkit::paintSymbol(p, "chevron.down", QRectF(width() - 18, height() / 2.0 - 4, 8, 8),
                               Color::secondary);
    }
};

// The first control inside `section` that Tab reaches, or null.
QWidget* firstTabStop(QWidget* section) {
    for (QWidget* w = section->nextInFocusChain(); w && w != section; w = w->nextInFocusChain())
        if (section->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(section) &&
            w->isEnabled())
            return w;
    return nullptr;
}

QWidget* scrolling(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // Tab goes to the controls inside (scrolled into view as it reaches them), never to the area
    // itself, which would hold the keyboard without showing it.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Nothing painted behind the content: the panel's card shows through.
    QPalette clear = area->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) clear.setColor(role, Qt::transparent);
    area->setPalette(clear);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // A little room on the right, so right-aligned values are never cut at the viewport's edge.
    if (QLayout* layout = content->layout()) layout->setContentsMargins(0, 0, 4, 0);
    area->setWidget(content);
    return area;
}

}  // namespace

InspectorView::InspectorView(ProjectDocument* document, EditorState* state, QWidget* parent)
    : QWidget(parent), document_(document), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabBar_ = new OrvaneSegmentedControl(QVariant(0),
                                         {{QVariant(0), QStringLiteral("Zoom")},
                                          {QVariant(1), QStringLiteral("Effects")},
                                          {QVariant(2), QStringLiteral("Export")}},
                                         this);
    tabBar_->setAccessibleName(QStringLiteral("Inspector Tabs"));
    layout->addWidget(tabBar_);
    layout->addSpacing(12);
    layout->addWidget(divider(this));
    layout->addSpacing(12);
    tabs_ = new QStackedWidget(this);
    tabContents_[0] = buildZoomTab();
    tabContents_[1] = buildEffectsTab();
    tabContents_[2] = buildExportTab();
    for (QWidget* content : tabContents_) tabs_->addWidget(scrolling(content, tabs_));
    layout->addWidget(tabs_, 1);
    connect(tabBar_, &OrvaneSegmentedControl::selectionChanged, this,
            [this](const QVariant& value) { setTab(static_cast<Tab>(value.toInt())); });
    connect(document_, &ProjectDocument::projectChanged, this, &InspectorView::refresh);
    connect(state_, &EditorState::selectionChanged, this, &InspectorView::refresh);
    refresh();
}

void InspectorView::setTab(Tab tab) {
    tab_ = tab;
    tabBar_->setSelection(QVariant(static_cast<int>(tab)));
    tabs_->setCurrentIndex(static_cast<int>(tab));
    updateGeometry();
}

QSize InspectorView::sizeHint() const {
    const QSize content = tabContents_[static_cast<int>(tab_)]->sizeHint();
    return {std::max(content.width(), tabBar_->sizeHint().width()),
            tabBar_->sizeHint().height() + 25 + content.height()};
}

QSize InspectorView::minimumSizeHint() const {
    const QSize least = QWidget::minimumSizeHint();
    if (!shownWhole_) return least;
    return {least.width(), std::max(least.height(), sizeHint().height())};
}

int InspectorView::wholeExtra() const {
    return minimumSizeHint().height() - QWidget::minimumSizeHint().height();
}

void InspectorView::setShownWhole(bool whole) {
    if (whole == shownWhole_) return;
    shownWhole_ = whole;
    updateGeometry();
}

QString InspectorView::zoomSection() const {
    if (!regionEditor_->isHidden()) return QStringLiteral("region");
    if (!keyframeEditor_->isHidden()) return QStringLiteral("keyframe");
    return QStringLiteral("overview");
}

QWidget* InspectorView::buildZoomTab() {
    auto* tab = new QWidget;
    auto* layout = column(tab, 16);
    regionEditor_ = buildRegionEditor();
    keyframeEditor_ = buildKeyframeEditor();
    overview_ = buildOverview();
    layout->addWidget(regionEditor_);
    layout->addWidget(keyframeEditor_);
    layout->addWidget(overview_);
    layout->addWidget(divider(tab));

    auto* autoZoom = new QWidget(tab);
    auto* autoLayout = column(autoZoom, 12);
    autoLayout->addWidget(sectionHeading(QStringLiteral("AUTO-ZOOM"), autoZoom));
    autoZoomLevel_ =
        new OrvaneSlider(1.5, 1.0, 3.0, QStringLiteral("Zoom Level"), true, QStringLiteral("%.1f"), autoZoom);
    autoZoomDuration_ =
        new OrvaneSlider(0.5, 0.1, 2.0, QStringLiteral("Duration"), true, QStringLiteral("%.1f"), autoZoom);
    autoZoomLevel_->setAccessibleName(QStringLiteral("Zoom Level"));
    autoZoomDuration_->setAccessibleName(QStringLiteral("Duration"));
    pinSlider(autoZoomLevel_, [this] { return document_->project().settings.autoZoomLevel; });
    pinSlider(autoZoomDuration_, [this] { return document_->project().settings.autoZoomDuration; });
    autoLayout->addWidget(autoZoomLevel_);
    autoLayout->addWidget(autoZoomDuration_);
    layout->addWidget(autoZoom);
    return tab;
}

QWidget* InspectorView::buildRegionEditor() {
    QWidget* editor = card();
    auto* layout = column(editor, 12, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(sectionHeading(QStringLiteral("ZOOM REGION"), editor));
    header->addStretch();
    auto* remove = deleteButton(QStringLiteral("Delete Zoom Region"), editor);
    header->addWidget(remove);
    layout->addLayout(header);

    auto* times = new QHBoxLayout;
    auto* start = column(nullptr, 4);
    start->addWidget(rowLabel(QStringLiteral("Start"), editor));
    regionStart_ = new TimecodeDisplay(0, false, 50, TimecodeDisplay::Size::medium, editor);
    start->addWidget(regionStart_);
    auto* end = column(nullptr, 4);
    auto* endLabel = rowLabel(QStringLiteral("End"), editor);
    endLabel->setAlignment(Qt::AlignRight);
    end->addWidget(endLabel, 0, Qt::AlignRight);
    regionEnd_ = new TimecodeDisplay(0, false, 50, TimecodeDisplay::Size::medium, editor);
    end->addWidget(regionEnd_, 0, Qt::AlignRight);
    times->addLayout(start);
    times->addStretch();
    times->addLayout(end);
    layout->addLayout(times);

    auto* length = new QHBoxLayout;
    length->addWidget(rowLabel(QStringLiteral("Duration"), editor));
    length->addStretch();
    regionLength_ = numericValue(QString(), editor);
    length->addWidget(regionLength_);
    layout->addLayout(length);
    layout->addWidget(divider(editor));

    regionZoomLevel_ =
        new OrvaneSlider(1.5, 1.1, 4.0, QStringLiteral("Zoom Level"), true, QStringLiteral("%.1fx"), editor);
    regionZoomIn_ =
        new OrvaneSlider(0.3, 0.1, 1.0, QStringLiteral("Zoom In"), true, QStringLiteral("%.2fs"), editor);
    regionZoomOut_ =
        new OrvaneSlider(0.3, 0.1, 1.0, QStringLiteral("Zoom Out"), true, QStringLiteral("%.2fs"), editor);
    regionZoomLevel_->setAccessibleName(QStringLiteral("Region Zoom Level"));
    regionZoomIn_->setAccessibleName(QStringLiteral("Zoom In"));
    regionZoomOut_->setAccessibleName(QStringLiteral("Zoom Out"));
    for (OrvaneSlider* slider : {regionZoomLevel_, regionZoomIn_, regionZoomOut_}) layout->addWidget(slider);
    connect(regionZoomLevel_, &OrvaneSlider::valueChanged, this,
            [this](double v) { writeRegion([v](ZoomRegion& r) { r.zoomLevel = v; }); });
    connect(regionZoomIn_, &OrvaneSlider::valueChanged, this,
            [this](double v) { writeRegion([v](ZoomRegion& r) { r.zoomInDuration = v; }); });
    connect(regionZoomOut_, &OrvaneSlider::valueChanged, this,
            [this](double v) { writeRegion([v](ZoomRegion& r) { r.zoomOutDuration = v; }); });

    layout->addWidget(centreRow(regionCenterX_, regionCenterY_, editor));

    auto* easing = new QHBoxLayout;
    easing->addWidget(rowLabel(QStringLiteral("Easing"), editor));
    easing->addStretch();
    regionEasing_ = new EasingMenu(editor);
    for (EasingCurve curve : allEasingCurves)
        regionEasing_->addItem(text(editor::easingName(curve)), static_cast<int>(curve));
    connect(regionEasing_, &QComboBox::activated, this, [this](int index) {
        const auto curve = static_cast<EasingCurve>(regionEasing_->itemData(index).toInt());
        writeRegion([curve](ZoomRegion& r) { r.easing = curve; });
    });
    easing->addWidget(regionEasing_);
    layout->addLayout(easing);

    connect(remove, &QAbstractButton::clicked, this, [this] {
        const auto id = state_->selectedZoomRegionId();
        if (!id) return;
        OrvaneProject project = document_->project();
        std::erase_if(project.zoomRegions, [&](const ZoomRegion& r) { return r.id == *id; });
        document_->setProject(std::move(project));
        state_->setSelectedZoomRegionId(std::nullopt);
    });
    return editor;
}

QWidget* InspectorView::buildKeyframeEditor() {
    QWidget* editor = card();
    auto* layout = column(editor, 12, 12);
    auto* header = new QHBoxLayout;
    keyframeHeading_ = sectionHeading(QStringLiteral("KEYFRAME 1"), editor);
    header->addWidget(keyframeHeading_);
    header->addStretch();
    // Back to the overview without deleting: the keyframe is only shown here.
    auto* close = new OrvaneStyledButton(QString(), tintedIconStyle(24, Color::secondary), editor);
    close->setSymbol("xmark");
    close->setAccessibleName(QStringLiteral("Close Keyframe"));
    close->setToolTip(QStringLiteral("Close Keyframe"));
    connect(close, &QAbstractButton::clicked, this,
            [this] { state_->setSelectedKeyframeIndex(std::nullopt); });
    header->addWidget(close);
    auto* remove = deleteButton(QStringLiteral("Delete Keyframe"), editor);
    header->addWidget(remove);
    layout->addLayout(header);

    auto* time = new QHBoxLayout;
    time->addWidget(rowLabel(QStringLiteral("Time"), editor));
    time->addStretch();
    keyframeTime_ = new TimecodeDisplay(0, false, 50, TimecodeDisplay::Size::medium, editor);
    time->addWidget(keyframeTime_);
    layout->addLayout(time);

    keyframeScale_ =
        new OrvaneSlider(1, 0.5, 4.0, QStringLiteral("Scale"), true, QStringLiteral("%.2fx"), editor);
    keyframeScale_->setAccessibleName(QStringLiteral("Scale"));
    pinSlider(keyframeScale_, [this] {
        const auto index = state_->selectedKeyframeIndex();
        const auto& keyframes = document_->project().cameraKeyframes;
        return index && *index >= 0 && std::size_t(*index) < keyframes.size() ? keyframes[*index].scale : 1.0;
    });
    layout->addWidget(keyframeScale_);
    layout->addWidget(centreRow(keyframeCenterX_, keyframeCenterY_, editor));

    auto* easing = new QHBoxLayout;
    easing->addWidget(rowLabel(QStringLiteral("Easing"), editor));
    easing->addStretch();
    keyframeEasing_ = new QLabel(editor);
    keyframeEasing_->setFont(designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular));
    easing->addWidget(keyframeEasing_);
    layout->addLayout(easing);

    connect(remove, &QAbstractButton::clicked, this, [this] {
        const auto index = state_->selectedKeyframeIndex();
        OrvaneProject project = document_->project();
        if (!index || *index < 0 || std::size_t(*index) >= project.cameraKeyframes.size()) return;
        project.cameraKeyframes.erase(project.cameraKeyframes.begin() + *index);
        document_->setProject(std::move(project));
        state_->setSelectedKeyframeIndex(std::nullopt);
    });
    return editor;
}

QWidget* InspectorView::buildOverview() {
    auto* overview = new QWidget;
    auto* layout = column(overview, 12);
    layout->addWidget(sectionHeading(QStringLiteral("ZOOM REGIONS"), overview));
    regionCount_ = countLine(QString(), overview);
    layout->addWidget(regionCount_);
    auto* add = textButton(QStringLiteral("Add Zoom Region"), "plus", VistrelButtonStyle::Variant::secondary,
                           VistrelButtonStyle::Size::medium, overview);
    addRegionButton_ = add;
    layout->addWidget(add, 0, Qt::AlignLeft);
    connect(add, &QAbstractButton::clicked, this, [this] {
        OrvaneProject project = document_->project();
        const Uuid id = editor::addZoomRegion(project, state_->currentTime());
        document_->setProject(std::move(project));
        state_->setSelectedZoomRegionId(id);
    });

    keyframePart_ = new QWidget(overview);
    auto* keyframes = column(keyframePart_, 12);
    keyframes->addWidget(divider(keyframePart_));
    keyframes->addWidget(sectionHeading(QStringLiteral("MANUAL KEYFRAMES"), keyframePart_));
    keyframeCount_ = countLine(QString(), keyframePart_);
    keyframes->addWidget(keyframeCount_);
    keyframeList_ = new QWidget(keyframePart_);
    auto* list = column(keyframeList_, 6);
    list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    keyframes->addWidget(keyframeList_);
    auto* addKeyframe =
        textButton(QStringLiteral("Add Keyframe"), "plus", VistrelButtonStyle::Variant::secondary,
                   VistrelButtonStyle::Size::medium, keyframePart_);
    addKeyframeButton_ = addKeyframe;
    keyframes->addWidget(addKeyframe, 0, Qt::AlignLeft);
    connect(addKeyframe, &QAbstractButton::clicked, this, [this] {
        OrvaneProject project = document_->project();
        editor::addKeyframe(project, state_->currentTime());
        document_->setProject(std::move(project));
    });
    layout->addWidget(keyframePart_);
    return overview;
}

QWidget* InspectorView::buildEffectsTab() {
    auto* tab = new QWidget;
    auto* layout = column(tab, 16);
    auto toggle = [](const QString& label, QWidget* parent) {
        auto* t = new OrvaneToggle(label, true, parent);
        t->setAccessibleName(label);
        keepFromKeyboard(t);
        QObject::connect(t, &OrvaneToggle::toggled, t, [t] { t->setOn(true); });
        return t;
    };
    auto slider = [](const QString& label, double value, double lo, double hi, const char* format,
                     QWidget* parent) {
        auto* s = new OrvaneSlider(value, lo, hi, label, true, QString::fromLatin1(format), parent);
        s->setAccessibleName(label);
        pinSlider(s, [value] { return value; });
        return s;
    };
    auto* cursor = new QWidget(tab);
    auto* cursorLayout = column(cursor, 12);
    cursorLayout->addWidget(sectionHeading(QStringLiteral("CURSOR"), cursor));
    cursorLayout->addWidget(toggle(QStringLiteral("Show Cursor"), cursor));
    cursorLayout->addWidget(toggle(QStringLiteral("Click Highlighting"), cursor));
    cursorLayout->addWidget(slider(QStringLiteral("Cursor Size"), 1.0, 0.5, 2.0, "%.1f", cursor));
    layout->addWidget(cursor);
    layout->addWidget(divider(tab));
    auto* visual = new QWidget(tab);
    auto* visualLayout = column(visual, 12);
    visualLayout->addWidget(sectionHeading(QStringLiteral("VISUAL"), visual));
    for (const char* name : {"Motion Blur", "Drop Shadow", "Rounded Corners"})
        visualLayout->addWidget(toggle(QString::fromLatin1(name), visual));
    visualLayout->addWidget(slider(QStringLiteral("Corner Radius"), 16, 0, 32, "%.0f", visual));
    layout->addWidget(visual);
    return tab;
}

QWidget* InspectorView::buildExportTab() {
    auto* tab = new QWidget;
    auto* layout = column(tab, 16);
    auto section = [&](const QString& heading, std::initializer_list<const char*> entries,
                       const char* active) {
        auto* s = new QWidget(tab);
        auto* l = column(s, 12);
        l->addWidget(sectionHeading(heading, s));
        for (const char* entry : entries) {
            auto* chip = new FilterChip(
                QString::fromUtf8(entry), std::nullopt, std::string_view(entry) == active, false, [] {}, s);
            chip->setAccessibleName(QString::fromUtf8(entry));
            l->addWidget(chip, 0, Qt::AlignLeft);
        }
        layout->addWidget(s);
    };
    section(QStringLiteral("FORMAT"), {"ProRes 422 HQ", "HEVC (H.265)", "FCPXML"}, "ProRes 422 HQ");
    layout->addWidget(divider(tab));
    section(QStringLiteral("RESOLUTION"), {"Original", "4K (3840x2160)", "1080p (1920x1080)"}, "Original");
    layout->addWidget(divider(tab));
    auto* exportVideo =
        textButton(QStringLiteral("Export Video"), "square.and.arrow.up",
                   VistrelButtonStyle::Variant::primary, VistrelButtonStyle::Size::medium, tab);
    exportVideo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(exportVideo);
    return tab;
}

void InspectorView::writeRegion(const std::function<void(ZoomRegion&)>& change) {
    const auto id = state_->selectedZoomRegionId();
    if (!id) return;
    OrvaneProject project = document_->project();
    for (ZoomRegion& region : project.zoomRegions) {
        if (region.id == *id) {
            change(region);
            document_->setProject(std::move(project));
            return;
        }
    }
}

void InspectorView::refresh() {
    const OrvaneProject& project = document_->project();
    const editor::InspectorSection section =
        editor::inspectorSection(project, state_->selectedZoomRegionId(), state_->selectedKeyframeIndex());
    QWidget* shown = section.kind == editor::InspectorSection::Kind::regionEditor     ? regionEditor_
                     : section.kind == editor::InspectorSection::Kind::keyframeEditor ? keyframeEditor_
                                                                                      : overview_;
    // A section that goes while it holds the keyboard (a keyframe chosen with Space, a region
    // deleted) hands it to the first control of the one that comes, rather than to the window's
    // first button.
    QWidget* focus = QApplication::focusWidget();
    shown->setVisible(true);
    for (QWidget* other : {regionEditor_, keyframeEditor_, overview_}) {
        if (other == shown) continue;
        if (focus && other->isVisible() && other->isAncestorOf(focus))
            if (QWidget* first = firstTabStop(shown)) first->setFocus(Qt::OtherFocusReason);
        other->setVisible(false);
    }

    if (section.kind == editor::InspectorSection::Kind::regionEditor) {
        const ZoomRegion& region = project.zoomRegions[section.index];
        regionStart_->setTime(region.startTime);
        regionEnd_->setTime(region.endTime);
        regionLength_->setText(text(editor::secondsText(region.endTime - region.startTime)));
        regionZoomLevel_->setValue(region.zoomLevel);
        regionZoomIn_->setValue(region.zoomInDuration);
        regionZoomOut_->setValue(region.zoomOutDuration);
        regionCenterX_->setText(text(editor::decimalText(region.targetCenter.x)));
        regionCenterY_->setText(text(editor::decimalText(region.targetCenter.y)));
        regionEasing_->setCurrentIndex(regionEasing_->findData(static_cast<int>(region.easing)));
    }
    if (section.kind == editor::InspectorSection::Kind::keyframeEditor) {
        const CameraKeyframe& keyframe = project.cameraKeyframes[section.index];
        keyframeHeading_->setText(text(editor::keyframeHeading(section.index)));
        keyframeTime_->setTime(keyframe.time);
        keyframeScale_->setValue(keyframe.scale);
        keyframeCenterX_->setText(text(editor::decimalText(keyframe.center.x)));
        keyframeCenterY_->setText(text(editor::decimalText(keyframe.center.y)));
        keyframeEasing_->setText(text(editor::easingName(keyframe.easing)));
    }
    regionCount_->setText(text(editor::regionCountText(project.zoomRegions.size())));
    keyframePart_->setVisible(!project.cameraKeyframes.empty());
    keyframeCount_->setText(text(editor::keyframeCountText(project.cameraKeyframes.size())));
    std::vector<std::pair<double, int>> listed;
    for (std::size_t i = 0; i < project.cameraKeyframes.size(); ++i)
        listed.emplace_back(project.cameraKeyframes[i].time, int(i));
    if (listed != listedKeyframes_) {
        listedKeyframes_ = listed;
        for (QWidget* chip : keyframeList_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete chip;
        for (const auto& [time, index] : listed) {
            const QString label = QStringLiteral("Keyframe %1 · %2")
                                      .arg(index + 1)
                                      .arg(TimecodeDisplay::formatTimecode(time, false, 50));
            auto* chip = new FilterChip(
                label, std::nullopt, false, false, [this, index] { state_->setSelectedKeyframeIndex(index); },
                keyframeList_);
            chip->setAccessibleName(QStringLiteral("Select Keyframe %1").arg(index + 1));
            chip->setToolTip(QStringLiteral("Show keyframe %1").arg(index + 1));
            keyframeList_->layout()->addWidget(chip);
        }
        // Tab takes the chips where they stand, between the two add buttons (new widgets would
        // join the end of the window's order).
        QWidget* previous = addRegionButton_;
        for (QWidget* chip : keyframeList_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QWidget::setTabOrder(previous, chip);
            previous = chip;
        }
        QWidget::setTabOrder(previous, addKeyframeButton_);
    }
    autoZoomLevel_->setValue(project.settings.autoZoomLevel);
    autoZoomDuration_->setValue(project.settings.autoZoomDuration);
    tabContents_[0]->adjustSize();
    updateGeometry();
}

}  // namespace vistrel::views
