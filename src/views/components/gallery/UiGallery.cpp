#include "views/components/gallery/UiGallery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneChip.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneSplitShell.h"
#include "designkit/OrvaneStatus.h"
#include "designkit/OrvaneTooltip.h"
#include "designkit/OrvaneTrafficLights.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/FilterChip.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/components/OrvaneSlider.h"
#include "views/components/OrvaneSpinner.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/TimecodeDisplay.h"
#include "views/components/VistrelButtonStyle.h"

namespace vistrel::views {

using namespace designkit;

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    orvaneCaption().applyTo(l);
    return l;
}

QWidget* row(std::initializer_list<QWidget*> items, int spacing = 8) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* item : items) l->addWidget(item, 0, Qt::AlignVCenter);
    l->addStretch(1);
    return w;
}

QWidget* buttonsSection() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    using V = VistrelButtonStyle::Variant;
    using S = VistrelButtonStyle::Size;
    const std::pair<V, const char*> variants[] = {
        {V::primary, "Export"}, {V::secondary, "Reveal"}, {V::ghost, "Cancel"}, {V::destructive, "Delete"}};
    const S sizes[] = {S::small, S::medium, S::large};
    int r = 0;
    for (auto [variant, text] : variants) {
        int c = 0;
        for (S size : sizes) {
            auto* b =
                new OrvaneStyledButton(QString::fromLatin1(text), VistrelButtonStyle::make(variant, size));
            grid->addWidget(b, r, c++, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++r;
    }
    grid->setColumnStretch(3, 1);
    return box;
}

}  // namespace

QWidget* buildUiGallery(const OrvaneAppearancePreset& preset) {
    OrvaneAppearanceValues appearance = OrvaneAppearanceValues::defaults();
    appearance.presetID = preset.id;
    appearance.baseColorHex = preset.baseColorHex;
    appearance.sidebarColorHex = preset.sidebarColorHex.value_or("");
    appearance.sidebarDarknessDelta = preset.sidebarDarknessDelta;
    appearance.windowGlassDarkness = preset.baseDarkness;

    // Sidebar: panels as the export window and the editor stack them.
    auto* sidebar = new QWidget;
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(4, 4, 4, 4);
    side->setSpacing(8);
    auto* sideTop = new QWidget;
    auto* sideTopRow = new QHBoxLayout(sideTop);
    sideTopRow->setContentsMargins(8, 6, 8, 0);
    sideTopRow->addWidget(new OrvaneTrafficLights);
    sideTopRow->addStretch(1);
    sideTopRow->addWidget(new OrvanePanelToggleButton("sidebar.left", true, "Hide Recordings", nullptr));
    side->addWidget(sideTop);
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    const char* names[] = {"Recording_2025-03-14T09-26-53Z", "Recording_2025-03-13T17-02-11Z",
                           "Recording_2025-03-12T08-45-30Z"};
    bool first = true;
    for (const char* name : names) {
        auto* item = new QWidget;
        auto* il = new QHBoxLayout(item);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(6);
        il->addWidget(
            new OrvaneStatusDot(first ? Color::orvaneAccent : Color::white.withOpacity(0.3), 6, first));
        auto* label = new QLabel(QString::fromLatin1(name).mid(10, 10) + "  " +
                                 QString::fromLatin1(name).mid(21, 5).replace('-', ':'));
        orvaneControl().applyTo(label);
        setForeground(label, first ? Color::primary : Color::orvaneTextSecondary);
        il->addWidget(label, 1);
        il->addWidget(new TimecodeDisplay(first ? 75.5 : 3725, false, 30, TimecodeDisplay::Size::small));
        listLayout->addWidget(item);
        first = false;
    }
    auto* recordings = new OrvaneFloatingPanel(
        "Recordings", std::string("film.stack"), [] {}, [] {}, list);
    side->addWidget(recordings, 1);

    auto* statusBox = new QWidget;
    auto* sl = new QVBoxLayout(statusBox);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(8);
    sl->addWidget(row({new OrvanePillBadge("new", Color::orvaneAccent, OrvanePillBadgeStyle::soft),
                       new OrvanePillBadge("rec", Color::systemRed, OrvanePillBadgeStyle::solid),
                       new OrvaneCountBadge(12, Color::orvaneAccent)}));
    sl->addWidget(new OrvaneDivider);
    sl->addWidget(row({new OrvaneStatusDot(Color::orvaneRecording, OrvaneDesign::DotSize::standard, true),
                       caption("Recording", nullptr)}));
    side->addWidget(new OrvaneGlassSection("Status", std::string("info.circle"), statusBox));

    // Content: the styled controls.
    auto* content = new QWidget;
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(24, 20, 24, 20);
    cl->setSpacing(14);
    auto* title =
        new QLabel(QStringLiteral("Export to Final Cut Pro — ") + QString::fromStdString(preset.name));
    orvaneTitle().applyTo(title);
    setForeground(title, Color::primary);
    cl->addWidget(title);
    cl->addWidget(caption("Buttons", content));
    cl->addWidget(buttonsSection());

    auto* iconRow = new QWidget;
    auto* ir = new QHBoxLayout(iconRow);
    ir->setContentsMargins(0, 0, 0, 0);
    ir->setSpacing(8);
    const char* icons[] = {"gearshape", "square.and.arrow.up", "trash", "magnifyingglass"};
    for (const char* icon : icons) {
        auto* b = new OrvaneStyledButton(QString(), IconButtonStyle::make(28));
        b->setSymbol(icon);
        ir->addWidget(b);
    }
    auto* kitActive = new OrvaneStyledButton("Auto Zoom", OrvaneButtonStyle::orvane(true));
    auto* kitPlain = new OrvaneStyledButton("Captions", OrvaneButtonStyle::orvane(false));
    auto* kitIcon = new OrvaneStyledButton(QString(), OrvaneIconButtonStyle::orvaneIcon());
    kitIcon->setSymbol("record.circle");
    ir->addWidget(kitActive);
    ir->addWidget(kitPlain);
    ir->addWidget(kitIcon);
    auto* withTip = new OrvaneStyledButton(QString(), IconButtonStyle::make(28));
    withTip->setSymbol("stop.fill");
    withTip->setObjectName("galleryTooltipTarget");
    orvaneTooltip(withTip, "Stop Recording", QStringLiteral("Ctrl+Shift+2"));
    ir->addWidget(withTip);
    ir->addStretch(1);
    cl->addWidget(iconRow);

    cl->addWidget(caption("Toggles, segments and sliders", content));
    auto* toggles = new QWidget;
    auto* tl = new QHBoxLayout(toggles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(24);
    auto* t1 = new OrvaneToggle("Cursor layer", true);
    auto* t2 = new OrvaneToggle("Burn captions", false);
    t1->setMinimumWidth(180);
    t2->setMinimumWidth(180);
    tl->addWidget(t1);
    tl->addWidget(t2);
    tl->addStretch(1);
    cl->addWidget(toggles);
    cl->addWidget(row(
        {new OrvaneSegmentedControl(QVariant(30), {{24, "24 fps"}, {30, "30 fps"}, {60, "60 fps"}}),
         new OrvaneSegmentedControl(
             QString("mp4"), {{QString("mp4"), "MP4"}, {QString("mov"), "MOV"}, {QString("gif"), "GIF"}})},
        16));
    auto* sliders = new QWidget;
    auto* sll = new QHBoxLayout(sliders);
    sll->setContentsMargins(0, 0, 0, 0);
    sll->setSpacing(24);
    sll->addWidget(new OrvaneSlider(1.6, 1, 3, "Zoom scale", true, "%.2fx"));
    sll->addWidget(new OrvaneSlider(25, 0, 100, "Webcam size", true, "%.0f%%"));
    sll->addWidget(new OrvaneSlider(12, 0, 40, "Corner radius", false, "%.0f"));
    cl->addWidget(sliders);

    cl->addWidget(caption("Chips", content));
    cl->addWidget(row({new FilterChip("All", std::nullopt, true, false, nullptr),
                       new FilterChip("Clicks", std::string("cursorarrow"), false, false, nullptr),
                       new FilterChip("Typing", std::string("keyboard"), false, true, nullptr),
                       new FilterChip("Suggested", std::string("sparkles"), true, true, nullptr)},
                      6));
    cl->addWidget(
        row({new OrvaneChip("Standard", std::string("display"), true, Color::orvaneAccent,
                            OrvaneChipStyle::standard(), OrvaneChipSize::compact, false, nullptr, nullptr),
             new OrvaneChip("Standard", std::nullopt, false, Color::orvaneAccent, OrvaneChipStyle::standard(),
                            OrvaneChipSize::compact, false, nullptr, nullptr),
             new OrvaneChip("Plain", std::string("macwindow"), true, Color::orvaneAccent,
                            OrvaneChipStyle::plain(), OrvaneChipSize::comfortable, false, nullptr, nullptr),
             new OrvaneChip("Plain", std::nullopt, false, Color::orvaneAccent, OrvaneChipStyle::plain(),
                            OrvaneChipSize::comfortable, false, nullptr, nullptr),
             new OrvaneChip("Tab", std::nullopt, true, Color::orvaneAccent, OrvaneChipStyle::tabBare(),
                            OrvaneChipSize::compact, false, nullptr, nullptr),
             new OrvaneChip("Live", std::string("record.circle"), true, Color::orvaneAccent,
                            OrvaneChipStyle::colored(Color::orvaneRecording), OrvaneChipSize::compact, false,
                            new OrvaneCountBadge(3, Color::white), nullptr),
             new OrvaneChip("Red", std::nullopt, false, Color::orvaneAccent,
                            OrvaneChipStyle::colored(Color::orvaneRecording), OrvaneChipSize::compact, false,
                            nullptr, nullptr),
             new OrvaneChip("Disabled", std::nullopt, false, Color::orvaneAccent, OrvaneChipStyle::standard(),
                            OrvaneChipSize::compact, true, nullptr, nullptr)},
            6));

    cl->addWidget(caption("Timecode and progress", content));
    cl->addWidget(
        row({new TimecodeDisplay(75.5, true, 30, TimecodeDisplay::Size::large),
             new TimecodeDisplay(3725, true, 25, TimecodeDisplay::Size::medium),
             new TimecodeDisplay(3725, false, 29, TimecodeDisplay::Size::small), new OrvaneSpinner(24, 2)},
            20));

    auto* glassInner = new QLabel("Glass card");
    orvaneBody().applyTo(glassInner);
    setForeground(glassInner, Color::orvaneTextSecondary);
    glassInner->setContentsMargins(16, 12, 16, 12);
    auto* glass = orvaneGlass(glassInner, OrvaneDesign::CornerRadius::panel, 0.3);
    cl->addWidget(row({glass}));
    cl->addStretch(1);

    auto* shell = new OrvaneSplitShell(false, appearance.baseColor(), appearance.windowGlassDarkness,
                                       appearance.sidebarColor(), appearance.sidebarOpacity(), 220, 260, 340,
                                       sidebar, content);
    shell->resize(1180, 760);
    return shell;
}

QImage renderUiGallery(const OrvaneAppearancePreset& preset) {
    QWidget* gallery = buildUiGallery(preset);
    gallery->setAttribute(Qt::WA_DontShowOnScreen);
    gallery->show();
    QApplication::processEvents();
    // Show one tooltip at once (no hover delay in a still picture).
    OrvaneTooltipModifier::setScheduler([](int, std::function<void()> callback) { callback(); });
    if (auto* target = gallery->findChild<QWidget*>("galleryTooltipTarget")) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(target, &enter);
    }
    OrvaneTooltipModifier::setScheduler(nullptr);
    // Let the fade-ins and the spinner run a moment.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 250) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QImage image = gallery->grab().toImage();
    delete gallery;
    return image;
}

QImage renderSymbolSheet() {
    const QStringList names = QDir(QStringLiteral(":/orvane/symbols"))
                                  .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    constexpr int columns = 6, cellW = 190, cellH = 44;
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    QImage image(columns * cellW, std::max(1, rows) * cellH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Color{0.1, 0.1, 0.11, 1}.toQColor());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(systemFont(11));
    for (int i = 0; i < names.size(); ++i) {
        const int x = (i % columns) * cellW, y = (i / columns) * cellH;
        const QString name = names[i].chopped(4);
        paintSymbol(p, name.toStdString(), QRectF(x + 10, y + 10, 24, 24), Color::primary);
        p.setPen(Color::orvaneTextSecondary.toQColor());
        p.drawText(QRectF(x + 42, y, cellW - 46, cellH), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    return image;
}

}  // namespace vistrel::views
