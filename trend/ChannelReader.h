#pragma once
// Reads one register of each of the eight channels: one block request, or
// eight single ones for a module that refuses the block. A refusal is
// remembered per table for as long as the reader lives.

#include "RegisterRead.h"

#include <memory>
#include <set>

namespace velt {

class ChannelReader {
public:
    explicit ChannelReader(ReadRegisters read);
    ~ChannelReader();
    ChannelReader(const ChannelReader&) = delete;
    ChannelReader& operator=(const ChannelReader&) = delete;

    // Reads first .. first+7. done gets eight words, or the first failure.
    // A reply that comes after the reader is gone is dropped.
    void readChannels(std::uint16_t first, ReplyHandler done);

    bool blockRefused(std::uint16_t first) const { return refused_.contains(first); }

private:
    struct Singles;
    void readSingles(std::uint16_t first, ReplyHandler done);
    void nextSingle(std::shared_ptr<Singles> chain);

    ReadRegisters read_;
    std::set<std::uint16_t> refused_;
    std::shared_ptr<ChannelReader*> self_;
};

} // namespace velt
