// scan: every module that answers, on the given ports, rates and addresses.
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/Terminal.h"
#include "engine/LineTiming.h"

#include <cstdio>
#include <sstream>

namespace velt::cli {
namespace {

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, ',')) {
        if (!piece.empty()) out.push_back(piece);
    }
    return out;
}

} // namespace

Outcome runScan(const Common& common, const ScanArgs& args)
{
    const auto addresses = parseAddressRange(args.addresses.empty() ? "1-247" : args.addresses);
    if (!addresses) return Failure{ExitCode::Usage, "--addresses: '" + args.addresses + "' is not like 1-247 or 1,5,17"};
    std::vector<std::string> ports = splitList(args.ports);
    if (ports.empty()) ports.push_back(common.connection.port);
    std::vector<int> bauds;
    for (const auto& b : splitList(args.bauds)) {
        try {
            bauds.push_back(std::stoi(b));
        } catch (...) {
            return Failure{ExitCode::Usage, "--bauds: '" + b + "' is not a rate"};
        }
    }
    if (bauds.empty()) bauds.push_back(common.connection.baud);

    Table table{{"PORT", "BAUD", "ADDRESS", "ID"}, {}};
    std::optional<Failure> unopened;
    std::vector<std::string> skipped;
    int openedPorts = 0;
    Progress progress("scan", static_cast<int>(ports.size() * bauds.size() * addresses->size()), interactive());
    for (const auto& port : ports) {
        for (int baud : bauds) {
            Connection c = common.connection;
            c.port = port;
            c.baud = baud;
            auto opened = ModuleSession::open(c);
            if (auto* f = std::get_if<Failure>(&opened)) {
                // One port that cannot be opened does not end the scan of the others.
                progress.step(static_cast<int>(addresses->size()));
                if (f->code == ExitCode::Usage) return *f;
                unopened = *f;
                skipped.push_back(f->message);
                continue;
            }
            ++openedPorts;
            ModuleSession& session = *std::get<0>(opened);
            if (common.connection.timeoutMs == 0) session.engine().settings().timeoutMs = engine::scanTimeoutMs(baud);
            if (common.connection.retries < 0) session.engine().settings().retries = 0;
            const auto& id = schema::setting(schema::SettingId::RandomId);
            for (int address : *addresses) {
                const auto outcome = session.transact(*engine::readRegisters(static_cast<std::uint8_t>(address), id.readFunction, id.reg, 1));
                progress.step();
                if (outcome.ok() && !outcome.registers().empty()) {
                    table.rows.push_back({session.portName(), Cell::numeric(std::to_string(baud)),
                                          Cell::numeric(std::to_string(address)), Cell::numeric(std::to_string(outcome.registers().front()))});
                } else if (outcome.failure && outcome.failure->kind == engine::ErrorKind::Exception) {
                    table.rows.push_back({session.portName(), Cell::numeric(std::to_string(baud)),
                                          Cell::numeric(std::to_string(address)), "(refused)"});
                }
            }
        }
    }
    progress.finish();
    if (openedPorts == 0 && unopened) return *unopened;
    for (const auto& message : skipped) std::fprintf(stderr, "velt4630: skipped: %s\n", message.c_str());
    print(common, table);
    return ExitCode::Ok;
}

} // namespace velt::cli
