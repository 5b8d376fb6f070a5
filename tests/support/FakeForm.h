#pragma once
// A window for the protocol tests: texts and selections by control name,
// and every update applied to it, in order.

#include "protocol/Form.h"

#include <map>
#include <string>
#include <vector>

namespace velt::test {

class FakeForm : public protocol::FormValues {
public:
    std::string text(const std::string& control) const override
    {
        const auto it = texts.find(control);
        return it == texts.end() ? std::string{} : it->second;
    }
    int selection(const std::string& control) const override
    {
        const auto it = selections.find(control);
        return it == selections.end() ? -1 : it->second;
    }
    void apply(const protocol::FieldUpdate& update)
    {
        applied.push_back(update);
        if (update.kind == protocol::FieldUpdate::Kind::Text) texts[update.control] = update.text;
        else selections[update.control] = update.index;
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, int> selections;
    std::vector<protocol::FieldUpdate> applied;
};

} // namespace velt::test
