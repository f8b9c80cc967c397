#pragma once

#include <QComboBox>

namespace vistrel::views {

// A menu-style picker: a QComboBox in the kit's font at 12 points, of a fixed width, with an
// accessible name. It takes the keyboard focus by Tab only (a click opens the menu and leaves the
// keyboard where it was); while it holds the focus the kit's focus ring circles its box. Up and
// Down choose the neighbouring entry as a choice from the open menu would (`activated`), Space
// opens the menu.
class MenuPicker : public QComboBox {
    Q_OBJECT
public:
    MenuPicker(const QString& accessibleName, int width, QWidget* parent = nullptr);

    // The rounding of the box the ring follows: the application style's unless a style sheet
    // rounds the box otherwise.
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

private:
    double cornerRadius_ = 3;
};

}  // namespace vistrel::views
