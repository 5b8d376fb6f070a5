#pragma once
// Reads one setting of each of the eight channels through the trend's read
// function, asynchronously: one block request, or eight single ones for a
// module that refuses the block (the schema's one reader decides, and its
// memory of refused blocks lives as long as this reader).

#include "RegisterRead.h"
#include "base/Lifetime.h"
#include "protocol/SettingsReader.h"

#include <memory>

namespace velt::readings {

class ChannelReader {
public:
    explicit ChannelReader(RegisterReader read);
    ~ChannelReader();
    ChannelReader(const ChannelReader&) = delete;
    ChannelReader& operator=(const ChannelReader&) = delete;

    // done gets the eight words, or the first failure; a channel refused
    // even on its own fails the read with that exception. A reply that
    // comes after the reader is gone is dropped.
    void readChannels(const protocol::schema::Setting& setting, ReplyHandler done);

private:
    struct Run;
    void step(std::shared_ptr<Run> run);

    RegisterReader read_;
    protocol::schema::BlockMemory blocks_;
    Lifetime lifetime_;
};

} // namespace velt::readings
