#include "cutlane/model/Library.h"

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

}  // namespace

std::vector<Event> Library::events() const { return itemsOf<Event>(items); }

std::vector<SmartCollection> Library::smartCollections() const { return itemsOf<SmartCollection>(items); }

const Event* Library::event(std::string_view name) const {
    if (!items) return nullptr;
    for (const LibraryItem& item : *items) {
        const Event* e = std::get_if<Event>(&item);
        if (e && e->name && *e->name == name) return e;
    }
    return nullptr;
}

}  // namespace cutlane
