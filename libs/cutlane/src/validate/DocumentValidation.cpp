// The rule of a resources element (it registers its resources) and the check of a whole document.

#include <exception>

#include "cutlane/model/FCPXML.h"
#include "cutlane/model/Registry.h"
#include "cutlane/model/Resources.h"
#include "cutlane/validate/Validation.h"

namespace cutlane {

namespace {

const std::optional<ID>& identifierOf(const ResourceItem& item) {
    return std::visit([](const auto& resource) -> const std::optional<ID>& { return resource.id; },
                      static_cast<const ResourceItem::Variant&>(item));
}

}  // namespace

void Resources::checkContent(const Require& require) const {
    if (!items) return;
    Registry& registry = require.registry();
    for (std::size_t i = 0; i < items->size(); ++i) {
        const ResourceItem& item = (*items)[i];
        const std::optional<ID>& id = identifierOf(item);
        if (!id) {
            // Reading refuses a resource without an identifier; one built without it cannot be
            // registered (nor written).
            require.derived(i, Require::Separator::subscript)
                .thatIsSomething(id, "id", Require::Separator::dot);
            continue;
        }
        if (const std::optional<RegistryValue> stored = registry.value(*id)) {
            require.that(id->value(), Require::Separator::dot, "nil", "it is " + stored->description());
            continue;
        }
        try {
            registry.addResource(item);
        } catch (const std::exception& e) {
            require.that(id->value(), Require::Separator::dot, "registered",
                         std::string("an error occurred: ") + e.what());
        }
    }
}

void validateValue(const FCPXML& document, const Require& require) {
    if (document.resources)
        validateValue(*document.resources, require.derived("_resources", Require::Separator::dot));
    validateFields(document, require);
}

void validate(const FCPXML& document) {
    DefaultRegistry registry;
    validate(document, XMLContext{document.version}, registry);
}

}  // namespace cutlane
