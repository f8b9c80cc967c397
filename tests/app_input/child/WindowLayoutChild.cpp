// The application's windows laid out on the screen they were opened on, looked at widget by
// widget: the shell with its recorder bar, then the export window (from the menu, with a
// recording, each tab, the quick export's options, the recordings beside it), the Settings
// window, the feedback sheet over the bar and an editor with camera keyframes, each placed by the
// application's own placement. With "--after-recording" it takes the recorder's road instead:
// Record and Stop clicked on the bar with the X server's pointer, a real recording of the screen,
// and the export window the recorder opens with it. For each window and state it prints one line
// per fault:
//   FAULT <window> / <state>: <what>
// and "DONE <windows looked at>" at the end. Run by WindowLayoutTest on X servers of its own, at
// the scale its environment sets (QT_SCALE_FACTOR, Xft.dpi).
//   vistrel_window_layout_child <recordings folder> <recording folder> <project file>
//   vistrel_window_layout_child --after-recording <recordings folder>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "app/OrvaneVistrelApp.h"
#include "core/capture/CaptureEngine.h"
#include "core/services/NotificationCenter.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvaneTrafficLights.h"
#include "views/components/WindowPlacement.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/FCPExportView.h"
#include "views/feedback/FeedbackSheet.h"
#include "views/recorder/RecorderView.h"
#include "views/settings/SettingsView.h"

namespace {

using namespace vistrel;

int faults = 0;
int looks = 0;  // windows and states looked at

void fault(const QString& where, const QString& what) {
    ++faults;
    std::printf("FAULT %s: %s\n", where.toUtf8().constData(), what.toUtf8().constData());
    std::fflush(stdout);
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString nameOf(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->accessibleName().isEmpty()) name += QStringLiteral(" \"%1\"").arg(w->accessibleName());
    else if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(label->text().left(40));
    else if (!w->objectName().isEmpty()) name += QStringLiteral(" (%1)").arg(w->objectName());
    return name;
}

// A round trip to the X server: what the application asked of it (a resize, a move) has been
// done and its events are queued by the time it returns.
void roundTrip() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
}

// Whether the window manager has taken the window in: it sets WM_STATE (NormalState) once it has
// placed the window's frame and mapped it, after telling the window where it stands.
bool managed(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->windowHandle()) return true;
    xcb_connection_t* c = x11->connection();
    // A window no window manager manages (the bar) is as settled as it will be.
    auto* attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window->windowHandle()->winId())), nullptr);
    const bool unmanaged = attributes && attributes->override_redirect;
    std::free(attributes);
    if (unmanaged) return true;
    const char name[] = "WM_STATE";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t wmState = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(atom);
    if (wmState == XCB_ATOM_NONE) return false;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window->windowHandle()->winId()), wmState, wmState, 0, 1),
        nullptr);
    const bool normal = reply && xcb_get_property_value_length(reply) >= 4 &&
                        *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == 1;
    std::free(reply);
    return normal;
}

bool animating(const QWidget* window) {
    for (const auto* animation : window->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running) return true;
    return false;
}

// Waits until the window shows, the window manager has taken it in (on a busy machine it may
// answer long after the server has mapped nothing yet), nothing in it moves any more (its
// animations have ended, unless `animated`: the recording bar's dot pulses all the time) and its
// geometry has held over round trips to the server (a resize it asked for has been answered).
bool settle(QWidget* window, bool animated = false) {
    QElapsedTimer clock;
    clock.start();
    QRect last;
    int held = 0;
    while (clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        roundTrip();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool shown = window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed() &&
                           managed(window);
        const QRect now = window->frameGeometry();
        held = shown && (animated || !animating(window)) && now == last ? held + 1 : 0;
        last = now;
        if (held >= 3) return true;
    }
    return false;
}

// The visible widgets a layout places (its own items and those of the layouts nested in it).
void laidOutBy(QLayout* layout, std::vector<QWidget*>& widgets) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (w->isVisible()) widgets.push_back(w);
        } else if (QLayout* nested = item->layout()) {
            laidOutBy(nested, widgets);
        }
    }
}

bool isScrolledContent(const QWidget* parent) {
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Every widget a layout places lies whole in its parent (unless the parent is a scroll area's
// viewport: its content scrolls), is no smaller than the least its layout may give it (a text
// that wraps as high as its lines), and overlaps none of the widgets the same layout places.
void checkLayouts(QWidget* window, const QString& where) {
    std::vector<QWidget*> parents{window};
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && w->layout()) parents.push_back(w);
    for (QWidget* parent : parents) {
        if (!parent->layout() || !parent->isVisible()) continue;
        std::vector<QWidget*> placed;
        laidOutBy(parent->layout(), placed);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            QWidget* w = placed[i];
            const QRect box = w->geometry();
            if (!isScrolledContent(parent) && !parent->rect().contains(box))
                fault(where, nameOf(w) + " " + rectText(box) + " is cut by " + nameOf(parent) + " " +
                                 rectText(parent->rect()));
            const QWidgetItem item(w);
            const QSize least = item.minimumSize();
            if (box.width() < least.width() || box.height() < least.height())
                fault(where, nameOf(w) + " is " + rectText(box) + ", less than its least " +
                                 QStringLiteral("%1x%2").arg(least.width()).arg(least.height()));
            if (item.hasHeightForWidth() && !qobject_cast<QAbstractScrollArea*>(w)) {
                const int needed = item.heightForWidth(box.width());
                if (needed > box.height())
                    fault(where, nameOf(w) + " is " + rectText(box) + ", its lines need " +
                                     QString::number(needed) + " high");
            }
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                const QRect both = box.intersected(placed[j]->geometry());
                if (!both.isEmpty())
                    fault(where, nameOf(w) + " " + rectText(box) + " overlaps " + nameOf(placed[j]) + " " +
                                     rectText(placed[j]->geometry()));
            }
        }
    }
}

// The window's content scrolls only where its room holds less: a window with a part that scrolls
// is as large as the room it has in that direction.
void checkScrolling(QWidget* window, const QString& where) {
    const QRect room = views::availableRoom(window);
    const QRect frame = window->frameGeometry();
    const int slack = 2;  // a device pixel at 2× and the rounding of the frame to points
    // Areas that scroll a part of the window (a window's content, a form, a tab's panel); lists and
    // text fields scroll their own entries (the recordings list too).
    for (auto* area : window->findChildren<QScrollArea*>()) {
        bool list = false;
        for (QWidget* p = area; p && !list; p = p->parentWidget())
            list = qobject_cast<views::RecordingBrowserView*>(p) != nullptr;
        if (!area->isVisible() || list) continue;
        if (area->verticalScrollBar()->maximum() > 0 && frame.height() < room.height() - slack)
            fault(where, QStringLiteral("the content scrolls %1 high while the window is %2 of the %3 its "
                                        "room holds")
                             .arg(area->verticalScrollBar()->maximum())
                             .arg(frame.height())
                             .arg(room.height()));
        if (area->horizontalScrollBar()->maximum() > 0 && frame.width() < room.width() - slack)
            fault(where, QStringLiteral("the content scrolls %1 wide while the window is %2 of the %3 its "
                                        "room holds")
                             .arg(area->horizontalScrollBar()->maximum())
                             .arg(frame.width())
                             .arg(room.width()));
    }
    // One scroll reaches a part: nothing scrolls up and down inside a part that scrolls so.
    for (auto* inner : window->findChildren<QAbstractScrollArea*>()) {
        if (!inner->isVisible() || inner->verticalScrollBar()->maximum() <= 0) continue;
        for (QWidget* w = inner->parentWidget(); w && w != window; w = w->parentWidget()) {
            const auto* outer = qobject_cast<const QAbstractScrollArea*>(w);
            if (outer && outer->verticalScrollBar()->maximum() > 0)
                fault(where, nameOf(inner) + " scrolls inside " + nameOf(w) + ", which scrolls too");
        }
    }
    const QRect area = window->screen()->availableGeometry();
    if (!area.contains(frame)) fault(where, "the window " + rectText(frame) + " is off the area " + rectText(area));
}

// A read-out drawn over a picture (the editor's camera values) lies in it and leaves most of it
// to be seen: at most a quarter.
void checkReadOuts(QWidget* window, const QString& where) {
    for (auto* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->accessibleName() != QLatin1String("Camera")) continue;
        const QWidget* picture = label->parentWidget();
        if (!picture->rect().contains(label->geometry()))
            fault(where, "the camera read-out " + rectText(label->geometry()) + " is cut by its picture " +
                             rectText(picture->rect()));
        if (4 * label->width() * label->height() > picture->width() * picture->height())
            fault(where, "the camera read-out " + rectText(label->geometry()) + " covers more than a quarter of " +
                             "its picture " + rectText(picture->rect()));
    }
}

// The window's own buttons (close, minimise, zoom) lie clear: no control or content of the window
// is drawn over them, with every part that scrolls at its start and at its end. What is drawn
// there is each visible widget without visible children of its own (a row, a label, a button),
// cut to the parts of the window it shows in (its scroll areas' views).
void checkWindowButtonsClear(QWidget* window, const QString& where) {
    const auto* buttons = window->findChild<designkit::OrvaneTrafficLights*>();
    if (!buttons || !buttons->isVisible()) return;
    const auto shownPart = [window](const QWidget* w) {
        QRect part(w->mapTo(window, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            part &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        return part;
    };
    const auto look = [&](const QString& scrolled) {
        QCoreApplication::processEvents();
        const QRect clear = shownPart(buttons);
        if (clear.size() != buttons->size()) return;  // scrolled away with the content's top
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || w == buttons || buttons->isAncestorOf(w) || w->isAncestorOf(buttons) ||
                w->objectName() == QLatin1String("orvaneFocusRing"))
                continue;
            bool leaf = true;
            for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible()) leaf = false;
            if (!leaf) continue;
            const QRect part = shownPart(w);
            if (part.intersects(clear))
                fault(where, nameOf(w) + " " + rectText(part) + " lies under the window buttons " +
                                 rectText(clear) + scrolled);
        }
    };
    const auto areas = window->findChildren<QAbstractScrollArea*>();
    const auto scrollAll = [&](bool toEnd) {
        for (auto* area : areas)
            for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                bar->setValue(toEnd ? bar->maximum() : bar->minimum());
    };
    look(QString());
    scrollAll(true);
    look(QStringLiteral(" (everything scrolled to its end)"));
    scrollAll(false);
}

// The editor never scrolls sideways where its room holds the inspector's column beside what the
// main column's own rows need (and a scroll bar), and shows the inspector whole across.
void checkEditorWidth(views::EditorView* editor, const QString& where) {
    auto* area = editor->findChild<views::WindowContentScrollArea*>();
    QWidget* inspector = editor->panel(0);
    QWidget* column = editor->panelColumn();
    QLayout* row = column && column->parentWidget() ? column->parentWidget()->layout() : nullptr;
    QWidget* main = row && row->count() > 0 ? row->itemAt(0)->widget() : nullptr;
    if (!area || !inspector || !inspector->isVisible() || !main || !main->layout()) return;
    const QRect room = views::availableRoom(editor);
    const QMargins frame(editor->geometry().left() - editor->frameGeometry().left(),
                         editor->geometry().top() - editor->frameGeometry().top(),
                         editor->frameGeometry().right() - editor->geometry().right(),
                         editor->frameGeometry().bottom() - editor->geometry().bottom());
    const int needed = QWidgetItem(column).minimumSize().width() + main->layout()->minimumSize().width() +
                       area->verticalScrollBar()->sizeHint().width();
    if (room.width() - frame.left() - frame.right() < needed) return;
    if (area->horizontalScrollBar()->maximum() > 0)
        fault(where,
              QStringLiteral("the editor scrolls %1 sideways, though its room (%2 wide) holds the inspector "
                             "beside the main column's rows (%3)")
                  .arg(area->horizontalScrollBar()->maximum())
                  .arg(room.width())
                  .arg(needed));
    const QRect shown(inspector->mapTo(area->viewport(), QPoint(0, 0)), inspector->size());
    if (shown.left() < 0 || shown.right() > area->viewport()->width() - 1)
        fault(where, "the inspector " + rectText(shown) + " is cut by the view " +
                         rectText(area->viewport()->rect()));
}

QWidget* bar = nullptr;

// Every window opens clear of the recorder bar (every one fits beside it: what does not fit
// scrolls).
void checkClearOfTheBar(QWidget* window, const QString& where) {
    if (!bar || !bar->isVisible()) return;
    if (window->frameGeometry().intersects(bar->frameGeometry()))
        fault(where, "the window " + rectText(window->frameGeometry()) + " lies under the bar " +
                         rectText(bar->frameGeometry()));
}

void look(QWidget* window, const QString& where) {
    ++looks;
    if (!settle(window)) {
        fault(where, "the window did not settle (shown, still) within 30 s");
        return;
    }
    checkLayouts(window, where);
    checkScrolling(window, where);
    checkReadOuts(window, where);
    checkClearOfTheBar(window, where);
    checkWindowButtonsClear(window, where);
    if (auto* editor = qobject_cast<views::EditorView*>(window)) checkEditorWidth(editor, where);
}

bool waitFor(const std::function<bool()>& condition, int limitMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Clicks the middle of `control` with the X server's own pointer, as a user does. The server counts
// pixels: the control's place in points times its window's pixels a point (the screen begins at 0,0).
void clickOnScreen(QWidget* control) {
    const QWindow* handle = control->window()->windowHandle();
    const QPointF centre =
        QPointF(control->mapToGlobal(control->rect().center())) * (handle ? handle->devicePixelRatio() : 1.0);
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(qRound(centre.x())),
                   QString::number(qRound(centre.y())), QStringLiteral("click"), QStringLiteral("1")});
    waitFor([&] { return xdotool.state() == QProcess::NotRunning; });
}

// The window (with its frame) lies in the room below the bar's window as it shows now, centred
// along its height: a window as high as the room opens where the room begins.
void checkCentredBelowTheBar(QWidget* window, const QString& where) {
    const QRect area = window->screen()->availableGeometry();
    const int barBottom = bar->frameGeometry().bottom();
    const QRect room(area.left(), barBottom + 1, area.width(), area.bottom() - barBottom);
    const QRect frame = window->frameGeometry();
    const int above = frame.top() - room.top(), below = room.bottom() - frame.bottom();
    if (above < 0 || below < 0 || std::abs(above - below) > 1)
        fault(where, "the window " + rectText(frame) + " is not centred in the room below the bar " +
                         rectText(room) + QStringLiteral(" (%1 above it, %2 below)").arg(above).arg(below));
}

// How high a preview still shows its picture: the export window's preview may give up height down
// to this, so that its action rows stay in view.
constexpr int kSmallPreview = 100;

// With a recording, the export window's action rows (Export as GIF, the quick export's switch,
// Export to FCP) lie in the part of the window's content in view, nothing scrolled, wherever the
// room holds them with a smaller preview.
void checkActionRowsInView(views::FCPExportView* window, const QString& where) {
    auto* area = window->findChild<views::WindowContentScrollArea*>();
    const views::ExportSettingsView* view = window->settingsView();
    if (!area || !area->widget() || !view) {
        fault(where, QStringLiteral("no content or no recording shown"));
        return;
    }
    const QWidget* viewport = area->viewport();
    const int needed = area->widget()->height() - view->preview()->height() + kSmallPreview;
    if (needed > viewport->height()) return;  // too little room even so: the content scrolls
    const QString rows[] = {QStringLiteral("Export as GIF"),
                            QStringLiteral("Quick Export — finished video file, no Final Cut Pro needed"),
                            QStringLiteral("Export to FCP")};
    for (const QString& name : rows) {
        const QWidget* control = nullptr;
        for (const auto* w : view->findChildren<QWidget*>()) {
            const auto* button = qobject_cast<const QAbstractButton*>(w);
            if (w->isVisible() && (w->accessibleName() == name || (button && button->text() == name)))
                control = w;
        }
        if (!control) {
            fault(where, "no control \"" + name + "\"");
            continue;
        }
        const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
        if (!viewport->rect().contains(shown))
            fault(where, "\"" + name + "\" " + rectText(shown) + " is out of the view " +
                             rectText(viewport->rect()) +
                             QStringLiteral(", though with a preview %1 high the rows need %2")
                                 .arg(kSmallPreview)
                                 .arg(needed));
    }
}

// The recorder's road: Record clicked on the bar, a picture of the screen in the movie, Stop
// clicked on the recording bar, and the export window the recorder then opens with the new
// recording selected.
void lookAfterARecording(views::RecorderView* recorder, OrvaneVistrelApp& application) {
    CaptureEngine& engine = recorder->model().engine();
    clickOnScreen(recorder->recordButton());
    if (!waitFor([&] { return engine.isRecording() && recorder->stopButton()->isVisible(); })) {
        fault(QStringLiteral("recording"), QStringLiteral("no recording after a click on Record"));
        return;
    }
    if (!waitFor([&] { return engine.statistics().framesWritten > 0; })) {
        fault(QStringLiteral("recording"), QStringLiteral("no picture in the recording"));
        return;
    }
    if (!settle(recorder, true)) {
        fault(QStringLiteral("recording"), QStringLiteral("the recording bar did not settle"));
        return;
    }
    clickOnScreen(recorder->stopButton());
    views::FCPExportView* exporter = nullptr;
    const bool opened = waitFor(
        [&] {
            exporter = qobject_cast<views::FCPExportView*>(
                application.window(QString::fromLatin1(OrvaneVistrelApp::exportID)));
            return !engine.isRecording() && exporter && exporter->settingsView() &&
                   exporter->settingsView()->model().state().duration > 0;
        },
        60000);
    if (!opened) {
        fault(QStringLiteral("recording"),
              QStringLiteral("no export window with the recording after a click on Stop"));
        return;
    }
    const QString where = QStringLiteral("export / after a recording");
    look(exporter, where);
    checkCentredBelowTheBar(exporter, where);
    checkActionRowsInView(exporter, where);
}

// The export window (from the menu, with the recording, each tab, the quick export's options and
// the recordings beside it), Settings, the feedback sheet and the editor.
void lookAtEveryWindow(OrvaneVistrelApp& application, const QString& recording,
                       const std::filesystem::path& project) {
    // The export window: from the menu, then with the recording, each tab, the quick export's
    // options, and the recordings beside it.
    auto* exporter = qobject_cast<views::FCPExportView*>(application.openWindow(QString::fromLatin1(OrvaneVistrelApp::exportID)));
    look(exporter, QStringLiteral("export / from the menu"));
    NotificationCenter::defaultCenter().post(NotificationName::openExportView,
                                             {{QStringLiteral("url"), QUrl::fromLocalFile(recording)}});
    QElapsedTimer loading;
    loading.start();
    while ((!exporter->settingsView() || exporter->settingsView()->model().state().duration <= 0) &&
           loading.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    views::ExportSettingsView* view = exporter->settingsView();
    if (!view || view->model().state().duration <= 0) {
        fault(QStringLiteral("export"), QStringLiteral("the recording did not load"));
    } else {
        const auto inEachTab = [&](const QString& state) {
            look(exporter, "export / " + state);
            const std::pair<ExportSettingsTab, const char*> tabs[] = {
                {ExportSettingsTab::webcam, "Webcam"},         {ExportSettingsTab::cursor, "Cursor"},
                {ExportSettingsTab::zoom, "Zoom"},             {ExportSettingsTab::background, "Background"},
                {ExportSettingsTab::captions, "Captions"},     {ExportSettingsTab::quality, "Quality"}};
            for (const auto& [tab, name] : tabs) {
                view->model().update([tab = tab](ExportSettingsState& s) { s.activeTab = tab; });
                look(exporter, "export / " + state + ", " + QString::fromLatin1(name) + " tab");
            }
            view->model().update([](ExportSettingsState& s) { s.activeTab.reset(); });
        };
        inEachTab(QStringLiteral("a recording"));
        view->model().update([](ExportSettingsState& s) { s.quickSettings.isEnabled = true; });
        inEachTab(QStringLiteral("quick export on"));
        exporter->showSidebar();
        inEachTab(QStringLiteral("quick export on, recordings shown"));
    }
    exporter->close();

    QWidget* settings = application.openWindow(QString::fromLatin1(OrvaneVistrelApp::settingsID));
    look(settings, QStringLiteral("settings"));
    settings->close();

    views::FeedbackSheet* sheet = views::FeedbackSheet::present(bar, QStringLiteral("Recorder"), {});
    look(sheet, QStringLiteral("feedback sheet"));
    sheet->close();

    views::EditorView* editor = application.openDocument(project);
    if (!editor) {
        fault(QStringLiteral("editor"), QStringLiteral("the project did not open"));
    } else {
        look(editor, QStringLiteral("editor"));
        // A zoom region selected: its editor makes the inspector's tab taller.
        if (!editor->document()->project().zoomRegions.empty()) {
            editor->state()->setSelectedZoomRegionId(editor->document()->project().zoomRegions.front().id);
            look(editor, QStringLiteral("editor, a zoom region selected"));
        }
        editor->close();
    }
}

// Counts the key presses the application receives (each once, however far it travels up).
class KeyPresses : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && key->timestamp() != last_) {
                last_ = key->timestamp();
                ++count;
            }
        }
        return false;
    }

private:
    quint64 last_ = 0;
};

KeyPresses* keys = nullptr;

// Presses `key` (xdotool's name for it) on the X server's keyboard, as a user does, and returns
// once the application has handled it.
bool press(const QString& key) {
    const int before = keys->count;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    waitFor([&] { return xdotool.state() == QProcess::NotRunning; });
    if (!waitFor([&] { return keys->count > before; })) return false;
    QCoreApplication::processEvents();  // what the key queued (the ring following the focus)
    return true;
}

// Where a control stands on its window's whole page: its place with every scroll area it sits in
// scrolled back to its start.
QRect placeOnPage(const QWidget* control) {
    QPoint at = control->mapTo(control->window(), QPoint(0, 0));
    for (const QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p))
            at += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return {at, control->size()};
}

// Whether `b` stands after `a` as one reads: beside it to the right in the same row (the middle
// of one lies within the other's height), or lower down.
bool readsAfter(const QRect& a, const QRect& b) {
    const auto within = [](int y, const QRect& r) { return y >= r.top() && y <= r.bottom(); };
    if (within(b.center().y(), a) || within(a.center().y(), b)) return b.center().x() > a.center().x();
    return b.center().y() > a.center().y();
}

// The control shows the ring and lies in view: whole in its window and in the view of every scroll
// area it sits in (as much of it as the view holds, where it is wider or higher than the view).
bool ringInView(QWidget* control) {
    if (!control || !designkit::showsFocusRing(control)) return false;
    QWidget* window = control->window();
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    QRect seen = box & window->rect();
    QSize wanted = box.size().boundedTo(window->size());
    for (QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (!area || area->viewport() != p) continue;
        seen &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        wanted = wanted.boundedTo(p->size());
    }
    return seen.width() >= wanted.width() && seen.height() >= wanted.height();
}

QString placeText(QWidget* control) { return nameOf(control) + " (" + rectText(placeOnPage(control)) + ")"; }

// From the window holding the keyboard, Tab walks round its controls: each one it reaches is
// scrolled into view with the ring around it, and (with `inOrder`) they come as they stand, top
// to bottom and left to right within a row; (with `backwards`) Shift+Tab walks the same round
// backwards. Returns the controls in Tab's order.
std::vector<QWidget*> walkWithTab(QWidget* window, const QString& where, bool inOrder, bool backwards) {
    ++looks;
    window->activateWindow();
    waitFor([&] { return window->isActiveWindow(); });
    window->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> order;
    for (int tab = 1; tab <= 90; ++tab) {
        if (!press(QStringLiteral("Tab"))) {
            fault(where, QStringLiteral("Tab %1 did not reach the application").arg(tab));
            return order;
        }
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus == window) {
            fault(where, QStringLiteral("Tab %1 left the keyboard on no control").arg(tab));
            return order;
        }
        if (!order.empty() && focus == order.front()) break;
        if (!waitFor([&] { return ringInView(focus); }, 5000))
            fault(where, QStringLiteral("Tab %1 reached ").arg(tab) + placeText(focus) +
                             ", which shows no ring in view");
        order.push_back(focus);
    }
    if (order.size() < 2) fault(where, QStringLiteral("Tab reached fewer than two controls"));
    if (inOrder)
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (!readsAfter(placeOnPage(order[i]), placeOnPage(order[i + 1])))
                fault(where, "Tab goes from " + placeText(order[i]) + " to " + placeText(order[i + 1]));
    if (!backwards) return order;
    window->setFocus(Qt::OtherFocusReason);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!press(QStringLiteral("shift+Tab"))) {
            fault(where, QStringLiteral("Shift+Tab did not reach the application"));
            break;
        }
        QWidget* focus = QApplication::focusWidget();
        QWidget* expected = order[order.size() - 1 - i];
        if (focus != expected) {
            fault(where, QStringLiteral("Shift+Tab %1 reached ").arg(i + 1) +
                             (focus ? placeText(focus) : QStringLiteral("nothing")) + " rather than " +
                             placeText(expected));
            break;
        }
        if (!waitFor([&] { return ringInView(focus); }, 5000))
            fault(where, QStringLiteral("Shift+Tab %1 reached ").arg(i + 1) + placeText(focus) +
                             ", which shows no ring in view");
    }
    return order;
}

// In Settings the arrow keys move the keyboard only between the controls that show the ring (the
// ones Tab reaches), or leave it where it is.
void arrowsInSettings(QWidget* settings, const std::vector<QWidget*>& controls) {
    const QString where = QStringLiteral("settings, arrow keys");
    ++looks;
    for (QWidget* control : controls) {
        for (const QString& key : {QStringLiteral("Right"), QStringLiteral("Left"), QStringLiteral("Down"),
                                   QStringLiteral("Up")}) {
            control->setFocus(Qt::TabFocusReason);
            settings->setAttribute(Qt::WA_KeyboardFocusChange);
            // The control in view to begin with: what is checked is where the key takes the keyboard.
            for (QWidget* p = control->parentWidget(); p && p != settings; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(control, 8, 8);
            if (!waitFor([&] { return QApplication::focusWidget() == control && ringInView(control); },
                         5000)) {
                fault(where, placeText(control) + " shows no ring in view with the keyboard on it");
                continue;
            }
            if (!press(key)) {
                fault(where, key + " did not reach the application");
                continue;
            }
            QWidget* focus = QApplication::focusWidget();
            const bool ringed = std::find(controls.begin(), controls.end(), focus) != controls.end();
            if (!ringed || !waitFor([&] { return ringInView(focus); }, 5000))
                fault(where, key + " on " + placeText(control) + " moved the keyboard to " +
                                 (focus ? placeText(focus) : QStringLiteral("nothing")) +
                                 ", which shows no ring");
        }
    }
}

// The keyboard in the export window (with the recording, each tab, the recordings beside it), in
// Settings and in the editor.
void walkEveryWindow(OrvaneVistrelApp& application, const QString& recording,
                     const std::filesystem::path& project) {
    auto* exporter = qobject_cast<views::FCPExportView*>(
        application.openWindow(QString::fromLatin1(OrvaneVistrelApp::exportID)));
    NotificationCenter::defaultCenter().post(NotificationName::openExportView,
                                             {{QStringLiteral("url"), QUrl::fromLocalFile(recording)}});
    waitFor(
        [&] { return exporter->settingsView() && exporter->settingsView()->model().state().duration > 0; });
    views::ExportSettingsView* view = exporter->settingsView();
    if (!view || view->model().state().duration <= 0) {
        fault(QStringLiteral("export, keyboard"), QStringLiteral("the recording did not load"));
    } else {
        settle(exporter);
        walkWithTab(exporter, QStringLiteral("export, keyboard, a recording"), true, true);
        const std::pair<ExportSettingsTab, const char*> tabs[] = {
            {ExportSettingsTab::webcam, "Webcam"},     {ExportSettingsTab::cursor, "Cursor"},
            {ExportSettingsTab::zoom, "Zoom"},         {ExportSettingsTab::background, "Background"},
            {ExportSettingsTab::captions, "Captions"}, {ExportSettingsTab::quality, "Quality"}};
        for (const auto& [tab, name] : tabs) {
            view->model().update([tab = tab](ExportSettingsState& s) { s.activeTab = tab; });
            settle(exporter);
            walkWithTab(exporter, "export, keyboard, " + QString::fromLatin1(name) + " tab", true,
                        tab == ExportSettingsTab::captions);
        }
        exporter->showSidebar();
        waitFor([&] { return !exporter->browser()->rows().empty(); });
        settle(exporter);
        walkWithTab(exporter, QStringLiteral("export, keyboard, Quality tab, recordings shown"), true, true);
    }
    exporter->close();

    QWidget* settings = application.openWindow(QString::fromLatin1(OrvaneVistrelApp::settingsID));
    settle(settings);
    arrowsInSettings(settings, walkWithTab(settings, QStringLiteral("settings, keyboard"), true, true));
    settings->close();

    if (views::EditorView* editor = application.openDocument(project)) {
        settle(editor);
        walkWithTab(editor, QStringLiteral("editor, keyboard"), false, false);
        editor->close();
    } else {
        fault(QStringLiteral("editor, keyboard"), QStringLiteral("the project did not open"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaneVistrel"));
    QApplication qtApp(argc, argv);
    const bool afterRecording = argc == 3 && QByteArray(argv[1]) == "--after-recording";
    const bool keyboard = argc == 5 && QByteArray(argv[1]) == "--keyboard";
    if (argc < 4 && !afterRecording) {
        std::fprintf(stderr,
                     "usage: %s <recordings folder> <recording folder> <project file>\n"
                     "       %s --keyboard <recordings folder> <recording folder> <project file>\n"
                     "       %s --after-recording <recordings folder>\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    designkit::applyOrvaneApplicationStyle(qtApp);
    const int first = keyboard ? 2 : 1;
    const std::filesystem::path recordings = afterRecording ? argv[2] : argv[first];
    KeyPresses presses;
    keys = &presses;
    qtApp.installEventFilter(&presses);

    OrvaneVistrelApp::Services services;
    services.recordings.recordingsFolder = [recordings] { return recordings; };
    services.quit = [] {};
    OrvaneVistrelApp application(std::move(services));
    bar = application.openWindow(QString::fromLatin1(OrvaneVistrelApp::recorderID));
    if (!settle(bar)) fault(QStringLiteral("bar"), QStringLiteral("the bar did not show"));

    if (afterRecording)
        lookAfterARecording(qobject_cast<views::RecorderView*>(bar), application);
    else if (keyboard)
        walkEveryWindow(application, QString::fromLocal8Bit(argv[3]), argv[4]);
    else
        lookAtEveryWindow(application, QString::fromLocal8Bit(argv[2]), argv[3]);
    std::printf("DONE %d\n", looks);
    std::fflush(stdout);
    return faults == 0 ? 0 : 1;
}
