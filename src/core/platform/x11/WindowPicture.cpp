#include "core/platform/x11/WindowPicture.h"

#include <xcb/composite.h>
#include <xcb/shape.h>

#include <cstdint>

#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

NamedPixmap::NamedPixmap(xcb_connection_t* connection, xcb_window_t window) : c_(connection) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    if (!xcb::take(xcb_request_check(c_, xcb_composite_name_window_pixmap_checked(c_, window, pixmap))))
        pixmap_ = pixmap;
}

NamedPixmap::NamedPixmap(xcb_connection_t* connection, xcb_window_t window, Unchecked) : c_(connection) {
    pixmap_ = xcb_generate_id(c_);
    xcb_composite_name_window_pixmap(c_, window, pixmap_);
}

NamedPixmap::~NamedPixmap() {
    if (pixmap_) xcb_free_pixmap(c_, pixmap_);
}

xcb_xfixes_region_t windowShape(xcb_connection_t* c, xcb_window_t window, int originX, int originY) {
    const xcb_xfixes_region_t shape = xcb_generate_id(c);
    xcb_xfixes_create_region_from_window(c, shape, window, XCB_SHAPE_SK_BOUNDING);
    xcb_xfixes_translate_region(c, shape, static_cast<std::int16_t>(originX),
                                static_cast<std::int16_t>(originY));
    return shape;
}

void drawWindowPicture(xcb_connection_t* c, xcb_render_picture_t target, xcb_window_t window,
                       xcb_pixmap_t pixmap, xcb_render_pictformat_t format, const WindowDrawing& drawing) {
    const xcb_render_picture_t picture = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_render_create_picture(c, picture, pixmap, format, XCB_RENDER_CP_SUBWINDOW_MODE, values);
    xcb_xfixes_region_t shape = XCB_NONE;
    if (drawing.shape != XCB_NONE) {
        shape = xcb_generate_id(c);
        xcb_xfixes_create_region(c, shape, 0, nullptr);
        xcb_xfixes_copy_region(c, drawing.shape, shape);
    } else {
        shape = windowShape(c, window, drawing.originX, drawing.originY);
    }
    if (drawing.within != XCB_NONE) xcb_xfixes_intersect_region(c, drawing.within, shape, shape);
    if (!drawing.cut.empty()) {
        const xcb_xfixes_region_t cut = xcb_generate_id(c);
        xcb_xfixes_create_region(c, cut, static_cast<std::uint32_t>(drawing.cut.size()), drawing.cut.data());
        xcb_xfixes_subtract_region(c, shape, cut, shape);
        xcb_xfixes_destroy_region(c, cut);
    }
    xcb_xfixes_set_picture_clip_region(c, target, shape, 0, 0);
    xcb_render_picture_t mask = XCB_NONE;
    if (drawing.opacity) {
        mask = xcb_generate_id(c);
        xcb_render_create_solid_fill(c, mask,
                                     {0, 0, 0, static_cast<std::uint16_t>(*drawing.opacity * 0xffff)});
    }
    const bool over = mask != XCB_NONE || drawing.alpha;
    xcb_render_composite(c, over ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, picture, mask, target,
                         static_cast<std::int16_t>(drawing.srcX), static_cast<std::int16_t>(drawing.srcY), 0,
                         0, static_cast<std::int16_t>(drawing.dx), static_cast<std::int16_t>(drawing.dy),
                         static_cast<std::uint16_t>(drawing.width),
                         static_cast<std::uint16_t>(drawing.height));
    xcb_xfixes_set_picture_clip_region(c, target, drawing.within, 0, 0);
    xcb_xfixes_destroy_region(c, shape);
    if (mask) xcb_render_free_picture(c, mask);
    xcb_render_free_picture(c, picture);
}

}  // namespace vistrel::platform
