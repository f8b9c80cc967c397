#pragma once

// Keyboard focus for the screenshot programs: moves the focus with Tab, as a user would, so the
// kit's focus ring shows in the picture.

#include <cstdio>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vistrel::screenshots {

// Presses Tab in `window` until the control named `name` has the keyboard; false when `limit`
// presses never reach it.
inline bool tabTo(QWidget* window, const QString& name, int limit = 60) {
    window->activateWindow();
    for (int i = 0; i <= limit; ++i) {
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window && focus->accessibleName() == name) return true;
        if (i == limit) break;
        QWidget* target = focus && focus->window() == window ? focus : window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window, &release);
    }
    std::fprintf(stderr, "⚠️ Tab never reached “%s”\n", qPrintable(name));
    return false;
}

}  // namespace vistrel::screenshots
