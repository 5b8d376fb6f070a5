#pragma once
// Ties the reply decoder to a window: the pipeline's decoder reads the
// current IN_Type selection and applies every update through the window's
// callback.

#include "protocol/Form.h"
#include "windowrequests/RequestPipeline.h"

#include <functional>

namespace velt::windowrequests {

RequestPipeline::Decoder makeDecoder(const protocol::FormValues& form, std::function<void(const protocol::FieldUpdate&)> apply);

} // namespace velt::windowrequests
