#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "views/export/RecordingBrowserView.h"
#include "views/recorder/RecorderModel.h"
#include "views/settings/SettingsView.h"

class QAction;
class QMenu;
class QMenuBar;
class QScreen;
class QWidget;

namespace vistrel {
class CaptureEngine;
namespace views {
class EditorView;
class WindowPlacementGuard;
}  // namespace views

// The application: its windows ("scenes") and its menu commands.
//
// Windows, each single-instance (opening one that exists brings it forward):
//   "recorder"  "Record"                   the floating recorder bar; the only window at launch
//   "export"    "Export to Final Cut Pro"  950 × 700, opened on request
//   "settings"  "Settings"                 the settings window, opened by "Settings…"
// Closing a window destroys it; the next opening builds it anew. Any window of the application
// (the bar, its popovers, sheets, alerts, the webcam preview, an editor…) whose X window another
// client destroys is closed as its user's close does. Every window but the bar (which
// places itself) opens centred in the available area of the bar's screen, below the bar and no
// larger than that room; every other window the application shows (dialogs, alerts, sheets)
// opens whole on the available area and clear of the bar too (`views::WindowPlacementGuard`).
// Project documents ("*.vistrel") open in editor windows, one per file: File → Open… (Ctrl+O),
// or the paths given on the command line; File → Save (Ctrl+S) saves the active one.
//
// Menus: the application menu ("Settings…", "Check for Updates…", "Quit"), File, Recording,
// Export and Help, held by one parentless menu bar and shown as the recorder bar's context
// menu. Their commands are application-wide shortcuts in every window of the application.
class OrvaneVistrelApp : public QObject {
    Q_OBJECT
public:
    static constexpr char recorderID[] = "recorder";
    static constexpr char recorderTitle[] = "Record";
    static constexpr char exportID[] = "export";
    static constexpr char exportTitle[] = "Export to Final Cut Pro";
    static constexpr char settingsID[] = "settings";
    static constexpr char settingsTitle[] = "Settings";
    static constexpr char applicationName[] = "Orvane Vistrel";

    struct Services {
        views::RecordingSources recordings;
        views::AccessibilityTrust accessibility = views::AccessibilityTrust::system();
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        // The recorder bar's floating webcam preview (null: none) and its folder opener (null: the
        // desktop's default application).
        views::WebcamPreview* webcamPreview = nullptr;
        std::function<void(const std::filesystem::path&, views::OpenFailed)> openFolder;
        // The capture engine the editors' diagnostics read (the shared one when null).
        CaptureEngine* engine = nullptr;
        // Asks for a project document to open (File → Open…); the default shows a file dialog.
        std::function<std::optional<std::filesystem::path>()> chooseDocument;
        // Tells the user that something failed; the default shows a message box.
        std::function<void(const QString& title, const QString& detail)> reportError;
    };

    explicit OrvaneVistrelApp(Services services, QObject* parent = nullptr);
    ~OrvaneVistrelApp() override;

    // Opens the window with the identifier, or brings the existing one forward. Null for an
    // unknown identifier.
    QWidget* openWindow(const QString& id);
    // The open window with the identifier, or null.
    QWidget* window(const QString& id) const;

    // Opens the project document at `path` in an editor window, or brings the window that
    // shows it forward. A document that cannot be read is reported and nothing opens (null).
    views::EditorView* openDocument(const std::filesystem::path& path);
    // File → Open…: asks for a document and opens it.
    void openDocumentFromDialog();
    // Closes every editor window, each asking about its unsaved edits; false when one stays open.
    bool closeEditorWindows();
    // File → Close Window (Ctrl+W): closes the active editor, export or settings window as its
    // own close does (an editor with unsaved edits asks first), or the feedback sheet as its
    // Cancel does; the bar and alerts are left alone.
    void closeActiveWindow();
    // Quits (the Quit command, SIGTERM and SIGINT): documents with unsaved edits ask first, and
    // one the user keeps open cancels the quit.
    void quit();
    // The open editor windows, oldest first.
    QList<views::EditorView*> editorWindows() const;

    // The menu bar with the application menu and the four command menus.
    QMenuBar* menuBar() const { return menuBar_; }
    // Every command of the menus, in menu order (separators left out).
    QList<QAction*> commands() const;
    // The command with this exact text, or null.
    QAction* command(const QString& text) const;

private:
    class DestroyedWindowWatch;
    QWidget* makeWindow(const QString& id);
    // The screen new windows open on: the bar's, else the primary screen.
    QScreen* placementScreen() const;
    void buildMenus();
    // The feedback sheet over `over`'s window, with the commands.
    void presentFeedbackSheet(QWidget* over, const QString& origin, std::function<void()> closed);
    QAction* addCommand(QMenu* menu, const QString& text, const QKeySequence& shortcut,
                        std::function<void()> action);

    Services services_;
    views::WindowPlacementGuard* placement_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QList<QAction*> commands_;
    std::map<QString, QPointer<QWidget>> windows_;
    QList<QPointer<views::EditorView>> editors_;
    std::unique_ptr<DestroyedWindowWatch> destroyedWindows_;
};

}  // namespace vistrel
