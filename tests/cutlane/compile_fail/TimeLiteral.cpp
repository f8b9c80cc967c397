// Compiled by the test suite twice: with CUTLANE_LITERAL set to a valid time text it must compile, with
// a malformed one it must not (a malformed literal never becomes zero silently).
#include "cutlane/model/Time.h"

using namespace cutlane::literals;

constexpr cutlane::Time value = CUTLANE_LITERAL ""_time;

int main() { return value.isZero() ? 1 : 0; }
