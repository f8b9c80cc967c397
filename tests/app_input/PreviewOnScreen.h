#pragma once

// The export window's preview as the screen shows it (at 1×): where its picture, its play button
// and its scrub bar lie, read from the screen's pixels, as a user finds them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

namespace vistrel::test {

class RunningApp;
class SeenAndHeard;

// What the screen shows in `area` (root coordinates); a null image when it cannot be read.
QImage screenImage(const std::string& display, const QRect& area);

// The preview's transport row in the export window `window` (root coordinates), as the screen
// shows it while the position is at the movie's start: the row of the scrub bar's groove is the
// longest run of grey in the window's lower half, the play button the bright symbol left of it,
// and the handle stands at the groove's left end, over the groove's ends. Root coordinates.
struct PreviewTransport {
    QPoint play;
    int grooveY = 0;
    int grooveRight = 0;
    // Where the handle's centre stands at the start and at the end of the movie.
    int startX = 0;
    int endX = 0;
    bool operator==(const PreviewTransport&) const = default;
};
std::optional<PreviewTransport> findPreviewTransport(const std::string& display, const QRect& window);

// Where the scrub bar's handle has its centre now (root x); none when it is not found.
std::optional<int> scrubHandleAt(const std::string& display, const PreviewTransport& transport);

// The preview's picture in the export window: the largest area of one colour `rgb` (0xRRGGBB)
// shows, within `window`; none when the colour shows nowhere.
std::optional<QRect> findPicture(const std::string& display, const QRect& window, std::uint32_t rgb);

// The export window of the running application showing the one recording of its recordings
// folder, whose first picture is all `firstColour`: the window opened with Export Video… (once
// the bar knows of the recording), its sidebar shown so that it selects the recording, and the
// preview's picture and transport found on the screen. None, with `failure` saying what is
// missing, when they did not come.
struct ExportPreview {
    std::string display;
    QString window;
    QRect picture;
    PreviewTransport transport;
    // The scrub bar's x where the handle's centre stands at `seconds` of a movie `duration` long.
    int xAt(double seconds, double duration) const;
};
std::optional<ExportPreview> openExportPreview(RunningApp& app, const std::string& display,
                                               std::uint32_t firstColour, std::string& failure);

// Clicks the preview's play button until the application says that the preview plays (a click
// that came before the button was ready is made again, where the button stands then: the window
// may have grown meanwhile; one that started the preview is never repeated: it would pause it);
// whether it plays.
bool playPreview(RunningApp& app, const ExportPreview& preview);

// Each picture of a beep shown after `after` (monotonic nanoseconds) that `watch` saw, with the
// beep heard nearest to it (none within 0.2 s: none heard with it). `colourOf` gives the colour
// of each beep's picture, `count` how many beeps the movie has.
struct PictureAndBeep {
    int beep;
    std::int64_t notBefore, by;  // the picture showed between these
    std::optional<std::int64_t> heard;
    // How long after its beep the picture came (the middle of when it showed), in milliseconds.
    double gapMs() const { return heard ? ((notBefore + by) / 2 - *heard) / 1e6 : 0; }
};
std::vector<PictureAndBeep> picturesAndBeeps(const SeenAndHeard& watch, std::int64_t after,
                                             const std::function<std::uint32_t(int)>& colourOf, int count);

}  // namespace vistrel::test
