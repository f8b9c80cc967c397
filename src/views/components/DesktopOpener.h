#pragma once

#include <filesystem>
#include <functional>

#include <QString>

class QWidget;

namespace vistrel::views {

// What the desktop could not do, in one sentence for the user.
using OpenFailed = std::function<void(const QString& sentence)>;

// That a desktop call has ended, whether it opened or not (after `failed`, when that runs):
// xdg-open has exited, or the file manager has answered. Nothing follows it.
using OpenEnded = std::function<void()>;

// Opens a file or folder with the desktop's default application for its kind (xdg-open). Returns
// at once; when nothing could open it (no application set up for the kind, xdg-open missing,
// the path gone, or the opener reporting a failure) `failed` runs later on the main thread.
// Nothing runs when it opened. An application that xdg-open keeps in the foreground outlives a
// quit of this one. `ended`, when given, runs last in either case.
void openWithDefaultApplication(const std::filesystem::path& path, OpenFailed failed, OpenEnded ended = {});

// Shows a file or folder selected in its folder: asks the desktop's file manager
// (org.freedesktop.FileManager1 over the session bus, answered asynchronously so the window
// never waits for it); where none answers, opens the folder that holds it as
// openWithDefaultApplication does, and only when that fails too `failed` runs. `ended`, when
// given, runs last in either case.
void revealInFileManager(const std::filesystem::path& path, OpenFailed failed, OpenEnded ended = {});

// Tells the user what could not be opened: a warning alert over `window` (window-modal, not
// waiting for its answer) with the sentence and the full path below it.
void showOpenFailure(QWidget* window, const QString& sentence, const std::filesystem::path& path);

}  // namespace vistrel::views
