#include "views/components/DesktopOpener.h"

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>
#include <QWidget>

#include "core/support/Log.h"
#include "views/components/Alert.h"

namespace vistrel::views {
namespace fs = std::filesystem;

namespace {

enum class Failure { noOpener, noApplication, missing, openerFailed };

QString quotedName(const fs::path& path) {
    const fs::path name = path.filename().empty() ? path.parent_path().filename() : path.filename();
    return QStringLiteral("“%1”").arg(QString::fromStdString(name.string()));
}

// xdg-open's error output, one debug entry per line: its failures reach the person as a sentence
// of ours; the lines are kept for a closer look ($VISTREL_DEBUG_LOG).
void logErrorOutput(QTemporaryFile& file) {
    if (!file.isOpen() || !file.seek(0)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray text = line.trimmed();
        if (!text.isEmpty()) log::detail(log::kSubsystem, "desktop", "xdg-open: " + text.toStdString());
    }
}

// Why xdg-open did not open the path, with its exit status.
struct OpenerFailure {
    Failure failure;
    int status = 0;
};

// What xdg-open's end means. Its statuses: 2 the file is missing, 3 no method (no application is
// set up for the kind), 1 and 4 other failures.
std::optional<OpenerFailure> openerFailure(int status, QProcess::ExitStatus how) {
    if (how != QProcess::NormalExit) return OpenerFailure{Failure::openerFailed, -1};
    if (status == 2) return OpenerFailure{Failure::missing, status};
    if (status == 3) return OpenerFailure{Failure::noApplication, status};
    if (status != 0) return OpenerFailure{Failure::openerFailed, status};
    return std::nullopt;
}

// Runs xdg-open on the path; `done` runs once, when it has ended: with why it did not open, or
// with nothing when it opened.
void runOpener(const fs::path& path, std::function<void(std::optional<OpenerFailure>)> done) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        done(OpenerFailure{Failure::missing});
        return;
    }
    // No parent: an application xdg-open runs in the foreground must not be killed when this
    // object goes, so the object lives until xdg-open ends (or the process does).
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({QString::fromStdString(path.string())});
    // Its output goes where ours goes. Its error output (a line for each browser it looks for and
    // does not find) goes to a file of its own, read into our log when it ends: a file rather than
    // a pipe, since the opened application inherits it and may write to it long after.
    opener->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    opener->setStandardInputFile(QProcess::nullDevice());
    auto* errors =
        new QTemporaryFile(QDir::temp().filePath(QStringLiteral("vistrel-xdg-open-XXXXXX.log")), opener);
    opener->setStandardErrorFile(errors->open() ? errors->fileName() : QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, done](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        done(OpenerFailure{Failure::noOpener});
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, errors, done](int status, QProcess::ExitStatus how) {
                         logErrorOutput(*errors);
                         done(openerFailure(status, how));
                         opener->deleteLater();
                     });
    opener->start();
}

QString openSentence(const fs::path& path, Failure failure, int status) {
    const QString name = quotedName(path);
    switch (failure) {
        case Failure::noOpener:
            return QStringLiteral("No application is set up to open %1: the desktop's opener, xdg-open, is "
                                  "not installed.")
                .arg(name);
        case Failure::noApplication:
            return QStringLiteral("No application is set up to open %1.").arg(name);
        case Failure::missing:
            return QStringLiteral("%1 is no longer there, so it cannot be opened.").arg(name);
        case Failure::openerFailed:
            break;
    }
    return QStringLiteral("%1 could not be opened: the desktop's opener, xdg-open, reported a failure "
                          "(status %2).")
        .arg(name)
        .arg(status);
}

QString revealSentence(const fs::path& path, Failure failure, int status) {
    const QString name = quotedName(path);
    const QString folder = quotedName(path.parent_path());
    switch (failure) {
        case Failure::noOpener:
        case Failure::noApplication:
            return QStringLiteral("%1 cannot be shown: no file manager answered, and no application is set up "
                                  "to open its folder %2.")
                .arg(name, folder);
        case Failure::missing:
            return QStringLiteral("%1 cannot be shown: its folder %2 is no longer there.").arg(name, folder);
        case Failure::openerFailed:
            break;
    }
    return QStringLiteral("%1 cannot be shown: no file manager answered, and opening its folder %2 failed "
                          "(xdg-open status %3).")
        .arg(name, folder)
        .arg(status);
}

// Reports how xdg-open's run on behalf of `path` ended: the failure in `sentence`'s words, then
// the end.
std::function<void(std::optional<OpenerFailure>)> report(const fs::path& path,
                                                         QString (*sentence)(const fs::path&, Failure, int),
                                                         OpenFailed failed, OpenEnded ended) {
    return [path, sentence, failed = std::move(failed),
            ended = std::move(ended)](std::optional<OpenerFailure> failure) {
        if (failure && failed) failed(sentence(path, failure->failure, failure->status));
        if (ended) ended();
    };
}

}  // namespace

void openWithDefaultApplication(const fs::path& path, OpenFailed failed, OpenEnded ended) {
    runOpener(path, report(path, openSentence, std::move(failed), std::move(ended)));
}

void revealInFileManager(const fs::path& path, OpenFailed failed, OpenEnded ended) {
    auto openFolder = [path, failed = std::move(failed), ended] {
        runOpener(path.parent_path(), report(path, revealSentence, failed, ended));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished,
        [openFolder = std::move(openFolder), ended = std::move(ended)](QDBusPendingCallWatcher* w) {
            if (w->isError())
                openFolder();
            else if (ended)
                ended();
            w->deleteLater();
        });
}

void showOpenFailure(QWidget* window, const QString& sentence, const fs::path& path) {
    auto* alert = makeAlert(QMessageBox::Warning, sentence, QString::fromStdString(path.string()),
                            QMessageBox::Ok, window ? window->window() : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

}  // namespace vistrel::views
