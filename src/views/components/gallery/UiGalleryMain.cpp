// Writes the UI gallery in every appearance preset as PNG files:
//   vistrel_ui_gallery <output folder>   → <folder>/gallery-<preset id>.png and symbols.png
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>

#include "designkit/OrvaneApplicationStyle.h"
#include "views/components/gallery/UiGallery.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    vistrel::designkit::applyOrvaneApplicationStyle(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    int failures = 0;
    for (const auto& preset : vistrel::designkit::OrvaneAppearancePreset::builtIn()) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("gallery-%1.png").arg(QString::fromStdString(preset.id)));
        const QImage image = vistrel::views::renderUiGallery(preset);
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "❌ could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("📁 %s\n", qPrintable(path));
        }
    }
    const QString sheet = QDir(folder).filePath(QStringLiteral("symbols.png"));
    if (vistrel::views::renderSymbolSheet().save(sheet)) {
        std::printf("📁 %s\n", qPrintable(sheet));
    } else {
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
