#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <QWidget>

#include "designkit/OrvaneAppearancePreset.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/RecordingBrowserView.h"

class QLabel;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;

namespace vistrel::designkit {
class OrvanePanelToggleButton;
class OrvaneSplitShell;
class OrvaneTrafficLights;
}  // namespace vistrel::designkit

namespace vistrel::views {

class ElidedLabel;
class ExportSettingsView;

// The export window's content: the design kit's split shell with the recordings browser as a
// collapsible sidebar (hidden at first) and, as content, a header with the selected folder's
// name above the selected recording's detail, or a placeholder while nothing is selected. It
// owns the selection: the browser's clicks and first load change it, and so does the
// notification "openExportView" (user information "url": the recording folder's file URL),
// observed for as long as the view exists. Colours follow the appearance settings.
class FCPExportView : public QWidget {
    Q_OBJECT
public:
    explicit FCPExportView(RecordingSources sources, QWidget* parent = nullptr);

    const std::optional<std::filesystem::path>& selectedRecordingURL() const { return selected_; }
    void setSelectedRecordingURL(const std::filesystem::path& folder);
    bool isSidebarCollapsed() const { return isSidebarCollapsed_; }
    // Flips the sidebar with the 0.2 s slide (the header toggle's action).
    void toggleSidebar();
    // Shows the sidebar with the slide (the placeholder button's action).
    void showSidebar();

    // The colours the window is drawn with, from the appearance settings.
    const designkit::OrvaneAppearanceValues& appearance() const { return appearance_; }

    designkit::OrvaneSplitShell* shell() const { return shell_; }
    RecordingBrowserView* browser() const { return browser_; }
    designkit::OrvanePanelToggleButton* sidebarToggle() const { return toggle_; }
    // The selected folder's name (shortened in the middle where the column is narrow: its
    // `fullText` is the whole name), or "No Recording Selected".
    ElidedLabel* headerTitle() const { return title_; }
    QWidget* placeholder() const { return placeholder_; }
    QPushButton* showRecordingsButton() const { return showRecordings_; }
    // The detail of the selected recording; null while nothing is selected.
    QWidget* detail() const;
    // The export settings of the selected recording; null while nothing is selected.
    ExportSettingsView* settingsView() const;
    designkit::OrvaneTrafficLights* trafficLights() const { return trafficLights_; }

    static constexpr int defaultWidth = 950;
    static constexpr int defaultHeight = 700;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setSidebarCollapsed(bool collapsed, bool animated);
    void rebuildToggle();
    void updateHeaderAndDetail();
    void readAppearance();

    RecordingSources sources_;
    std::optional<std::filesystem::path> selected_;
    bool isSidebarCollapsed_ = true;
    designkit::OrvaneAppearanceValues appearance_;

    designkit::OrvaneSplitShell* shell_ = nullptr;
    RecordingBrowserView* browser_ = nullptr;
    QHBoxLayout* headerRow_ = nullptr;
    designkit::OrvanePanelToggleButton* toggle_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QPushButton* showRecordings_ = nullptr;
    ExportSettingsView* detail_ = nullptr;
    // The state of each recording shown in this window, shared with its export runs.
    std::map<std::filesystem::path, std::shared_ptr<ExportSettingsModel>> models_;
    designkit::OrvaneTrafficLights* trafficLights_ = nullptr;
};

}  // namespace vistrel::views
