#pragma once

#include <QLabel>

namespace vistrel::views {

// A label for a position in time: minutes and seconds (with hours when needed) or, at one of
// the whole-number video rates with `showFrames`, a timecode with a frame count.
class TimecodeDisplay : public QLabel {
    Q_OBJECT
public:
    enum class Size { small, medium, large };

    TimecodeDisplay(double time, bool showFrames, int frameRate, Size size, QWidget* parent = nullptr);

    void setTime(double time);
    void setShowFrames(bool showFrames);
    void setFrameRate(int frameRate);
    double time() const { return time_; }

    QString formatTimecode() const;
    static QString formatTimecode(double time, bool showFrames, int frameRate);
    static QFont font(Size size);

private:
    void refresh();

    double time_;
    bool showFrames_;
    int frameRate_;
    Size size_;
};

}  // namespace vistrel::views
