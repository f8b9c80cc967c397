// The six settings panels of the export settings view. Each control writes its field into the
// model at once; the panel's sync functions bring every control and every dependent row back
// in step with the state after any change.
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "designkit/OrvaneTooltip.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/MenuPicker.h"
#include "views/components/NumberFormat.h"
#include "views/components/OrvaneToggle.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/ExportSettingsWidgets.h"
#include "views/export/SymbolImage.h"

namespace vistrel::views {

using designkit::Color;

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QHBoxLayout* hrow(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A container whose visibility the panel's sync decides.
QWidget* rowWidget(QHBoxLayout* layout, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setLayout(layout);
    return widget;
}

QColor toQColor(const CodableColor& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

CodableColor fromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0};
}

template <class E>
QComboBox* menuPicker(const QString& name, int width, QWidget* parent) {
    auto* combo = new MenuPicker(name, width, parent);
    for (E value : allCases<E>()) combo->addItem(qs(rawValue(value)), static_cast<int>(value));
    return combo;
}

OrvaneToggle* settingSwitch(const QString& label, QWidget* parent, const QString& help = {}) {
    auto* toggle = new OrvaneToggle(label, false, parent);
    if (!help.isEmpty()) {
        designkit::orvaneTooltip(toggle, help);
        toggle->setAccessibleName(label);  // the tooltip names it after its text
    }
    return toggle;
}

}  // namespace

QWidget* ExportSettingsView::buildPanel(ExportSettingsTab tab) {
    auto* content = new QWidget;
    content->setAccessibleName(qs(rawValue(tab)) + QStringLiteral(" settings"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto& syncs = panelSyncs_;
    auto update = [this](auto change) { model_->update(change); };
    const ExportSettingsState& initial = model_->state();

    switch (tab) {
        case ExportSettingsTab::quality: {
            std::vector<OrvaneSegmentedControl::Option> options;
            for (auto preset : allCases<ExportQualityPreset>())
                options.push_back({static_cast<int>(preset), qs(rawValue(preset))});
            auto* picker = segmentedPicker(options, static_cast<int>(initial.qualityPreset), 240, content);
            picker->setAccessibleName(QStringLiteral("Quality"));
            connect(picker, &OrvaneSegmentedControl::selectionChanged, this, [update](const QVariant& v) {
                update([&](ExportSettingsState& s) {
                    s.qualityPreset = static_cast<ExportQualityPreset>(v.toInt());
                });
            });
            auto* note = noteLabel(QString(), content, Color::orvaneTextTertiary);
            column->addWidget(picker);
            column->addWidget(note);
            syncs.push_back([=](const ExportSettingsState& s) {
                showSelection(picker, static_cast<int>(s.qualityPreset));
                note->setText(qs(qualityDescription(s.qualityPreset)));
            });
            break;
        }
        case ExportSettingsTab::webcam: {
            auto* size = new StepSlider(QStringLiteral("Webcam size"), initial.settings.webcamScale, 0.05,
                                        0.4, 0.05, 100, content);
            auto* readout = readoutLabel(35, content);
            connect(size, &StepSlider::stepped, this, [update](double v) {
                update([&](ExportSettingsState& s) { s.settings.webcamScale = v; });
            });
            auto* round = settingSwitch(QStringLiteral("Round corners"), content);
            connect(round, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.webcamRoundCorners = on; });
            });
            auto* first = hrow(16);
            first->addLayout(settingRow(QStringLiteral("Size"), content, {size, readout}));
            first->addWidget(round);
            first->addStretch(1);
            column->addLayout(first);
            column->addWidget(noteLabel(QStringLiteral("Click on the video to position the webcam"), content,
                                        Color::orvaneTextTertiary));
            syncs.push_back([=](const ExportSettingsState& s) {
                size->setValue(s.settings.webcamScale);
                readout->setText(qs(percentText(s.settings.webcamScale)));
                round->setOn(s.settings.webcamRoundCorners);
            });
            break;
        }
        case ExportSettingsTab::cursor: {
            auto* include = settingSwitch(QStringLiteral("Include cursor overlay"), content);
            connect(include, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.includeCursorVideo = on; });
            });
            auto* first = hrow(8);
            first->addWidget(include);
            first->addStretch(1);
            column->addLayout(first);

            auto* mode = menuPicker<CursorRenderMode>(QStringLiteral("Mode"), 100, content);
            connect(mode, &QComboBox::activated, this, [update, mode](int index) {
                update([&](ExportSettingsState& s) {
                    s.settings.cursorRenderMode =
                        static_cast<CursorRenderMode>(mode->itemData(index).toInt());
                });
            });
            auto* scale = new StepSlider(QStringLiteral("Cursor size"), initial.settings.cursorScale, 1, 3,
                                         0.25, 80, content);
            auto* scaleReadout = readoutLabel(30, content);
            connect(scale, &StepSlider::stepped, this, [update](double v) {
                update([&](ExportSettingsState& s) { s.settings.cursorScale = v; });
            });
            auto* smoothing = new MenuPicker(QStringLiteral("Smoothing"), 110, content);
            for (auto level : allCursorSmoothingLevels)
                smoothing->addItem(qs(rawValue(level)), static_cast<int>(level));
            connect(smoothing, &QComboBox::activated, this, [update, smoothing](int index) {
                update([&](ExportSettingsState& s) {
                    s.settings.cursorSmoothing =
                        static_cast<CursorSmoothingLevel>(smoothing->itemData(index).toInt());
                });
            });
            auto* second = hrow(20);
            second->addLayout(settingRow(QStringLiteral("Mode"), content, {mode}));
            second->addLayout(settingRow(QStringLiteral("Size"), content, {scale, scaleReadout}));
            second->addLayout(settingRow(QStringLiteral("Smoothing"), content, {smoothing}));
            second->addStretch(1);
            auto* secondRow = rowWidget(second, content);

            auto* highlight = settingSwitch(QStringLiteral("Click highlight"), content);
            connect(highlight, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.showClickHighlight = on; });
            });
            auto* colour = menuPicker<ClickHighlightColor>(QStringLiteral("Highlight color"), 90, content);
            connect(colour, &QComboBox::activated, this, [update, colour](int index) {
                update([&](ExportSettingsState& s) {
                    s.settings.clickHighlightColor =
                        static_cast<ClickHighlightColor>(colour->itemData(index).toInt());
                });
            });
            auto* sway =
                settingSwitch(QStringLiteral("Cursor sway"), content,
                              QStringLiteral("Adds subtle velocity-dependent rotation to the cursor"));
            connect(sway, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.enableCursorSway = on; });
            });
            auto* third = hrow(8);
            third->addWidget(highlight);
            third->addWidget(colour);
            third->addSpacing(12);
            third->addWidget(sway);
            third->addStretch(1);
            auto* thirdRow = rowWidget(third, content);
            column->addWidget(secondRow);
            column->addWidget(thirdRow);
            syncs.push_back([=](const ExportSettingsState& s) {
                const auto& o = s.settings;
                include->setOn(o.includeCursorVideo);
                secondRow->setVisible(o.includeCursorVideo);
                thirdRow->setVisible(o.includeCursorVideo);
                mode->setCurrentIndex(mode->findData(static_cast<int>(o.cursorRenderMode)));
                scale->setValue(o.cursorScale);
                scaleReadout->setText(QString::fromStdString(cursorScaleText(o.cursorScale)));
                smoothing->setCurrentIndex(smoothing->findData(static_cast<int>(o.cursorSmoothing)));
                highlight->setOn(o.showClickHighlight);
                colour->setVisible(o.showClickHighlight);
                colour->setCurrentIndex(colour->findData(static_cast<int>(o.clickHighlightColor)));
                sway->setOn(o.enableCursorSway);
            });
            break;
        }
        case ExportSettingsTab::zoom: {
            auto* enable = settingSwitch(QStringLiteral("Enable auto-zoom on clicks"), content);
            connect(enable, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.includeZoomRegions = on; });
            });
            auto* first = hrow(8);
            first->addWidget(enable);
            first->addStretch(1);
            column->addLayout(first);

            std::vector<OrvaneSegmentedControl::Option> effects;
            for (auto e : allCases<ZoomEffectType>())
                effects.push_back({static_cast<int>(e), qs(rawValue(e))});
            auto* effect =
                segmentedPicker(effects, static_cast<int>(initial.settings.zoomEffectType), 170, content);
            effect->setAccessibleName(QStringLiteral("Effect"));
            connect(effect, &OrvaneSegmentedControl::selectionChanged, this, [update](const QVariant& v) {
                update([&](ExportSettingsState& s) {
                    s.settings.zoomEffectType = static_cast<ZoomEffectType>(v.toInt());
                });
            });
            auto* level = new StepSlider(QStringLiteral("Scale"), initial.settings.zoomLevel, 1.2, 3.0, 0.1,
                                         80, content);
            auto* levelReadout = readoutLabel(40, content);
            connect(level, &StepSlider::stepped, this, [update](double v) {
                update([&](ExportSettingsState& s) { s.settings.zoomLevel = v; });
            });
            auto* borders = settingSwitch(QStringLiteral("Allow black borders"), content);
            connect(borders, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.allowBlackBorders = on; });
            });
            auto* second = hrow(20);
            second->addLayout(settingRow(QStringLiteral("Effect"), content, {effect}));
            second->addLayout(settingRow(QStringLiteral("Scale"), content, {level, levelReadout}));
            second->addWidget(borders);
            second->addStretch(1);
            auto* secondRow = rowWidget(second, content);

            auto* smart =
                settingSwitch(QStringLiteral("Smart zoom"), content,
                              QStringLiteral("Adapts zoom level based on interaction type (clicks, text "
                                             "selection, dropdowns)"));
            connect(smart, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.smartZoom = on; });
            });
            auto* freeze =
                settingSwitch(QStringLiteral("Smooth zoom-out"), content,
                              QStringLiteral("Freezes focus point during zoom-out for smoother transitions"));
            connect(freeze, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.zoomOutFreeze = on; });
            });
            auto* third = hrow(20);
            third->addWidget(smart);
            third->addWidget(freeze);
            third->addStretch(1);
            auto* thirdRow = rowWidget(third, content);

            auto* blur = new StepSlider(QStringLiteral("Blur"), initial.settings.backgroundBlur, 0, 0.3, 0.01,
                                        80, content);
            auto* blurReadout = readoutLabel(35, content);
            connect(blur, &StepSlider::stepped, this, [update](double v) {
                update([&](ExportSettingsState& s) { s.settings.backgroundBlur = v; });
            });
            auto* darken = new StepSlider(QStringLiteral("Darken"), initial.settings.backgroundDarken, 0, 1,
                                          0.05, 80, content);
            auto* darkenReadout = readoutLabel(35, content);
            connect(darken, &StepSlider::stepped, this, [update](double v) {
                update([&](ExportSettingsState& s) { s.settings.backgroundDarken = v; });
            });
            auto* fourth = hrow(20);
            fourth->addLayout(settingRow(QStringLiteral("Blur"), content, {blur, blurReadout}));
            fourth->addLayout(settingRow(QStringLiteral("Darken"), content, {darken, darkenReadout}));
            fourth->addStretch(1);
            auto* fourthRow = rowWidget(fourth, content);
            column->addWidget(secondRow);
            column->addWidget(thirdRow);
            column->addWidget(fourthRow);
            syncs.push_back([=](const ExportSettingsState& s) {
                const auto& o = s.settings;
                enable->setOn(o.includeZoomRegions);
                secondRow->setVisible(o.includeZoomRegions);
                thirdRow->setVisible(o.includeZoomRegions);
                fourthRow->setVisible(o.includeZoomRegions && o.zoomEffectType == ZoomEffectType::callout);
                showSelection(effect, static_cast<int>(o.zoomEffectType));
                level->setValue(o.zoomLevel);
                levelReadout->setText(qs(percentText(o.zoomLevel)));
                borders->setOn(o.allowBlackBorders);
                smart->setOn(o.smartZoom);
                freeze->setOn(o.zoomOutFreeze);
                blur->setValue(o.backgroundBlur);
                blurReadout->setText(qs(percentText(o.backgroundBlur)));
                darken->setValue(o.backgroundDarken);
                darkenReadout->setText(qs(percentText(o.backgroundDarken)));
            });
            break;
        }
        case ExportSettingsTab::background: {
            std::vector<OrvaneSegmentedControl::Option> styles;
            for (auto b : allCases<BackgroundStyle>())
                styles.push_back({static_cast<int>(b), qs(rawValue(b))});
            auto* style =
                segmentedPicker(styles, static_cast<int>(initial.settings.backgroundStyle), 300, content);
            style->setAccessibleName(QStringLiteral("Background style"));
            connect(style, &OrvaneSegmentedControl::selectionChanged, this, [update](const QVariant& v) {
                update([&](ExportSettingsState& s) {
                    s.settings.backgroundStyle = static_cast<BackgroundStyle>(v.toInt());
                });
            });
            column->addWidget(style);

            auto well = [&](const QString& name, CodableColor TimelineExportSettings::*field) {
                auto* w = new ColorWell(name, content);
                connect(w, &ColorWell::picked, this, [update, field](const QColor& c) {
                    update([&](ExportSettingsState& s) { s.settings.*field = fromQColor(c); });
                });
                syncs.push_back(
                    [w, field](const ExportSettingsState& s) { w->setColor(toQColor(s.settings.*field)); });
                return w;
            };
            auto* solid = rowWidget(
                settingRow(QStringLiteral("Color"), content,
                           {well(QStringLiteral("Color"), &TimelineExportSettings::backgroundColor)}),
                content);
            solid->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
            auto* gradientRow = hrow(20);
            gradientRow->addLayout(settingRow(
                QStringLiteral("From"), content,
                {well(QStringLiteral("From"), &TimelineExportSettings::backgroundGradientStartColor)}));
            gradientRow->addLayout(settingRow(
                QStringLiteral("To"), content,
                {well(QStringLiteral("To"), &TimelineExportSettings::backgroundGradientEndColor)}));
            gradientRow->addStretch(1);
            auto* gradient = rowWidget(gradientRow, content);

            auto* imageRow = hrow(8);
            auto* choose = styledButton("Choose Image…", VistrelButtonStyle::Variant::secondary, content);
            connect(choose, &QAbstractButton::clicked, this, [this] {
                // Opens in the recordings folder (the one that holds this recording).
                std::filesystem::path recording = model_->recordingURL();
                if (!recording.has_filename()) recording = recording.parent_path();  // a trailing "/"
                QFileDialog dialog(window(), QStringLiteral("Select a background image"),
                                   QString::fromStdString(recording.parent_path().string()));
                dialog.setFileMode(QFileDialog::ExistingFile);
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                           QStringLiteral("image/gif"), QStringLiteral("image/bmp"),
                                           QStringLiteral("image/tiff"), QStringLiteral("image/webp")});
                dialog.setNameFilters(
                    QStringList{QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif "
                                               "*.tiff *.webp *.heic)")});
                dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
                if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
                const QString file = dialog.selectedFiles().front();
                if (file.isEmpty()) return;
                model_->update([&](ExportSettingsState& s) {
                    s.settings.backgroundImageURL = std::filesystem::path(file.toStdString());
                });
            });
            auto* fileName = new ElidedLabel(content);
            fileName->setFont(designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular));
            designkit::setForeground(fileName, Color::secondary);
            fileName->setMinimumWidth(120);
            auto* remove = styledButton("", VistrelButtonStyle::Variant::ghost, content, "xmark.circle.fill");
            remove->setAccessibleName(QStringLiteral("Remove the background image"));
            remove->setToolTip(QStringLiteral("Remove the background image"));
            connect(remove, &QAbstractButton::clicked, this, [update] {
                update([](ExportSettingsState& s) { s.settings.backgroundImageURL.reset(); });
            });
            auto* noImage =
                noteLabel(QStringLiteral("No image selected"), content, Color::orvaneTextTertiary);
            imageRow->addWidget(choose);
            imageRow->addWidget(fileName, 1);
            imageRow->addWidget(remove);
            imageRow->addWidget(noImage);
            imageRow->addStretch(1);
            auto* image = rowWidget(imageRow, content);
            column->addWidget(solid);
            column->addWidget(gradient);
            column->addWidget(image);

            auto* note = noteLabel(QString(), content, Color::orvaneTextTertiary);
            column->addWidget(note);
            auto* warning = new WarningLine(
                QStringLiteral(
                    "With cursor mode \"Overlay\" the zoom also scales the background. Switch the cursor to "
                    "\"Container\" for a background that stays still."),
                false, content);
            column->addWidget(warning);
            syncs.push_back([=](const ExportSettingsState& s) {
                const auto& o = s.settings;
                showSelection(style, static_cast<int>(o.backgroundStyle));
                solid->setVisible(o.backgroundStyle == BackgroundStyle::solidColor);
                gradient->setVisible(o.backgroundStyle == BackgroundStyle::gradient);
                image->setVisible(o.backgroundStyle == BackgroundStyle::image);
                const bool hasImage = o.backgroundImageURL.has_value();
                fileName->setVisible(hasImage);
                remove->setVisible(hasImage);
                noImage->setVisible(!hasImage);
                fileName->setFullText(
                    hasImage ? QString::fromStdString(o.backgroundImageURL->filename().string()) : QString());
                note->setText(qs(backgroundStyleNote(o.backgroundStyle)));
                warning->setVisible(showsBackgroundZoomWarning(o));
            });
            break;
        }
        case ExportSettingsTab::captions: {
            auto* generate = settingSwitch(QStringLiteral("Generate captions"), content);
            connect(generate, &OrvaneToggle::toggled, this, [update](bool on) {
                update([&](ExportSettingsState& s) { s.settings.includeCaptions = on; });
            });
            auto* language = new MenuPicker(QStringLiteral("Language"), 150, content);
            for (auto l : allCases<CaptionLanguage>())
                language->addItem(qs(displayName(l)), static_cast<int>(l));
            connect(language, &QComboBox::activated, this, [update, language](int index) {
                const auto chosen = static_cast<CaptionLanguage>(language->itemData(index).toInt());
                update([&](ExportSettingsState& s) {
                    s.settings.captionLocale = std::string(rawValue(chosen));
                });
            });
            auto* languageRow =
                rowWidget(settingRow(QStringLiteral("Language"), content, {language}), content);
            auto* first = hrow(16);
            first->addWidget(generate);
            first->addWidget(languageRow);
            first->addStretch(1);
            column->addLayout(first);

            const Color green{0.204, 0.780, 0.349, 1};
            auto* allowedRow = hrow(4);
            allowedRow->addWidget(new SymbolImage("checkmark.circle.fill", green, 12, content));
            allowedRow->addWidget(noteLabel(QStringLiteral("Speech recognition allowed"), content, green));
            allowedRow->addStretch(1);
            auto* allowed = rowWidget(allowedRow, content);
            auto* requiredRow = hrow(8);
            auto* required =
                new WarningLine(QStringLiteral("Speech recognition permission required"), false, content);
            auto* allow = styledButton("Allow…", VistrelButtonStyle::Variant::secondary, content);
            connect(allow, &QAbstractButton::clicked, this, [this] { model_->requestSpeechAuthorization(); });
            requiredRow->addWidget(required);
            requiredRow->addWidget(allow);
            requiredRow->addStretch(1);
            auto* permission = rowWidget(requiredRow, content);
            auto* modelMissing = new WarningLine(QString(), false, content);
            modelMissing->setObjectName(QStringLiteral("speechModelMissing"));
            auto* explain = noteLabel(
                QStringLiteral(
                    "Transcribes the recording's audio on this computer and adds it to the FCPXML as editable "
                    "Final Cut Pro captions. Runs before the export and can take a while on long "
                    "recordings."),
                content, Color::orvaneTextTertiary);
            explain->setWordWrap(true);
            auto* off = noteLabel(QStringLiteral("Off — the exported timeline contains no subtitle track."),
                                  content, Color::orvaneTextTertiary);
            column->addWidget(allowed);
            column->addWidget(permission);
            column->addWidget(modelMissing);
            column->addWidget(explain);
            column->addWidget(off);
            syncs.push_back([=](const ExportSettingsState& s) {
                const bool on = s.settings.includeCaptions;
                generate->setOn(on);
                languageRow->setVisible(on);
                language->setCurrentIndex(
                    language->findData(static_cast<int>(captionLanguage(s.settings.captionLocale))));
                const CaptionSpeechStatus speech = captionSpeechStatus(s);
                allowed->setVisible(on && speech == CaptionSpeechStatus::allowed);
                permission->setVisible(on && speech == CaptionSpeechStatus::permissionRequired);
                modelMissing->setVisible(on && speech == CaptionSpeechStatus::modelMissing);
                modelMissing->setText(
                    qs(speechModelMissingText(s.settings.captionLocale, s.speechModelLocation)));
                explain->setVisible(on);
                off->setVisible(!on);
            });
            break;
        }
    }
    return content;
}

}  // namespace vistrel::views
