#include "core/platform/x11/ShellWallpaper.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/media/BgraScaler.h"
#include "core/media/Image.h"
#include "core/media/MediaError.h"
#include "core/media/StillPicture.h"
#include "core/platform/x11/TopLevelScene.h"

namespace vistrel::platform {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where Mutter places the picture on a monitor (relative to the monitor's corner): its rectangle,
// with Mutter's integer steps.
PixelRect pictureArea(WallpaperPlacement placement, const PixelRect& monitor, const PixelRect& screen,
                      int pictureWidth, int pictureHeight) {
    switch (placement) {
        case WallpaperPlacement::wallpaper:  // tiled around the picture centred on it
        case WallpaperPlacement::centered:
            return {monitor.width / 2 - pictureWidth / 2, monitor.height / 2 - pictureHeight / 2,
                    pictureWidth, pictureHeight};
        case WallpaperPlacement::scaled:
        case WallpaperPlacement::zoom: {
            const float xScale = static_cast<float>(monitor.width) / static_cast<float>(pictureWidth);
            const float yScale = static_cast<float>(monitor.height) / static_cast<float>(pictureHeight);
            const bool fitWidth = placement == WallpaperPlacement::scaled ? xScale < yScale : xScale > yScale;
            if (fitWidth) {
                const int height = static_cast<int>(static_cast<float>(pictureHeight) * xScale);
                return {0, monitor.height / 2 - height / 2, monitor.width, height};
            }
            const int width = static_cast<int>(static_cast<float>(pictureWidth) * yScale);
            return {monitor.width / 2 - width / 2, 0, width, monitor.height};
        }
        case WallpaperPlacement::spanned:
            return {screen.x - monitor.x, screen.y - monitor.y, screen.width, screen.height};
        case WallpaperPlacement::stretched:
        case WallpaperPlacement::none:
            break;
    }
    return {0, 0, monitor.width, monitor.height};
}

std::uint32_t channel(std::uint32_t rgb, int shift) { return rgb >> shift & 0xff; }

// `a` to `b` by `t` (0 to 1), per channel.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float value =
            static_cast<float>(channel(a, shift)) +
            (static_cast<float>(channel(b, shift)) - static_cast<float>(channel(a, shift))) * t;
        result |= static_cast<std::uint32_t>(std::lround(value)) << shift;
    }
    return result;
}

// Mutter's gradient: a texture of two pixels stretched over the monitor with linear filtering,
// so each colour holds its quarter at its end and they blend between.
float gradientShare(int position, int length) {
    const float along = (static_cast<float>(position) + 0.5f) / static_cast<float>(length);
    return std::clamp((along - 0.25f) * 2.f, 0.f, 1.f);
}

void paintColours(const WallpaperSettings& settings, const PixelRect& monitor, const PixelRect& area,
                  std::vector<std::uint32_t>& pixels) {
    const PixelRect part = intersection(monitor, area);
    for (int y = part.y; y < part.y + part.height; ++y)
        for (int x = part.x; x < part.x + part.width; ++x) {
            std::uint32_t colour = settings.primary;
            if (settings.shading == WallpaperShading::vertical)
                colour =
                    mix(settings.primary, settings.secondary, gradientShare(y - monitor.y, monitor.height));
            else if (settings.shading == WallpaperShading::horizontal)
                colour =
                    mix(settings.primary, settings.secondary, gradientShare(x - monitor.x, monitor.width));
            pixels[static_cast<std::size_t>(y - area.y) * area.width + (x - area.x)] = colour;
        }
}

// `picture` scaled to width × height (bilinear), or as it is at its own size.
WallpaperPicture scaledPicture(const WallpaperPicture& picture, int width, int height) {
    if (width == picture.width && height == picture.height) return picture;
    WallpaperPicture scaled{width, height,
                            std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    media::BgraScaler scaler;
    if (!scaler.scale(reinterpret_cast<const std::uint8_t*>(picture.pixels.data()), picture.width,
                      picture.height, picture.width * 4,
                      reinterpret_cast<std::uint8_t*>(scaled.pixels.data()), width, height, width * 4))
        return {};
    return scaled;
}

// `over` drawn through its alpha over `under`.
std::uint32_t blend(std::uint32_t over, std::uint32_t under) {
    const std::uint32_t alpha = over >> 24;
    if (alpha == 255) return over & 0xffffff;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((channel(over, shift) * alpha + channel(under, shift) * (255 - alpha) + 127) / 255)
                  << shift;
    return result;
}

// `offset` within a tile `length` long.
int wrapped(int offset, int length) { return (offset % length + length) % length; }

void paintPicture(const WallpaperPicture& picture, WallpaperPlacement placement, const PixelRect& monitor,
                  const PixelRect& screen, const PixelRect& area, std::vector<std::uint32_t>& pixels) {
    const PixelRect place = pictureArea(placement, monitor, screen, picture.width, picture.height);
    if (place.width <= 0 || place.height <= 0) return;
    const WallpaperPicture drawn = scaledPicture(picture, place.width, place.height);
    if (drawn.pixels.empty()) return;
    const bool tiled = placement == WallpaperPlacement::wallpaper;
    const PixelRect onScreen = intersection(
        monitor,
        tiled ? monitor : PixelRect{monitor.x + place.x, monitor.y + place.y, place.width, place.height});
    const PixelRect part = intersection(onScreen, area);
    for (int y = part.y; y < part.y + part.height; ++y) {
        const int py = tiled ? wrapped(y - monitor.y - place.y, drawn.height) : y - monitor.y - place.y;
        for (int x = part.x; x < part.x + part.width; ++x) {
            const int px = tiled ? wrapped(x - monitor.x - place.x, drawn.width) : x - monitor.x - place.x;
            std::uint32_t& target = pixels[static_cast<std::size_t>(y - area.y) * area.width + (x - area.x)];
            target = blend(drawn.pixels[static_cast<std::size_t>(py) * drawn.width + px], target);
        }
    }
}

std::string xmlText(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

int numberAttribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    const int number = value ? std::atoi(reinterpret_cast<const char*>(value)) : 0;
    xmlFree(value);
    return number;
}

// The first picture of a GNOME slideshow (its first <static>), of the size variants the one
// whose shape is nearest the monitor's, then nearest its size.
std::string slideshowPicture(const std::string& path, const PixelRect& monitor) {
    xmlDoc* document =
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) return {};
    std::string picture;
    xmlNode* root = xmlDocGetRootElement(document);
    for (xmlNode* slide = root ? root->children : nullptr; slide && picture.empty(); slide = slide->next) {
        if (!named(slide, "static")) continue;
        for (xmlNode* file = slide->children; file; file = file->next) {
            if (!named(file, "file")) continue;
            double best = 0;
            for (xmlNode* size = file->children; size; size = size->next) {
                if (!named(size, "size")) continue;
                const int width = numberAttribute(size, "width"), height = numberAttribute(size, "height");
                if (width <= 0 || height <= 0 || monitor.width <= 0 || monitor.height <= 0) continue;
                const double shape = std::abs(std::log(static_cast<double>(width) * monitor.height /
                                                       (static_cast<double>(height) * monitor.width)));
                const double scale = std::abs(std::log(static_cast<double>(width) / monitor.width));
                const double distance = shape * 1000 + scale;
                if (picture.empty() || distance < best) {
                    picture = xmlText(size);
                    best = distance;
                }
            }
            if (picture.empty()) picture = xmlText(file);
            break;
        }
    }
    xmlFreeDoc(document);
    return picture;
}

std::optional<WallpaperPicture> decodePicture(const std::string& path) {
    try {
        const std::unique_ptr<media::Image> image = media::readPictureAt(path, 0);
        WallpaperPicture picture{image->width(), image->height(), {}};
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, image->row(y),
                        static_cast<std::size_t>(picture.width) * 4);
        return picture;
    } catch (const media::MediaError&) {
        return std::nullopt;
    }
}

}  // namespace

std::uint32_t parseWallpaperColour(const std::string& text) {
    if (text.empty() || text[0] != '#') return 0;
    std::vector<int> digits;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) return 0;
        digits.push_back(digit);
    }
    if (digits.size() == 3 || digits.size() == 4)
        return static_cast<std::uint32_t>(digits[0] * 17 << 16 | digits[1] * 17 << 8 | digits[2] * 17);
    if (digits.size() == 6 || digits.size() == 8)
        return static_cast<std::uint32_t>((digits[0] << 4 | digits[1]) << 16 |
                                          (digits[2] << 4 | digits[3]) << 8 | (digits[4] << 4 | digits[5]));
    return 0;
}

WallpaperPlacement parseWallpaperPlacement(const std::string& text) {
    static const std::pair<const char*, WallpaperPlacement> kNames[] = {
        {"none", WallpaperPlacement::none},           {"wallpaper", WallpaperPlacement::wallpaper},
        {"centered", WallpaperPlacement::centered},   {"scaled", WallpaperPlacement::scaled},
        {"stretched", WallpaperPlacement::stretched}, {"zoom", WallpaperPlacement::zoom},
        {"spanned", WallpaperPlacement::spanned}};
    for (const auto& [name, placement] : kNames)
        if (text == name) return placement;
    return WallpaperPlacement::zoom;
}

WallpaperShading parseWallpaperShading(const std::string& text) {
    if (text == "vertical") return WallpaperShading::vertical;
    if (text == "horizontal") return WallpaperShading::horizontal;
    return WallpaperShading::solid;
}

std::optional<WallpaperPicture> loadWallpaperPicture(const std::string& path, const PixelRect& monitor) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".xml") == 0) {
        const std::string slide = slideshowPicture(path, monitor);
        if (slide.empty()) return std::nullopt;
        return decodePicture(slide);
    }
    return decodePicture(path);
}

std::vector<std::uint32_t> paintWallpaper(const WallpaperSettings& settings, const WallpaperPicture* picture,
                                          const std::vector<PixelRect>& monitors, const PixelRect& screen,
                                          const PixelRect& area) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.width) * area.height, 0);
    for (const PixelRect& monitor : monitors) {
        paintColours(settings, monitor, area, pixels);
        if (picture && settings.placement != WallpaperPlacement::none && picture->width > 0 &&
            picture->height > 0)
            paintPicture(*picture, settings.placement, monitor, screen, area, pixels);
    }
    return pixels;
}

struct GnomeWallpaperSettings::Impl {
    GSettings* background = nullptr;
    GSettings* interface = nullptr;  // the colour scheme; none before GNOME 42
    GDBusConnection* bus = nullptr;
    int watch = -1;  // inotify on the dconf database's folder and its parent
    bool triedToWatch = false;

    ~Impl() {
        if (background) g_object_unref(background);
        if (interface) g_object_unref(interface);
        if (bus) g_object_unref(bus);
        if (watch >= 0) ::close(watch);
    }

    // The schema's settings, when it is installed with `key` (g_settings_new aborts otherwise).
    static GSettings* settingsOf(const char* schemaId, const char* key) {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
        if (!schema) return nullptr;
        GSettings* settings =
            g_settings_schema_has_key(schema, key) ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
        g_settings_schema_unref(schema);
        return settings;
    }

    std::string text(GSettings* settings, const char* key) const {
        gchar* value = g_settings_get_string(settings, key);
        std::string result = value ? value : "";
        g_free(value);
        return result;
    }

    // The picture's file for a URI: a local file's path; empty for none or any other place.
    static std::string localPath(const std::string& uri) {
        if (uri.empty()) return {};
        GFile* file = g_file_new_for_commandline_arg(uri.c_str());
        gchar* path = g_file_get_path(file);
        std::string result = path ? path : "";
        g_free(path);
        g_object_unref(file);
        return result;
    }

    // The settings follow their changes over the session bus, through GLib's shared connection
    // to it, which by default ends the process (SIGTERM) when the bus goes: a recording outlives it.
    // GLib keeps that connection only while it is referenced: held here, it is the one the
    // settings use.
    void keepRunningWithoutTheBus() {
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;  // no bus started for it
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    }

    // dconf-service writes the database anew into its folder and renames it over the old one.
    void startWatching() {
        triedToWatch = true;
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0) return;
        const std::filesystem::path config = g_get_user_config_dir();
        ::inotify_add_watch(watch, config.c_str(), IN_CREATE | IN_MOVED_TO);
        ::inotify_add_watch(watch, (config / "dconf").c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
};

GnomeWallpaperSettings::GnomeWallpaperSettings() : impl_(std::make_unique<Impl>()) {}
GnomeWallpaperSettings::~GnomeWallpaperSettings() = default;

std::optional<WallpaperSettings> GnomeWallpaperSettings::read() {
    if (!impl_->triedToWatch) impl_->startWatching();
    if (!impl_->background) {
        impl_->keepRunningWithoutTheBus();
        impl_->background = Impl::settingsOf("org.gnome.desktop.background", "picture-uri");
        if (!impl_->background) return std::nullopt;
        impl_->interface = Impl::settingsOf("org.gnome.desktop.interface", "color-scheme");
    }
    GSettings* background = impl_->background;
    WallpaperSettings settings;
    settings.placement = parseWallpaperPlacement(impl_->text(background, "picture-options"));
    settings.shading = parseWallpaperShading(impl_->text(background, "color-shading-type"));
    settings.primary = parseWallpaperColour(impl_->text(background, "primary-color"));
    settings.secondary = parseWallpaperColour(impl_->text(background, "secondary-color"));
    if (settings.placement != WallpaperPlacement::none) {
        const bool dark = impl_->interface && impl_->text(impl_->interface, "color-scheme") == "prefer-dark";
        GSettingsSchema* schema = nullptr;
        g_object_get(background, "settings-schema", &schema, nullptr);
        const bool hasDark = schema && g_settings_schema_has_key(schema, "picture-uri-dark");
        if (schema) g_settings_schema_unref(schema);
        settings.picture =
            Impl::localPath(impl_->text(background, dark && hasDark ? "picture-uri-dark" : "picture-uri"));
    }
    return settings;
}

bool GnomeWallpaperSettings::written() {
    if (impl_->watch < 0) return false;
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    while (::read(impl_->watch, buffer, sizeof buffer) > 0) any = true;
    if (any) {
        // The folder may have been made just now: watched from then on (a second watch of the
        // same folder is the same one).
        const std::filesystem::path dconf = std::filesystem::path(g_get_user_config_dir()) / "dconf";
        ::inotify_add_watch(impl_->watch, dconf.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    return any;
}

}  // namespace vistrel::platform
