#include "views/components/Alert.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QSpacerItem>

namespace vistrel::views {

namespace {
QFont titleBarFont() {
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 6 / 5);
    else
        font.setPointSizeF(font.pointSizeF() * 1.2);
    return font;
}
}  // namespace

int alertWidth(const QString& title, const QScreen* screen) {
    const int titleWidth = QFontMetrics(titleBarFont()).horizontalAdvance(title) + kAlertTitleBarRoom;
    const int screenWidth = screen ? screen->availableGeometry().width() : 1920;
    // The message box's own upper limit for its width; a wider least width would be squeezed.
    const int limit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    return std::min(std::max(kAlertMinimumWidth, titleWidth), limit);
}

QMessageBox* makeAlert(QMessageBox::Icon icon, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(icon, title, title, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    // The message box sizes itself from its layout's least width when it is shown: a spacer
    // across the bottom row sets that width.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        grid->addItem(new QSpacerItem(alertWidth(title, screen), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

}  // namespace vistrel::views
