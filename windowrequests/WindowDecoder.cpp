/*
 * Returns a decoder that reads IN_Type from the form at each reply and applies every decoded
 * update; the form is held by reference.
 */
#include "WindowDecoder.h"

#include "protocol/ResponseDecoder.h"

namespace velt::windowrequests {

RequestPipeline::Decoder makeDecoder(const protocol::FormValues& form, std::function<void(const protocol::FieldUpdate&)> apply)
{
    return [&form, apply = std::move(apply)](std::int32_t kind, const protocol::Bytes& reply) {
        for (const protocol::FieldUpdate& update : protocol::decode(kind, reply, form.selection("IN_Type"))) apply(update);
    };
}

} // namespace velt::windowrequests
