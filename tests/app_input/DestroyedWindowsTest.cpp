// Windows of the real application that another client destroys (`xdotool windowclose`, an
// XDestroyWindow, as some desktop tools close windows), on an X server of the test's own with
// openbox: each is closed as if its user had closed it, leaves nothing behind that holds the
// application (a modal sheet, a popover's grab, a held camera), and opens again with the next
// thing that opens it. The bar of a recording stays, and the recording goes on: its bar shows
// again at once and the recording ends as ever. An editor with unsaved edits shows again at once
// below the alert that asks about them, and keeps them when the alert is cancelled.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 800;

// The application's threads that read a camera now (they carry the camera's thread name).
int cameraThreads(const test::RunningApp& app) {
    int count = 0;
    const std::filesystem::path tasks = "/proc/" + app.processId().toStdString() + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name == "vistrel.camera";
    }
    return count;
}

// One run of the application on the suite's X server with openbox, and what a user does with it.
class Session {
public:
    Session(const test::PrivateDisplay& display, const std::string& pulse, bool withDocument) {
        OrvaneProject project;
        project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 12));
        ZoomRegion region;
        region.endTime = 6;
        region.zoomLevel = 2;
        project.zoomRegions = {region};
        saveProjectFile(project, document());
        extra_ = test::recordingHome(home_.path(), pulse);
        extra_.insert("VISTREL_GENERATED_CAMERA", "1");  // this machine has no camera
        display_ = display.name();
        app_ = std::make_unique<test::RunningApp>(display_, home_.path(), arguments(withDocument), extra_);
    }

    test::RunningApp& app() { return *app_; }
    std::string output() const { return app_->output().toStdString(); }
    std::filesystem::path document() const { return home_ / "Demo.vistrel"; }
    QStringList arguments(bool withDocument) const {
        return withDocument ? QStringList{QString::fromStdString(document().string())} : QStringList{};
    }
    // Starts the application once more, as a user does: it hands over to the running one and
    // ends (held until then: a launch that goes away is ended).
    std::unique_ptr<test::RunningApp> launchAgain(bool withDocument) {
        return std::make_unique<test::RunningApp>(display_, home_.path(), arguments(withDocument), extra_);
    }

    static bool placed(const QRect& g) { return test::bar::placed(g, kScreenWidth); }
    // The bar's window, once it stands placed with its toolbar (`idle`) or its recording face.
    QString bar(bool idle = true) {
        QString found;
        test::waitUntil([&] {
            for (const QString& window : app_->windowsTitled("Record")) {
                const std::optional<QRect> g = app_->geometry(window);
                if (g && placed(*g) && (g->width() >= kToolbarWidth) == idle) found = window;
            }
            return !found.isEmpty() || !app_->started();
        });
        return found;
    }
    QRect geometryOf(const QString& window) const { return app_->geometry(window).value_or(QRect()); }

    // The popover open below the bar, once there is one (they carry the application's name).
    QString popover(int ms = 30000) {
        return app_->waitForWindowWhere(
            "OrvaneVistrel", [](const QRect& g) { return g.width() == kPopoverWidth; }, ms);
    }
    QString clickSettingsForPopover() {
        app_->click(test::bar::settingsButton(geometryOf(bar())));
        return popover();
    }
    // A click on the bar's Settings button opens its popover, the next closes it.
    bool barTakesClicks() {
        const QString opened = clickSettingsForPopover();
        if (opened.isEmpty()) return false;
        app_->click(test::bar::settingsButton(geometryOf(bar())));
        return app_->waitForWindowGone(opened);
    }

    // Escape in the window (a sheet's or alert's Cancel, a popover's close), typed into the window
    // or, for a popover, into the keyboard it holds; whether the window went.
    enum class Keyboard { focused, grabbed };
    testing::AssertionResult dismiss(const QString& window, Keyboard keyboard = Keyboard::focused) {
        if (keyboard == Keyboard::focused)
            app_->key(window, "Escape");
        else
            app_->xdotool({"key", "Escape"});
        if (!app_->waitForWindowGone(window)) return testing::AssertionFailure() << "Escape left it open";
        return testing::AssertionSuccess();
    }

    // Starts a recording with the bar's Record button; the bar with its recording face.
    QString startRecording() {
        app_->click(test::bar::recordButton(geometryOf(bar())));
        return bar(false);
    }
    // Ctrl+. in the bar stops it; whether the export window came with the recording, a movie
    // with pictures.
    testing::AssertionResult stopRecording(const QString& recordingBar) {
        app_->key(recordingBar, "ctrl+period");
        if (app_->waitForWindow("Export to Final Cut Pro").isEmpty())
            return testing::AssertionFailure() << "no export window after the recording";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ / "Recordings")) {
            if (entry.path().filename() != "screen.mov") continue;
            const test::media::FileFacts movie = test::media::probe(entry.path());
            if (const auto* video = movie.firstOf("video"); video && !video->packetPts.empty())
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "no movie with pictures in the recordings";
    }

    // "Recording in Progress" asks (a close of the recording's bar): Cancel, and the recording
    // goes on to its end.
    testing::AssertionResult cancelQuitAndStop() {
        const QString alert = app_->waitForWindow("Recording in Progress");
        if (alert.isEmpty()) return testing::AssertionFailure() << "no alert asked about the recording";
        if (auto cancelled = dismiss(alert); !cancelled) return cancelled;
        return stopRecording(bar(false));
    }

    // Drags the document's zoom region to the right in its editor window; the window, once its
    // title marks the edit ("Demo*"). The zoom lane is the first below the 24-point ruler at the
    // top of the window's 280-point timeline, 40 points tall: its middle lies 44 points below the
    // timeline's top; the region's bar covers the first half of the lane. A window just shown may
    // still be settling when the first drag comes: then it is dragged again.
    QString moveZoomRegion(const QString& editor) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QRect g = geometryOf(editor);
            const int y = g.bottom() + 1 - 280 + 44, from = g.x() + 300;
            app_->xdotool({"mousemove", QString::number(from), QString::number(y), "mousedown", "1"});
            for (int dx = 10; dx <= 120; dx += 10)
                app_->xdotool({"mousemove", QString::number(from + dx), QString::number(y)});
            app_->xdotool({"mouseup", "1"});
            const QString edited = app_->waitForWindow("Demo*", 10000);
            if (!edited.isEmpty()) return edited;
        }
        return {};
    }
    // The windows a window's WINDOW property names (xprop's "NAME(WINDOW): window id # 0x…, 0x…").
    QStringList windowsOf(const QString& window, const QString& property) const {
        QStringList windows;
        const QString list =
            app_->run("xprop", {window == "root" ? "-root" : "-id", window, property}).join("");
        for (const QString& id : list.section('#', 1).split(',', Qt::SkipEmptyParts))
            windows.append(QString::number(id.trimmed().toUInt(nullptr, 16)));
        return windows;
    }

    // Narrower than the toolbar (541 wide at 1×), wider than the recording's capsule (194); the
    // popovers' width.
    static constexpr int kToolbarWidth = 400, kPopoverWidth = 260;

private:
    test::TempDir home_;
    std::string display_;
    QProcessEnvironment extra_;
    std::unique_ptr<test::RunningApp> app_;
};

// A window the case destroys: how it opens, and what must hold after its destruction (the next
// thing that opens it shows it again).
struct DestroyedWindow {
    const char* name;
    bool withDocument = false;
    std::function<QString(Session&)> open;  // the window to destroy; empty when it did not open
    std::function<testing::AssertionResult(Session&)> afterwards;
};

void PrintTo(const DestroyedWindow& window, std::ostream* out) { *out << window.name; }

testing::AssertionResult shows(Session& session, const QString& title) {
    if (session.app().waitForWindow(title).isEmpty())
        return testing::AssertionFailure() << "no window “" << title.toStdString() << "”";
    return testing::AssertionSuccess();
}

const DestroyedWindow kWindows[] = {
    {"a popover of the bar", false, [](Session& s) { return s.clickSettingsForPopover(); },
     [](Session& s) {
         // The first click on its button opens it again.
         const QString again = s.clickSettingsForPopover();
         if (again.isEmpty()) return testing::AssertionFailure() << "a click on Settings opened no popover";
         return s.dismiss(again, Session::Keyboard::grabbed);
     }},
    {"the feedback sheet", false,
     [](Session& s) {
         s.app().key(s.bar(), "ctrl+question");
         return s.app().waitForWindow("Send Feedback");
     },
     [](Session& s) {
         // Nothing modal is left over the bar, and Ctrl+? shows the sheet again.
         if (!s.barTakesClicks()) return testing::AssertionFailure() << "the bar took no click";
         s.app().key(s.bar(), "ctrl+question");
         const QString sheet = s.app().waitForWindow("Send Feedback");
         if (sheet.isEmpty()) return testing::AssertionFailure() << "Ctrl+? showed no sheet";
         return s.dismiss(sheet);
     }},
    {"the webcam preview", false,
     [](Session& s) {
         // The camera indicator, while the camera is off, shows the preview and its picker.
         const QRect bar = s.geometryOf(s.bar());
         s.app().click(test::bar::cameraIndicator(bar));
         if (s.popover().isEmpty()) return QString();
         return s.app().waitForWindow("Webcam Preview");
     },
     [](Session& s) {
         // Closed as by its close button: the camera is let go.
         if (!test::waitUntil([&] { return cameraThreads(s.app()) == 0; }))
             return testing::AssertionFailure() << "the preview's camera still runs";
         // The picker's switch, off and on, shows it again.
         const QString picker = s.popover();
         const QRect open = s.geometryOf(picker);
         // The switch of "Enable Webcam", its first row, at the right edge of the panel's column.
         const QPoint enable = open.topLeft() + QPoint(226, 46);
         const auto flip = [&](bool on) {
             // Off, the picker lists no cameras: it is lower.
             const auto shown = [&](const QRect& g) { return (g.height() == open.height()) == on; };
             s.app().click(enable);
             const std::optional<QRect> g = s.app().waitForGeometry(picker, shown);
             return g && shown(*g);
         };
         if (!flip(false) || !flip(true))
             return testing::AssertionFailure() << "the picker's switch did nothing";
         const QString preview = s.app().waitForWindow("Webcam Preview");
         if (preview.isEmpty() || !test::waitUntil([&] { return cameraThreads(s.app()) == 1; }))
             return testing::AssertionFailure() << "the switch showed no preview";
         flip(false);
         if (!s.app().waitForWindowGone(preview)) return testing::AssertionFailure() << "the preview stayed";
         return s.dismiss(picker, Session::Keyboard::grabbed);
     }},
    {"the bar", false,
     [](Session& s) {
         // The settings window takes the keys once the bar has gone.
         s.app().key(s.bar(), "ctrl+comma");
         if (s.app().waitForWindow("Settings").isEmpty()) return QString();
         return s.bar();
     },
     [](Session& s) {
         // Ctrl+N brings it back, and so does the next launch of the application.
         s.app().key(s.app().waitForWindow("Settings"), "ctrl+n");
         const QString back = s.bar();
         if (back.isEmpty()) return testing::AssertionFailure() << "no bar after Ctrl+N";
         s.app().xdotool({"windowclose", back});
         if (!s.app().waitForWindowGone(back)) return testing::AssertionFailure() << "the bar stayed";
         const auto again = s.launchAgain(false);
         if (s.bar().isEmpty()) return testing::AssertionFailure() << "no bar after another launch";
         return testing::AssertionSuccess();
     }},
    {"the recording's bar", false, [](Session& s) { return s.startRecording(); },
     [](Session& s) {
         // The recording goes on and its bar shows again; the close, as the user's, asks first.
         if (s.bar(false).isEmpty()) return testing::AssertionFailure() << "no recording bar";
         return s.cancelQuitAndStop();
     }},
    {"an alert", false,
     [](Session& s) {
         // "Recording in Progress", as a close of the recording's bar asks.
         s.app().askToClose(s.startRecording());
         return s.app().waitForWindow("Recording in Progress");
     },
     [](Session& s) {
         // Cancelled: the recording goes on, and the next close asks again.
         s.app().askToClose(s.bar(false));
         return s.cancelQuitAndStop();
     }},
    {"the settings window", false,
     [](Session& s) {
         s.app().key(s.bar(), "ctrl+comma");
         return s.app().waitForWindow("Settings");
     },
     [](Session& s) {
         s.app().key(s.bar(), "ctrl+comma");
         return shows(s, "Settings");
     }},
    {"the export window", false,
     [](Session& s) {
         if (!s.stopRecording(s.startRecording())) return QString();
         return s.app().waitForWindow("Export to Final Cut Pro");
     },
     [](Session& s) {
         // The next recording opens it again.
         return s.stopRecording(s.startRecording());
     }},
    {"an editor", true, [](Session& s) { return s.app().waitForWindow("Demo"); },
     [](Session& s) {
         // The next launch naming its document opens it again.
         const auto again = s.launchAgain(true);
         return shows(s, "Demo");
     }},
};

class DestroyedWindows : public test::SharedDisplayTable<DestroyedWindow, kScreenWidth, kScreenHeight> {};

TEST_P(DestroyedWindows, ClosesAsItsUsersCloseAndOpensAgain) {
    const DestroyedWindow& window = GetParam();
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    ASSERT_FALSE(display().name().empty()) << display().error();
    Session session(display(), *pulse, window.withDocument);
    ASSERT_TRUE(session.app().started());
    ASSERT_FALSE(session.bar().isEmpty()) << session.output();

    const QString opened = window.open(session);
    ASSERT_FALSE(opened.isEmpty()) << window.name << " did not open\n" << session.output();
    session.app().xdotool({"windowclose", opened});
    ASSERT_TRUE(session.app().waitForWindowGone(opened)) << session.output();

    EXPECT_TRUE(window.afterwards(session)) << session.output();
    // Whatever was destroyed, the bar takes clicks at the end.
    EXPECT_TRUE(session.barTakesClicks()) << session.output();
}

// A case's name in camel case, of its letters and digits ("a popover of the bar":
// "APopoverOfTheBar").
std::string camelCaseName(const std::string& text) {
    std::string name;
    bool upper = true;
    for (const char c : text) {
        if (c == ' ') upper = true;
        if (!std::isalnum(static_cast<unsigned char>(c))) continue;
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

std::string caseName(const testing::TestParamInfo<DestroyedWindow>& info) {
    return camelCaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Windows, DestroyedWindows, testing::ValuesIn(kWindows), caseName);

// An editor with unsaved edits whose window another client destroys while it asks about them
// ("Unsaved Changes"), asked before the destroy (Ctrl+W, Ctrl+Q) or by the destroy itself, and
// answered with Cancel: the editor shows again at once, below the question, with its edits, and
// another launch naming its document brings it forward.
struct DestroyedWhileAsking {
    const char* name;
    const char* asksFirst;   // the keys that make it ask before the destroy; null: the destroy asks
    bool launchWhileAsking;  // the document is launched again while the question is open
};

void PrintTo(const DestroyedWhileAsking& asking, std::ostream* out) { *out << asking.name; }

const DestroyedWhileAsking kAskingEditors[] = {
    {"closed with Ctrl+W then destroyed", "ctrl+w", false},
    {"destroyed", nullptr, false},
    {"quit with Ctrl+Q then destroyed and launched again", "ctrl+q", true},
    {"destroyed and launched again", nullptr, true},
};

class DestroyedWhileAskingEditors
    : public test::SharedDisplayTable<DestroyedWhileAsking, kScreenWidth, kScreenHeight> {};

// The editor's window (titled "Demo*" for its edits) is shown: on top, or right below `question`,
// which names it as the window it stands for (a window manager keeps it above the editor); the
// window on top holds the keyboard.
testing::AssertionResult editorShownBelow(Session& session, const QString& question, QString& editor) {
    QStringList stack;
    QString owner, keyboard;
    const bool shown = test::waitUntil([&] {
        editor = session.app().windowsTitled("Demo*").value(0);
        stack = session.windowsOf("root", "_NET_CLIENT_LIST_STACKING");  // bottom to top
        keyboard = session.windowsOf("root", "_NET_ACTIVE_WINDOW").value(0);
        const QString top = question.isEmpty() ? editor : question;
        if (editor.isEmpty() || stack.value(stack.size() - 1) != top || keyboard != top) return false;
        if (question.isEmpty()) return true;
        owner = session.windowsOf(question, "WM_TRANSIENT_FOR").value(0);
        return stack.value(stack.size() - 2) == editor && owner == editor;
    });
    if (shown) return testing::AssertionSuccess();
    if (editor.isEmpty()) return testing::AssertionFailure() << "the editor is not shown";
    return testing::AssertionFailure()
           << "the editor " << editor.toStdString() << " stands wrongly in " << stack.join(' ').toStdString()
           << " (the question " << question.toStdString() << " stands for " << owner.toStdString()
           << "; the keyboard is with " << keyboard.toStdString() << ")";
}

TEST_P(DestroyedWhileAskingEditors, ShowAgainAtOnceWithTheirEdits) {
    const DestroyedWhileAsking& asking = GetParam();
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    ASSERT_FALSE(display().name().empty()) << display().error();
    Session session(display(), *pulse, true);
    test::RunningApp& app = session.app();
    const QString edited = session.moveZoomRegion(app.waitForWindow("Demo"));
    ASSERT_FALSE(edited.isEmpty()) << session.output();

    QString question;
    if (asking.asksFirst) {
        app.key(edited, asking.asksFirst);
        question = app.waitForWindow("Unsaved Changes");
        ASSERT_FALSE(question.isEmpty()) << session.output();
    }
    app.xdotool({"windowclose", edited});
    ASSERT_TRUE(app.waitForWindowGone(edited)) << session.output();
    if (!asking.asksFirst) question = app.waitForWindow("Unsaved Changes");
    ASSERT_FALSE(question.isEmpty()) << session.output();

    // While the question is open the editor shows again, below it (its Cancel within reach), and
    // stays below it when it is clicked.
    QString editor;
    EXPECT_TRUE(editorShownBelow(session, question, editor)) << session.output();
    app.click(session.geometryOf(editor).center());
    EXPECT_TRUE(editorShownBelow(session, question, editor)) << session.output();
    if (asking.launchWhileAsking) {
        session.launchAgain(true)->waitForEnd();
        EXPECT_TRUE(editorShownBelow(session, question, editor)) << session.output();
    }
    ASSERT_TRUE(session.dismiss(question)) << session.output();
    ASSERT_TRUE(editorShownBelow(session, {}, editor)) << session.output();

    // Launched again with another window in front of it, it comes forward.
    app.key(editor, "ctrl+comma");
    const QString settings = app.waitForWindow("Settings");
    ASSERT_FALSE(settings.isEmpty()) << session.output();
    ASSERT_TRUE(test::waitUntil([&] {
        return session.windowsOf("root", "_NET_ACTIVE_WINDOW").value(0) == settings;
    })) << session.output();
    session.launchAgain(true)->waitForEnd();
    EXPECT_TRUE(editorShownBelow(session, {}, editor)) << session.output();

    // Its edits were kept: Ctrl+S saves them.
    app.key(editor, "ctrl+s");
    EXPECT_TRUE(test::waitUntil([&] {
        return readProjectFile(session.document()).zoomRegions.at(0).startTime > 0.5;
    })) << session.output();
    EXPECT_FALSE(app.waitForWindow("Demo").isEmpty()) << session.output();
}

std::string askingCaseName(const testing::TestParamInfo<DestroyedWhileAsking>& info) {
    return camelCaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Editors, DestroyedWhileAskingEditors, testing::ValuesIn(kAskingEditors),
                         askingCaseName);

}  // namespace
}  // namespace vistrel
