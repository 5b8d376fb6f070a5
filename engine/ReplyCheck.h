#pragma once
// Judges the bytes gathered so far against the request: not complete yet,
// a complete checked reply, or a fault that is certain already (a wrong
// station or function is known from the first bytes).

#include "engine/Outcome.h"
#include "engine/Request.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velt::engine {

struct Verdict {
    enum State { Incomplete, Complete, Failed } state = Incomplete;
    std::size_t length = 0;         // bytes the reply takes, once known
    std::optional<Failure> failure; // for Failed
};

// A request to station 0 takes a reply from any station (the module answers
// the probe there). An exception reply is Failed with kind Exception once
// its five bytes are in and its CRC holds.
Verdict checkReply(const Request& request, std::span<const std::uint8_t> received);

} // namespace velt::engine
