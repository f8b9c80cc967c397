#pragma once

// Audio and video roles: a role name, optionally followed by a dot and a subrole ("dialogue",
// "music.music-2", "Interview.Boom"). The id is kept exactly as written: roles compare and hash by it,
// case-sensitively, and reading and writing never change it.
//
// Derived texts: `name` is the text before the first dot (the whole id without one); `subrole` is the
// text after the dot when there is exactly one. Descriptions capitalise the built-in role names of the
// type ("dialogue-2" → "Dialogue-2") and leave every other text as it is; a subrole that only repeats
// the name with "-1" is not shown ("dialogue.dialogue-1" → "Dialogue").

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cutlane {

namespace detail {
std::string_view roleName(std::string_view id);
std::optional<std::string_view> roleSubrole(std::string_view id);
// `text` with its built-in name capitalised when it is one of `builtIn` optionally followed by "-digits".
std::string roleDescription(std::string_view text, std::initializer_list<std::string_view> builtIn);
std::string roleDescription(std::string_view nameDescription,
                            const std::optional<std::string>& subroleDescription);
}  // namespace detail

// What both role types derive from their id.
template <class R>
struct RoleTexts {
    std::string_view name() const { return detail::roleName(self().id()); }
    std::optional<std::string_view> subrole() const { return detail::roleSubrole(self().id()); }
    std::string nameDescription() const { return R::roleDescription(name()); }
    std::optional<std::string> subroleDescription() const {
        if (auto s = subrole()) return R::roleDescription(*s);
        return std::nullopt;
    }
    std::string description() const {
        return detail::roleDescription(nameDescription(), subroleDescription());
    }

    // Attribute text: the id, both ways; any text is a role.
    static std::optional<R> fromAttributeValue(std::string_view text) { return R(std::string(text)); }
    const std::string& attributeValue() const { return self().id(); }

private:
    const R& self() const { return static_cast<const R&>(*this); }
};

struct AudioRole : RoleTexts<AudioRole> {
    static constexpr std::string_view typeName = "AudioRole";

    AudioRole() = default;
    explicit AudioRole(std::string id) : id_(std::move(id)) {}
    AudioRole(const char* id) : id_(id) {}

    const std::string& id() const { return id_; }
    void setID(std::string id) { id_ = std::move(id); }

    static AudioRole dialogue() { return AudioRole("dialogue"); }
    static AudioRole effects() { return AudioRole("effects"); }
    static AudioRole music() { return AudioRole("music"); }

    // "dialogue", "effects", "music", optionally with "-digits": capitalised; anything else unchanged.
    static std::string roleDescription(std::string_view text);

    friend bool operator==(const AudioRole& a, const AudioRole& b) { return a.id_ == b.id_; }

private:
    std::string id_;
};

struct VideoRole : RoleTexts<VideoRole> {
    static constexpr std::string_view typeName = "VideoRole";

    VideoRole() = default;
    explicit VideoRole(std::string id) : id_(std::move(id)) {}
    VideoRole(const char* id) : id_(id) {}

    const std::string& id() const { return id_; }

    static VideoRole video() { return VideoRole("video"); }
    static VideoRole titles() { return VideoRole("titles"); }

    // "titles" and "video", optionally with "-digits": capitalised; anything else unchanged.
    static std::string roleDescription(std::string_view text);

    friend bool operator==(const VideoRole& a, const VideoRole& b) { return a.id_ == b.id_; }

private:
    std::string id_;
};

}  // namespace cutlane

template <>
struct std::hash<cutlane::AudioRole> {
    std::size_t operator()(const cutlane::AudioRole& r) const noexcept {
        return std::hash<std::string>{}(r.id());
    }
};

template <>
struct std::hash<cutlane::VideoRole> {
    std::size_t operator()(const cutlane::VideoRole& r) const noexcept {
        return std::hash<std::string>{}(r.id());
    }
};
