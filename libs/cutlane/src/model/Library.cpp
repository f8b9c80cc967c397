#include "cutlane/model/Library.h"

#include "cutlane/extensions/UnicodeText.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Event>& Event::descriptor() {
    using T = Event;
    static const auto table =
        xml::describe<T>(xml::attribute(&T::name, "name"), xml::attribute(&T::uid, "uid"),
                         xml::children(&T::items, "items", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<Library>& Library::descriptor() {
    using T = Library;
    static const auto table = xml::describe<T>(xml::attribute(&T::location, "location"),
                                               xml::attribute(&T::colorProcessing, "colorProcessing"),
                                               xml::children(&T::items, "items", ChildQuantity::unlimited()));
    return table;
}

namespace {

template <class T, class Item>
std::vector<T> itemsOf(const std::optional<std::vector<Item>>& items) {
    std::vector<T> out;
    if (!items) return out;
    for (const Item& item : *items) {
        if (const T* value = std::get_if<T>(&item)) out.push_back(*value);
    }
    return out;
}

// The first item of kind T whose stored name equals `name` (canonically equivalent Unicode counts as equal).
template <class T, class Item>
const T* named(const std::optional<std::vector<Item>>& items, std::string_view name) {
    if (!items) return nullptr;
    for (const Item& item : *items) {
        const T* value = std::get_if<T>(&item);
        if (value && value->name && canonicallyEqual(*value->name, name)) return value;
    }
    return nullptr;
}

}  // namespace

std::vector<Project> Event::projects() const { return itemsOf<Project>(items); }

const Project* Event::project(std::string_view name) const { return named<Project>(items, name); }

std::vector<Event> Library::events() const { return itemsOf<Event>(items); }

std::vector<SmartCollection> Library::smartCollections() const { return itemsOf<SmartCollection>(items); }

const Event* Library::event(std::string_view name) const { return named<Event>(items, name); }

CUTLANE_DEFINE_ITEMS(EventItem)
CUTLANE_DEFINE_ITEMS(LibraryItem)

}  // namespace cutlane
