#pragma once
// Ties the reply decoder to a window: the pipeline's decoder reads the
// current IN_Type selection and applies every update through the window's
// callback.

#include "protocol/Form.h"
#include "pipeline/RequestPipeline.h"

#include <functional>

namespace velt {

RequestPipeline::Decoder makeDecoder(const FormValues& form, std::function<void(const FieldUpdate&)> apply);

} // namespace velt
