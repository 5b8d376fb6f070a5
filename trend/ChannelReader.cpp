/*
 * Reads the eight channel registers starting at one address, first as one block. For an address
 * whose block request drew an exception, it reads them as a chain of one-register requests. self_
 * is a shared pointer to this reader that every callback watches through a weak pointer; the
 * destructor nulls it, so replies that arrive later are dropped. Refusals are kept in refused_, so
 * later reads at the same address go straight to single requests.
 */
#include "ChannelReader.h"

#include "protocol/ModuleSchema.h"

#include <utility>

namespace velt {

ChannelReader::ChannelReader(ReadRegisters read)
    : read_(std::move(read)), self_(std::make_shared<ChannelReader*>(this))
{
}

ChannelReader::~ChannelReader()
{
    *self_ = nullptr;
}

void ChannelReader::readChannels(std::uint16_t first, ReplyHandler done)
{
    if (refused_.contains(first)) {
        readSingles(first, std::move(done));
        return;
    }
    std::weak_ptr<ChannelReader*> weak = self_;
    read_(first, schema::kChannels, [weak, first, done = std::move(done)](const RegisterReply& reply) {
        auto self = weak.lock();
        if (!self || !*self) return;
        if (reply.outcome == ReadOutcome::Exception) {
            (*self)->refused_.insert(first);
            (*self)->readSingles(first, done);
            return;
        }
        // A block reply that is ok but has the wrong word count becomes BadReply; other failures
        // pass through unchanged.
        if (reply.ok() && reply.words.size() != static_cast<std::size_t>(schema::kChannels)) {
            done(RegisterReply{ReadOutcome::BadReply, {}, 0});
            return;
        }
        done(reply);
    });
}

struct ChannelReader::Singles {
    std::uint16_t first;
    ReplyHandler done;
    std::vector<std::uint16_t> words;
};

void ChannelReader::readSingles(std::uint16_t first, ReplyHandler done)
{
    nextSingle(std::make_shared<Singles>(Singles{first, std::move(done), {}}));
}

// One request at a time; the chain stops at the first failure.
void ChannelReader::nextSingle(std::shared_ptr<Singles> chain)
{
    std::weak_ptr<ChannelReader*> weak = self_;
    // The next register follows the words gathered so far: with first 100 and three words read, it
    // asks for 103.
    const auto reg = static_cast<std::uint16_t>(chain->first + chain->words.size());
    read_(reg, 1, [weak, chain](const RegisterReply& reply) {
        auto self = weak.lock();
        if (!self || !*self) return;
        if (!reply.ok() || reply.words.size() != 1) {
            // A failed reply passes on as it came; an ok reply with the wrong word count becomes
            // BadReply.
            chain->done(reply.ok() ? RegisterReply{ReadOutcome::BadReply, {}, 0} : reply);
            return;
        }
        chain->words.push_back(reply.words.front());
        if (chain->words.size() == static_cast<std::size_t>(schema::kChannels)) {
            chain->done(RegisterReply{ReadOutcome::Ok, chain->words, 0});
            return;
        }
        (*self)->nextSingle(chain);
    });
}

} // namespace velt
