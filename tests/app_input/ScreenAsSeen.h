#pragma once

// The screen of an X server as the user sees it and as programs read it, against what each
// window painted: a connection of the test's own to the server.

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vistrel::test {

// The desktop's colour in the tests that paint it (ScreenAsSeen::paintDesktop).
inline constexpr std::uint32_t kDesktopColour = 0x4a6078;

// Whether a screen colour (0xRRGGBB) and a decoded movie picture's pixel (RGB…) differ by more
// than the encoding does.
bool differsBeyondEncoding(std::uint32_t rgb, const std::uint8_t* pixel);

class ScreenAsSeen {
public:
    // `compositing`: a compositing manager draws the screen (a 32-bit window then shows blended
    // over what lies under it; without one the server shows its pixels as they are).
    ScreenAsSeen(const std::string& display, bool compositing);
    ~ScreenAsSeen();
    ScreenAsSeen(const ScreenAsSeen&) = delete;
    ScreenAsSeen& operator=(const ScreenAsSeen&) = delete;

    bool connected() const { return c_ != nullptr; }
    // Whether a compositing manager draws the screen now (one started or stopped meanwhile).
    void setCompositing(bool compositing) { compositing_ = compositing; }

    // Gives the desktop (the root window) a plain colour.
    void paintDesktop(std::uint32_t rgb) const;

    // Reads the screen (a plain read of the root window, what the server shows and what a
    // screen recorder reads) and the picture each top-level window painted, all at one moment,
    // and composes those pictures as the screen should show them: each window in its shape, in
    // stacking order, over the desktop's colour (read at the bottom-left corner, which no window
    // may cover). Empty when the screen shows exactly that; otherwise what differs.
    std::string screenAgainstWindows() const;

    // Reads the screen with `xwd -root` (which reads each window whose visual or colormap
    // differs from the root's out of that window) between two plain reads of the root. Empty
    // when xwd agrees with both reads wherever the screen did not change meanwhile; otherwise
    // what differs. While a compositing manager blends them, 32-bit windows are left out (xwd
    // gives a 32-bit window's raw pixels over its whole rectangle): every unframed one, and the
    // clients in `translucent` inside a window manager's frame.
    std::string xwdAgainstScreen(const std::vector<std::uint32_t>& translucent = {}) const;

    // The colour the screen shows at a point (0xRRGGBB), and the desktop's (at the bottom-left
    // corner).
    std::uint32_t pixel(int x, int y) const;
    std::uint32_t desktop() const { return pixel(0, height_ - 1); }

    // Whether the top-level window holding client `upper` lies above the one holding `lower`.
    bool isAbove(std::uint32_t upper, std::uint32_t lower) const;

private:
    struct Window;
    std::vector<Window> viewableTopLevelWindows() const;
    std::uint32_t topLevelOf(std::uint32_t window) const;

    std::string display_;
    bool compositing_;
    xcb_connection_t* c_ = nullptr;
    std::uint32_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vistrel::test
