#include "core/capture/CaptureError.h"

namespace vistrel {

CaptureError::CaptureError(Code code, std::string underlying)
    : code_(code),
      underlying_(std::move(underlying)),
      description_("The operation couldn\u2019t be completed. (OrvaneVistrel.CaptureError error " +
                   std::to_string(static_cast<int>(code)) + ".)") {}

}  // namespace vistrel
