// Image sizes come from the file's header through Qt's image reader; the pixels are never
// decoded.
#include <QFile>
#include <QImageReader>
#include <QSize>
#include <QString>

#include "core/timeline/FCPXMLGenerator.h"

namespace vistrel {

std::optional<Size> FCPXMLGenerator::imagePixelSize(const std::filesystem::path& url) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(url, error)) return std::nullopt;
    QImageReader reader(QFile::decodeName(url.c_str()));
    reader.setAutoTransform(false);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return Size{static_cast<double>(size.width()), static_cast<double>(size.height())};
}

}  // namespace vistrel
