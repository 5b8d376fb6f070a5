#pragma once
// The engine's line over whichever port is open now: a module followed to
// other line settings gets the port opened again under the same engine, so
// that work running on it (a profile write) carries on there.

#include "engine/Line.h"

namespace velt::cli {

class LineRelay : public engine::Line {
public:
    void attach(engine::Line& line)
    {
        line_ = &line;
        arrival_ = line.BytesArrived.subscribe([this] { BytesArrived(); });
    }
    void detach()
    {
        arrival_.disconnect();
        line_ = nullptr;
    }

    bool isOpen() const override { return line_ && line_->isOpen(); }
    int read(std::uint8_t* buf, int len) override { return line_ ? line_->read(buf, len) : kLost; }
    bool write(std::span<const std::uint8_t> bytes) override { return line_ && line_->write(bytes); }
    bool writeAgain(std::span<const std::uint8_t> bytes) override { return line_ && line_->writeAgain(bytes); }
    bool notifiesArrival() const override { return line_ && line_->notifiesArrival(); }
    protocol::net::DroppedReplies droppedReplies() const override
    {
        return line_ ? line_->droppedReplies() : protocol::net::DroppedReplies{};
    }
    bool tellsLateReplies() const override { return line_ && line_->tellsLateReplies(); }

private:
    engine::Line* line_ = nullptr;
    velt::Connection arrival_;
};

} // namespace velt::cli
