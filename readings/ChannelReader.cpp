/*
 * Runs one SettingsReader for each readChannels call and sends its requests one at a time through
 * the supplied read function, feeding each reply back before asking for the next request. Each Run
 * is held by a shared_ptr in the pending callback, so it lives until its last reply. blocks_ is
 * shared by all runs, so a block refused once is read register by register from then on.
 */
#include "ChannelReader.h"

#include <utility>

namespace velt::readings {

struct ChannelReader::Run {
    protocol::schema::SettingsReader reader;
    ReplyHandler done;
    bool retried = false;

    void finish(RegisterReply reply)
    {
        // A retry on any earlier request of the run shows in the final reply.
        reply.retried = reply.retried || retried;
        done(reply);
    }
};

ChannelReader::ChannelReader(RegisterReader read)
    : read_(std::move(read))
{
}

ChannelReader::~ChannelReader() = default;

void ChannelReader::readChannels(const protocol::schema::Setting& setting, ReplyHandler done)
{
    std::vector<protocol::schema::ReadItem> items{{&setting, {0, 1, 2, 3, 4, 5, 6, 7}}};
    step(std::make_shared<Run>(Run{protocol::schema::SettingsReader(std::move(items), blocks_), std::move(done), false}));
}

// One request at a time; any failure but a refusal ends the read.
void ChannelReader::step(std::shared_ptr<Run> run)
{
    const auto next = run->reader.next();
    if (!next) {
        // A channel given up even on its own fails the whole read with the last exception code.
        if (!run->reader.unreadable().empty()) {
            run->finish(RegisterReply::failed(engine::ErrorKind::Exception, run->reader.refusedWith()));
            return;
        }
        // The words start as eight zeros, and each value read is placed at its channel's index.
        auto reply = RegisterReply::answer(std::vector<std::uint16_t>(protocol::schema::kChannels));
        for (const auto& v : run->reader.values()) reply.words[static_cast<std::size_t>(v.channel)] = v.word;
        run->finish(reply);
        return;
    }
    read_(next->start, next->count, lifetime_.guard([this, run, count = next->count](const RegisterReply& reply) {
        run->retried = run->retried || reply.retried;
        if (reply.outcome() == ReadOutcome::Exception) {
            run->reader.refused(reply.failure->exceptionCode);
        } else if (!reply.ok() || reply.words.size() != count) {
            run->finish(reply.ok() ? RegisterReply::failed(engine::ErrorKind::WrongLength) : reply);
            return;
        } else {
            run->reader.answered(reply.words);
        }
        step(run);
    }));
}

} // namespace velt::readings
