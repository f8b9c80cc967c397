#pragma once

class QApplication;
class QPalette;

namespace vistrel::designkit {

// The dark appearance for the platform's own widgets (scroll bars, text fields, lists, menus,
// file dialogs) so they sit with the kit's controls: the Fusion style with a dark palette whose
// highlight is the accent colour, and the kit's family as the application font (13 points).
// Buttons made after it take the keyboard focus by Tab only, not by a click.
// The application calls it once, right after creating the QApplication.
void applyOrvaneApplicationStyle(QApplication& app);
QPalette orvanePalette();

}  // namespace vistrel::designkit
