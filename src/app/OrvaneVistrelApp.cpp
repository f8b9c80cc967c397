#include "app/OrvaneVistrelApp.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "core/capture/CaptureEngine.h"
#include "core/editor/OrvaneProject.h"
#include "core/services/NotificationCenter.h"
#include "core/support/Log.h"
#include "core/support/MemoryPolicy.h"
#include "designkit/OrvaneShapedWindow.h"
#include "designkit/X11WindowProperties.h"
#include "views/components/Alert.h"
#include "views/components/ExcludeFromScreenCapture.h"
#include "views/components/OwnPressNotes.h"
#include "views/components/WindowPlacement.h"
#include "views/editor/EditorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/export/FCPExportView.h"
#include "views/feedback/FeedbackSheet.h"
#include "views/recorder/RecorderView.h"

namespace vistrel {
namespace {

void post(const QString& name) { NotificationCenter::defaultCenter().post(name); }

void bringForward(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    // A window no window manager manages (the bar) takes the keyboard itself: never from a
    // full-screen window, which would then be stacked with the others.
    if (!(window->windowFlags() & Qt::X11BypassWindowManagerHint) || !designkit::keyboardHeldByFullScreenWindow())
        window->activateWindow();
}

// A window that previews or exports recordings is a piece of work on pictures while it is open.
// The work ends as the window is about to be destroyed, before its previews free their buffers.
class PictureWorkWhileOpen : public QObject {
public:
    explicit PictureWorkWhileOpen(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DeferredDelete) work_.reset();
        return false;
    }

private:
    std::optional<PictureWork> work_{std::in_place};
};

// What a window the application opened leaves behind goes with it. The style draws sliders,
// scroll bars and buttons once into the shared pixmap cache, under names that hold the palette of
// the window they were drawn for. A closed window's entries are never asked for again, yet would
// stay until the cache's 10 MB limit: each export window opened after a recording would leave
// about 100 kB behind. They go with the window. The memory its previews, exports and pictures
// freed goes back to the system once the window and its children are gone (a turn of the event
// loop later).
void releaseMemoryWhenDestroyed(QWidget* window, QObject* context) {
    QObject::connect(window, &QObject::destroyed, context, [context] {
        QPixmapCache::clear();
        QTimer::singleShot(0, context, [] { releaseFreedMemory(); });
    });
}

// The window of the application whose native window is `id`: any of them, the bar, its popovers,
// sheets, alerts, the webcam preview, the other windows and the editors; null for none. The
// QWindow's own id: Qt may have replaced the native window without telling the widget.
QWidget* windowWithNativeId(std::uint32_t id) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QWindow* handle = window->windowHandle();
        if (handle && handle->handle() && handle->winId() == id) return window;
    }
    return nullptr;
}

// The widget's native window is gone: the next show makes a new one rather than map the dead one.
void forgetNativeWindow(QWidget* window) {
    if (QWindow* handle = window->windowHandle()) handle->destroy();
}

QString nameForLog(const QWidget* window) {
    if (const QString title = views::shownWindowTitle(window); !title.isEmpty()) return title;
    if (!window->objectName().isEmpty()) return window->objectName();
    return QString::fromLatin1(window->metaObject()->className());
}

// The windows shown for `window` (its alerts and sheets: Qt names it their transient parent) name
// its new native window as the one they stand for, and stand above it. Qt names it only when it
// maps them: they would go on naming the destroyed one, and a window manager would no longer
// keep them above the window they block.
void keepDialogsAbove(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* owner = window->windowHandle();
    if (!x11 || !x11->connection() || !owner) return;
    const platform::X11WindowProperties properties(x11->connection());
    for (QWidget* dialog : QApplication::topLevelWidgets()) {
        const QWindow* handle = dialog->windowHandle();
        if (!dialog->isVisible() || !handle || !handle->handle() || handle->transientParent() != owner)
            continue;
        properties.setTransientFor(static_cast<std::uint32_t>(handle->winId()),
                                   static_cast<std::uint32_t>(owner->winId()));
        dialog->raise();
    }
    properties.flush();
}

// Shows the window again in a new native window while it is still shown on `destroyed`, the
// native window another client destroyed (a window that closed meanwhile, or that was shown anew
// already, is left alone): where it stood, above the others, below its open alerts and sheets.
// The keyboard stays where it is (with the alert its close raised, say).
void showAgainInNewNativeWindow(QWidget* window, std::uint32_t destroyed) {
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->handle() || handle->winId() != destroyed) return;
    window->hide();
    forgetNativeWindow(window);
    window->show();
    window->raise();
    keepDialogsAbove(window);
}

// A window whose native window another client destroyed is closed as its user's close does: a
// sheet or an alert is cancelled and lets go of the window it blocked, a popover lowers its
// flag, the bar goes while no recording runs. One that stays open (its user kept the unsaved
// edits the close asked about; the bar while a recording goes on) shows again in a new native
// window at once: also while its close asks in an alert of its own (an event loop of the alert's,
// where the zero timer below runs), and when an alert its close raised before was open already
// (its close is under way, so this one does nothing).
void closeDestroyedWindow(QWidget* window, std::uint32_t destroyed) {
    if (!window->isVisible()) {
        forgetNativeWindow(window);  // nothing to close
        return;
    }
    log::diagnostic("ℹ️ The window “" + nameForLog(window).toStdString() +
                    "” was destroyed by another program: it is closed");
    QPointer<QWidget> alive(window);
    QTimer::singleShot(0, window, [alive, destroyed] {
        if (alive) showAgainInNewNativeWindow(alive, destroyed);
    });
    window->close();
    if (!alive) return;
    if (!alive->isVisible())
        forgetNativeWindow(alive);
    else
        showAgainInNewNativeWindow(alive, destroyed);
}

}  // namespace

// Hears X windows being destroyed. A window of ours destroyed by another client (as some desktop
// tools close windows, XDestroyWindow) is gone from the screen for good, and Qt does not hear of
// it: the widget would stay, shown as far as Qt knows, and bringing it forward would show nothing.
class OrvaneVistrelApp::DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    explicit DestroyedWindowWatch(std::function<void(std::uint32_t)> destroyed)
        : destroyed_(std::move(destroyed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DestroyedWindowWatch() override {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        if (const auto window = platform::X11WindowProperties::destroyNotifyWindow(message))
            destroyed_(*window);
        return false;
    }

private:
    std::function<void(std::uint32_t)> destroyed_;
};

OrvaneVistrelApp::OrvaneVistrelApp(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), placement_(new views::WindowPlacementGuard(this)) {
    // A press on any of the application's windows (the recorder bar's buttons) is no click of a
    // recording, whatever the window does at once in answer to it.
    views::noteOwnPressesForGlobalInput();
    buildMenus();
    destroyedWindows_ = std::make_unique<DestroyedWindowWatch>([this](std::uint32_t window) {
        if (QWidget* gone = windowWithNativeId(window))
            // After the event in hand: closing may ask about unsaved edits in an alert of its own.
            QTimer::singleShot(0, gone, [gone, window] { closeDestroyedWindow(gone, window); });
    });
}

OrvaneVistrelApp::~OrvaneVistrelApp() {
    destroyedWindows_.reset();
    for (auto& [id, window] : windows_) delete window.data();
    for (auto& editor : editors_) delete editor.data();
    delete menuBar_;
}

void OrvaneVistrelApp::buildMenus() {
    menuBar_ = new QMenuBar(nullptr);  // the application's menu bar, not a window's
    // The menus open as submenus of the bar's context menu: kept out of recordings like the bar.
    const auto addMenu = [this](const QString& title) {
        QMenu* menu = menuBar_->addMenu(title);
        views::excludeFromScreenCapture(menu);
        return menu;
    };

    QMenu* app = addMenu(QString::fromLatin1(applicationName));
    addCommand(app, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
               [this] { openWindow(QString::fromLatin1(settingsID)); });
    addCommand(app, QStringLiteral("Check for Updates…"), {}, [this] {
        if (services_.checkForUpdates) services_.checkForUpdates();
    });
    app->addSeparator();
    addCommand(app, QStringLiteral("Quit Orvane Vistrel"), QKeySequence(Qt::CTRL | Qt::Key_Q),
               [this] { quit(); });

    QMenu* file = addMenu(QStringLiteral("File"));
    addCommand(file, QStringLiteral("New Recording"), QKeySequence(Qt::CTRL | Qt::Key_N),
               [this] { openWindow(QString::fromLatin1(recorderID)); });
    file->addSeparator();
    addCommand(file, QStringLiteral("New Project"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [] {});
    file->addSeparator();
    addCommand(file, QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O),
               [this] { openDocumentFromDialog(); });
    addCommand(file, QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W),
               [this] { closeActiveWindow(); });
    addCommand(file, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [] {
        if (auto* editor = qobject_cast<views::EditorView*>(QApplication::activeWindow())) editor->save();
    });

    QMenu* recording = addMenu(QStringLiteral("Recording"));
    addCommand(recording, QStringLiteral("Start Recording"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
               [] { post(NotificationName::startRecording); });
    addCommand(recording, QStringLiteral("Stop Recording"), QKeySequence(Qt::CTRL | Qt::Key_Period),
               [] { post(NotificationName::stopRecording); });

    QMenu* exports = addMenu(QStringLiteral("Export"));
    addCommand(exports, QStringLiteral("Export Video..."), QKeySequence(Qt::CTRL | Qt::Key_E),
               [] { post(NotificationName::exportVideo); });
    addCommand(exports, QStringLiteral("Export to Final Cut Pro..."),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [] { post(NotificationName::exportFCPXML); });

    QMenu* help = addMenu(QStringLiteral("Help"));
    addCommand(help, QStringLiteral("Send Feedback…"), QKeySequence(Qt::CTRL | Qt::Key_Question),
               [] { post(NotificationName::showFeedbackSheet); });
}

QAction* OrvaneVistrelApp::addCommand(QMenu* menu, const QString& text, const QKeySequence& shortcut,
                                      std::function<void()> action) {
    QAction* command = menu->addAction(text);
    command->setShortcut(shortcut);
    command->setShortcutContext(Qt::ApplicationShortcut);
    connect(command, &QAction::triggered, this, [action = std::move(action)] { action(); });
    commands_.append(command);
    return command;
}

QList<QAction*> OrvaneVistrelApp::commands() const { return commands_; }

QList<views::EditorView*> OrvaneVistrelApp::editorWindows() const {
    QList<views::EditorView*> open;
    for (const auto& editor : editors_)
        if (editor) open.append(editor.data());
    return open;
}

views::EditorView* OrvaneVistrelApp::openDocument(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (error) canonical = std::filesystem::absolute(path);
    for (views::EditorView* editor : editorWindows()) {
        if (editor->document()->filePath() == canonical) {
            bringForward(editor);
            return editor;
        }
    }
    std::unique_ptr<views::ProjectDocument> document;
    try {
        document = views::ProjectDocument::open(canonical);
    } catch (const std::exception& e) {
        const QString title = QStringLiteral("The document “%1” could not be opened.")
                                  .arg(QString::fromStdString(path.filename().string()));
        // The alert says it in one sentence; the reader's own text goes to the log.
        const auto* openError = dynamic_cast<const views::ProjectOpenError*>(&e);
        log::diagnostic("❌ " + title.toStdString() + " " + (openError ? openError->detail() : e.what()));
        if (services_.reportError) {
            services_.reportError(title, QString::fromUtf8(e.what()));
        } else {
            std::unique_ptr<QMessageBox> box(views::makeAlert(
                QMessageBox::Warning, title, QString::fromUtf8(e.what()), QMessageBox::Ok, nullptr));
            box->exec();
        }
        return nullptr;
    }
    auto* editor = new views::EditorView(document.release(),
                                         services_.engine ? services_.engine : &CaptureEngine::shared());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    new PictureWorkWhileOpen(editor);
    releaseMemoryWhenDestroyed(editor, this);
    editor->addActions(commands_);
    // The feedback button shows the feedback sheet over this window, as from the editor.
    editor->presentFeedbackSheet = [this](QWidget* window, std::function<void()> closed) {
        presentFeedbackSheet(window, QStringLiteral("Editor"), std::move(closed));
    };
    editors_.append(editor);
    views::placeNewWindow(editor, placementScreen());
    bringForward(editor);
    return editor;
}

void OrvaneVistrelApp::presentFeedbackSheet(QWidget* over, const QString& origin,
                                            std::function<void()> closed) {
    // The sheet blocks the window it is shown over: the commands (Close Window among them) work
    // from the sheet itself, as from every other window.
    views::FeedbackSheet::present(over, origin, std::move(closed))->addActions(commands_);
}

bool OrvaneVistrelApp::closeEditorWindows() {
    for (views::EditorView* editor : editorWindows())
        if (!editor->close()) return false;
    return true;
}

void OrvaneVistrelApp::closeActiveWindow() {
    QWidget* active = QApplication::activeWindow();
    if (!active) return;
    auto* editor = qobject_cast<views::EditorView*>(active);
    const bool closes = (editor && editorWindows().contains(editor)) ||
                        active == window(QString::fromLatin1(exportID)) ||
                        active == window(QString::fromLatin1(settingsID)) ||
                        qobject_cast<views::FeedbackSheet*>(active);  // as its Cancel does
    if (closes) active->close();
}

void OrvaneVistrelApp::quit() {
    if (!closeEditorWindows()) return;
    if (services_.quit) services_.quit();
}

void OrvaneVistrelApp::openDocumentFromDialog() {
    std::optional<std::filesystem::path> chosen;
    if (services_.chooseDocument) {
        chosen = services_.chooseDocument();
    } else {
        // Opens in the recordings folder, where the recordings a project is made from live.
        const CaptureEngine* engine = services_.engine ? services_.engine : &CaptureEngine::shared();
        const QString file = QFileDialog::getOpenFileName(
            nullptr, QStringLiteral("Open"),
            QString::fromStdString(engine->configuration().effectiveSaveLocation().string()),
            QStringLiteral("Vistrel Projects (*.%1)")
                .arg(QString::fromLatin1(projectFileExtension.data(), projectFileExtension.size())));
        if (!file.isEmpty()) chosen = file.toStdString();
    }
    if (chosen) openDocument(*chosen);
}

QAction* OrvaneVistrelApp::command(const QString& text) const {
    for (QAction* command : commands_) {
        if (command->text() == text) return command;
    }
    return nullptr;
}

QWidget* OrvaneVistrelApp::window(const QString& id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.data();
}

QWidget* OrvaneVistrelApp::openWindow(const QString& id) {
    if (QWidget* existing = window(id)) {
        bringForward(existing);
        return existing;
    }
    QWidget* created = makeWindow(id);
    if (!created) return nullptr;
    created->setAttribute(Qt::WA_DeleteOnClose);
    releaseMemoryWhenDestroyed(created, this);
    created->addActions(commands_);  // the commands work from every window
    windows_[id] = created;
    if (id == QLatin1String(recorderID)) {
        // Shown after its chrome has been set up, so it never appears framed. It places itself.
        QTimer::singleShot(0, created, [created] { bringForward(created); });
    } else {
        views::placeNewWindow(created, placementScreen());
        bringForward(created);
    }
    return created;
}

QScreen* OrvaneVistrelApp::placementScreen() const {
    // New windows open where the user works with the bar; without it, on the primary screen.
    if (QWidget* bar = window(QString::fromLatin1(recorderID)); bar && bar->isVisible())
        return views::screenWhereItStands(bar);
    return QGuiApplication::primaryScreen();
}

QWidget* OrvaneVistrelApp::makeWindow(const QString& id) {
    if (id == QLatin1String(recorderID)) {
        views::RecorderServices recorder;
        recorder.webcamPreview = services_.webcamPreview;
        recorder.openWindow = [this](const QString& window) { openWindow(window); };
        recorder.terminate = [this] {
            if (services_.quit) services_.quit();
        };
        recorder.isAccessibilityTrusted = services_.accessibility.isTrusted;
        recorder.openFolder = services_.openFolder;
        // "Send Feedback…" (menu or settings popover) reaches the recorder, which presents the
        // feedback sheet over the bar and lowers its flag when the sheet closes.
        auto bar = std::make_shared<QPointer<views::RecorderView>>();
        recorder.presentFeedbackSheet = [this, bar] {
            QPointer<views::RecorderView> view = *bar;
            if (!view) return;
            presentFeedbackSheet(view, QStringLiteral("Recorder"), [view] {
                if (view) view->model().dismissFeedbackSheet();
            });
        };
        auto* window = new views::RecorderView(std::move(recorder));
        *bar = window;
        window->setWindowTitle(QString::fromLatin1(recorderTitle));
        // Without a global menu bar the menus are the bar's context menu.
        window->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(window, &QWidget::customContextMenuRequested, window, [this, window](const QPoint& at) {
            QMenu menu;
            views::excludeFromScreenCapture(&menu);  // the bar's own, as the bar: never recorded
            menu.addActions(menuBar_->actions());
            menu.exec(window->mapToGlobal(at));
        });
        return window;
    }
    if (id == QLatin1String(exportID)) {
        auto* view = new views::FCPExportView(services_.recordings);
        new PictureWorkWhileOpen(view);
        view->setWindowTitle(QString::fromLatin1(exportTitle));
        views::excludeFromScreenCapture(view);
        return view;
    }
    if (id == QLatin1String(settingsID)) {
        auto* view = new views::SettingsView(services_.accessibility);
        view->setWindowTitle(QString::fromLatin1(settingsTitle));
        views::excludeFromScreenCapture(view);
        return view;
    }
    return nullptr;
}

}  // namespace vistrel
