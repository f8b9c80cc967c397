#pragma once

#include <QMessageBox>
#include <QString>

class QScreen;

namespace vistrel::views {

// An alert: the platform's message box with `title` as its window title and at the head of its
// text, and `text` below it. The box is made wide enough for the window manager to show the
// title whole in its title bar (see alertWidth): a narrow box, sized by the sentence wrapped
// under it, had its title cut in the middle ("Could No… ve “P3”"). Inside the box the title
// wraps onto more lines where it must and is never cut.
QMessageBox* makeAlert(QMessageBox::Icon icon, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons, QWidget* parent);

// The least width of an alert for `title` on `screen`: the title in a title-bar face (the
// application's font, bold, a fifth larger: window managers draw titles in such a face) plus
// room for the window's icon and buttons, at least `kAlertMinimumWidth`; never more than the
// message box allows itself on that screen (the screen's width less 480, at most 1000; a screen
// up to 1024 wide whole).
int alertWidth(const QString& title, const QScreen* screen);
inline constexpr int kAlertMinimumWidth = 420;
inline constexpr int kAlertTitleBarRoom = 200;

}  // namespace vistrel::views
