/*
 * Wraps decode in a pipeline decoder that reads the form's current IN_Type selection on every
 * reply and passes each resulting update to apply.
 */
#include "WindowDecoder.h"

#include "protocol/ResponseDecoder.h"

namespace velt {

RequestPipeline::Decoder makeDecoder(const FormValues& form, std::function<void(const FieldUpdate&)> apply)
{
    // form is captured by reference, so the FormValues must outlive the returned decoder.
    return [&form, apply = std::move(apply)](std::int32_t kind, const Bytes& reply) {
        for (const FieldUpdate& update : decode(kind, reply, form.selection("IN_Type"))) apply(update);
    };
}

} // namespace velt
