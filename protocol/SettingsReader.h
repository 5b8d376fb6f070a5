#pragma once
// Reading settings from a module as a sequence of requests: the eight
// channels of one setting in one block request, and register by register
// where the module refuses that block with an exception. Refused blocks
// are remembered in a BlockMemory that lives as long as the session, so
// later reads go straight to single registers. The caller sends each
// request (synchronously or not) and reports its outcome. Every reader of
// settings goes this way: the command, the overview, the scan, the trend.

#include "protocol/ModuleSchema.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace velt::protocol::schema {

struct ReadRequest {
    std::uint8_t function = 0x03;
    std::uint16_t start = 0;
    std::uint16_t count = 1;
    bool operator==(const ReadRequest&) const = default;
};

class BlockMemory {
public:
    bool refused(const ReadRequest& block) const { return refused_.count({block.function, block.start}) != 0; }
    void remember(const ReadRequest& block) { refused_.insert({block.function, block.start}); }

private:
    std::set<std::pair<std::uint8_t, std::uint16_t>> refused_;
};

// A setting to read, on the given channels (0..7; ignored for module settings).
struct ReadItem {
    const Setting* setting = nullptr;
    std::vector<int> channels;
};

class SettingsReader {
public:
    SettingsReader(std::vector<ReadItem> items, BlockMemory& memory);

    // The request to send now; nullopt when everything has been read.
    std::optional<ReadRequest> next() const;
    // The current request was answered with these register words.
    void answered(std::span<const std::uint16_t> words);
    // The current request was refused with an exception reply: a block is
    // split into single registers; a single register is given up.
    void refused(std::uint8_t exceptionCode = 0);

    const std::vector<SettingValue>& values() const { return values_; }
    // Settings on channels that the module refused even one by one.
    const std::vector<SettingValue>& unreadable() const { return unreadable_; }
    // The exception code of the last single register given up (0: none).
    std::uint8_t refusedWith() const { return refusedWith_; }
    // Requests still to come, at least (for progress).
    int remaining() const { return static_cast<int>(queue_.size()); }

private:
    struct Step {
        const Setting* setting;
        std::vector<int> channels; // channels this request covers, in register order
        ReadRequest request;
    };
    void enqueue(const Setting& s, const std::vector<int>& channels, bool front = false);

    std::vector<Step> queue_; // front is the current request
    BlockMemory& memory_;
    std::vector<SettingValue> values_;
    std::vector<SettingValue> unreadable_;
    std::uint8_t refusedWith_ = 0;
};

} // namespace velt::protocol::schema
