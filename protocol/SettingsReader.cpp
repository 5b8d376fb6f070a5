/*
 * Reads a chosen set of settings from the module one request at a time. The caller takes next(),
 * sends it, and reports either answered() with the words or refused() with the exception code;
 * each pops the queue's front step. Channel settings are read as one block per setting while
 * BlockMemory allows it. A refused block is remembered and split into single reads at the queue's
 * front. Results collect as SettingValues, and channels that got no word are listed as unreadable.
 */
#include "protocol/SettingsReader.h"

#include <algorithm>

namespace velt::protocol::schema {
namespace {

std::uint8_t readFunctionOf(const Setting& s)
{
    // Settings the window only writes (record mode, recording) read back with 03.
    return s.readFunction != 0 ? s.readFunction : 0x03;
}

} // namespace

SettingsReader::SettingsReader(std::vector<ReadItem> items, BlockMemory& memory)
    : memory_(memory)
{
    for (const ReadItem& item : items) {
        // Module settings are queued once, as channel 0.
        if (item.setting->scope == Scope::Module) enqueue(*item.setting, {0});
        else enqueue(*item.setting, item.channels);
    }
}

void SettingsReader::enqueue(const Setting& s, const std::vector<int>& channels, bool front)
{
    std::vector<Step> steps;
    // Sorted and de-duplicated: channels {5, 1, 3, 3} become {1, 3, 5}; an empty list queues
    // nothing.
    std::vector<int> sorted = channels;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty()) return;
    const auto function = readFunctionOf(s);
    if (s.scope == Scope::Channel && sorted.size() > 1) {
        // One block from the first to the last channel wanted.
        std::vector<int> span;
        // The block spans the gaps too: {1, 3, 5} reads channels 1 to 5 as five registers, and
        // answered() records all five.
        for (int ch = sorted.front(); ch <= sorted.back(); ++ch) span.push_back(ch);
        const ReadRequest block{function, registerOf(s, span.front()), static_cast<std::uint16_t>(span.size())};
        // A block BlockMemory holds as refused is not tried again; single reads follow instead.
        if (!memory_.refused(block)) steps.push_back({&s, span, block});
    }
    if (steps.empty()) {
        for (int ch : sorted) steps.push_back({&s, {ch}, {function, registerOf(s, ch), 1}});
    }
    // front puts the steps ahead of everything queued, as refused() does for retries.
    queue_.insert(front ? queue_.begin() : queue_.end(), steps.begin(), steps.end());
}

std::optional<ReadRequest> SettingsReader::next() const
{
    if (queue_.empty()) return std::nullopt;
    // Only peeks: the same request comes back until answered() or refused() pops it.
    return queue_.front().request;
}

void SettingsReader::answered(std::span<const std::uint16_t> words)
{
    if (queue_.empty()) return;
    const Step step = queue_.front();
    queue_.erase(queue_.begin());
    for (std::size_t i = 0; i < step.channels.size(); ++i) {
        const int channel = step.setting->scope == Scope::Channel ? step.channels[i] : 0;
        SettingValue v{std::string(step.setting->key), channel, 0};
        // Words pair with channels in order; channels beyond the words given become unreadable.
        if (i < words.size()) {
            v.word = words[i];
            values_.push_back(v);
        } else {
            unreadable_.push_back(v);
        }
    }
}

void SettingsReader::refused(std::uint8_t exceptionCode)
{
    if (queue_.empty()) return;
    const Step step = queue_.front();
    queue_.erase(queue_.begin());
    // A refused block is remembered and its whole span queued again at the front; enqueue then
    // finds the block refused and queues single reads.
    if (step.request.count > 1) {
        memory_.remember(step.request);
        enqueue(*step.setting, step.channels, true);
        return;
    }
    const int channel = step.setting->scope == Scope::Channel ? step.channels.front() : 0;
    // Only the latest refused single read's exception code is kept.
    refusedWith_ = exceptionCode;
    unreadable_.push_back({std::string(step.setting->key), channel, 0});
}

} // namespace velt::protocol::schema
