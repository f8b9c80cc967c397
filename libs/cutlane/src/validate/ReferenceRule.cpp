// The rule of a reference: it must resolve in the check's registry to a value of its type.

#include "cutlane/model/Asset.h"
#include "cutlane/model/Effect.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Locator.h"
#include "cutlane/model/Media.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/Registry.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/model/TextStyle.h"
#include "cutlane/model/adjust/video/TrackingShape.h"
#include "cutlane/validate/Require.h"

namespace cutlane {

template <class T>
void validateValue(const IDREF<T>& reference, const Require& require) {
    try {
        (void)require.registry().value(reference);
    } catch (const RegistryError& e) {
        std::string actual = e.kind() == RegistryError::Kind::missingValue
                                 ? "no value with ID: \"" + reference.id().value() + "\""
                                 : "the value is a " + e.actualTypeName();
        require.that("id", Require::Separator::dot, "a reference to " + std::string(TypeName<T>::value),
                     std::move(actual));
    }
}

// Every type the model refers to (a new reference type of an element adds a line here; the linker
// names a missing one).
template void validateValue(const IDREF<Asset>&, const Require&);
template void validateValue(const IDREF<AudioResource>&, const Require&);
template void validateValue(const IDREF<Effect>&, const Require&);
template void validateValue(const IDREF<Format>&, const Require&);
template void validateValue(const IDREF<Locator>&, const Require&);
template void validateValue(const IDREF<Media>&, const Require&);
template void validateValue(const IDREF<Project>&, const Require&);
template void validateValue(const IDREF<TextStyleDef>&, const Require&);
template void validateValue(const IDREF<TrackingShape>&, const Require&);
template void validateValue(const IDREF<VideoResource>&, const Require&);

}  // namespace cutlane
