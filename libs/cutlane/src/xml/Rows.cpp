#include "cutlane/xml/detail/Rows.h"

namespace cutlane::xml {

Row::~Row() = default;

void IgnoredRow::read(void*, Node, ReadState&) const {}
void IgnoredRow::write(const void*, Sink&, const XMLContext&) const {}
bool IgnoredRow::equal(const void*, const void*) const { return true; }
void IgnoredRow::hash(Hasher&, const void*) const {}

template class AttributeRow<std::string>;
template class AttributeRow<bool>;
template class AttributeRow<std::int64_t>;
template class AttributeRow<double>;
template class AttributeRow<Time>;
template class AttributeRow<ID>;

}  // namespace cutlane::xml
