#pragma once

#include <QWidget>

namespace vistrel {

// The recorder window's content until the recorder's controls exist: the product name and a
// plain note that recording is not available in this version.
class RecorderPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit RecorderPlaceholderView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vistrel
