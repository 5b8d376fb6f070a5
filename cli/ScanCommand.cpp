// scan: every module that answers, on the given ports, rates and addresses,
// through the bus scan the window's 总线扫描 runs too. Each find is printed
// as it answers, so a scan cut short keeps what it found.
#include "cli/Commands.h"

#include "base/QtClock.h"
#include "cli/Interruption.h"
#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/PortOpening.h"
#include "cli/ProgressLine.h"
#include "cli/Terminal.h"
#include "protocol/FrameCodec.h"
#include "protocol/NetworkLine.h"
#include "scan/BusScan.h"
#include "serial/QtSerialLibrary.h"

#include <QEventLoop>
#include <QTimer>
#include <QSettings>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace velt::cli {
namespace {

struct ScanArgs {
    std::string ports;     // "COM1,COM3" or devices; empty: the --port
    std::string bauds;     // "9600,19200"; empty: the --baud
    std::string addresses; // "1-247", "1,5,17"
};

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

// Every rate the module can be set to, slowest first.
std::vector<long> moduleRates()
{
    std::vector<long> rates;
    for (const auto& entry : protocol::schema::findList("baud")->entries)
        if (entry.offered) rates.push_back(std::stol(std::string(entry.name)));
    return rates;
}

// The finds a row at a time: the table at widths known before the first
// row, or a JSON array whose items come as they are found.
class FindsOutput {
public:
    FindsOutput(const Common& common, const std::vector<std::string>& ports, const std::vector<long>& bauds)
        : json_(common.json)
    {
        widths_ = {displayWidth(header_[0]), displayWidth(header_[1]), displayWidth(header_[2]), 12};
        for (const auto& p : ports) widths_[0] = std::max(widths_[0], displayWidth(p));
        for (long b : bauds) widths_[1] = std::max(widths_[1], std::to_string(b).size());
        put(json_ ? "[\n" : renderLine(header_, widths_));
    }

    void row(const std::vector<Cell>& cells)
    {
        if (!json_) {
            std::vector<std::string> texts;
            for (const Cell& c : cells) texts.push_back(c.text);
            return put(renderLine(texts, widths_));
        }
        // The one object of a one-row table, as every command prints its rows.
        std::string object = tableJson(Table{header_, {cells}});
        const auto open = object.find('\n') + 1;
        const auto close = object.rfind(']');
        object = object.substr(open, close - open);
        while (!object.empty() && object.back() == '\n') object.pop_back();
        put((rows_ > 0 ? ",\n" : "") + object);
        ++rows_;
    }

    void end()
    {
        if (json_) put(rows_ > 0 ? "\n]\n" : "]\n");
    }

private:
    static void put(const std::string& text)
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    bool json_;
    std::vector<std::string> header_{"PORT", "BAUD", "ADDRESS", "ID"};
    std::vector<std::size_t> widths_;
    int rows_ = 0;
};

// The rates to try: --bauds as a list, "all" of the module's, or the line's own.
Result<std::vector<long>, CommandFailure> scanRates(const Common& common, const ScanArgs& args)
{
    std::vector<long> bauds = args.bauds == "all" ? moduleRates() : std::vector<long>{};
    for (const auto& b : args.bauds == "all" ? std::vector<std::string>{} : splitList(args.bauds)) {
        long rate = 0;
        const auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), rate);
        if (ec != std::errc() || end != b.data() + b.size() || rate <= 0)
            return Unexpected(CommandFailure{ExitCode::Usage, "--bauds: '" + b + "' is not a rate in bit/s; give rates like 9600,19200, or all"});
        bauds.push_back(rate);
    }
    if (bauds.empty()) bauds.push_back(common.connection.baud);
    return bauds;
}

struct ScanSetup {
    std::vector<std::string> ports; // as the user named them
    serial::PortMap map;
    scan::ScanPlan plan;
    std::map<int, std::string> names; // port number: as the user named it
};

Result<ScanSetup, CommandFailure> planScan(const Common& common, const ScanArgs& args)
{
    const auto addresses = parseAddressRange(args.addresses.empty() ? "1-247" : args.addresses);
    if (!addresses) return Unexpected(CommandFailure{ExitCode::Usage, "--addresses: '" + args.addresses + "' is not station addresses from 1 to 254, like 1-247 or 1,5,17"});
    std::vector<std::string> ports = splitList(args.ports);
    if (ports.empty()) ports.push_back(common.connection.port);
    if (ports.front().empty())
        return Unexpected(noPortGiven());
    auto bauds = scanRates(common, args);
    if (!bauds) return Unexpected(bauds.error());

    ensureEventLoop();
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    ScanSetup setup{ports, serial::PortMap::forPorts(ports, settings), {}, {}};
    scan::ScanPlan& plan = setup.plan;
    for (const auto& port : ports) {
        if (auto line = checkNetworkLine(port); !line) return Unexpected(line.error());
        const int number = *portNumberFor(port, setup.map);
        plan.ports.push_back(number);
        setup.names[number] = port;
    }
    plan.bauds = *bauds;
    plan.addresses = *addresses;
    plan.parity = parityOf(common.connection.parity);
    plan.stopBits = common.connection.stopBits;
    plan.timeoutMs = common.connection.timeoutMs; // 0: from the line time
    // Behind a Modbus TCP gateway the gateway answers for a silent station
    // (exception 0B) after its own wait, which the line time knows nothing of.
    const bool behindGateway = std::any_of(ports.begin(), ports.end(), [](const std::string& p) {
        const auto line = protocol::net::parseNetworkLine(p);
        return line && line->framing == protocol::net::Framing::ModbusTcp;
    });
    if (behindGateway && plan.timeoutMs == 0) plan.timeoutMs = 1000;
    for (const auto& [number, name] : setup.names)
        if (protocol::net::looksLikeNetworkLine(setup.map.devicePath(number))) plan.oneRatePorts.push_back(number);
    plan.retries = std::max(common.connection.retries, 0);
    plan.readInputTypes = false;
    return setup;
}

// Every line not scanned whole is named; the worst decides the exit code.
CommandResult scanResult(const scan::ScanSummary& summary, serial::QtSerialLibrary& library, std::map<int, std::string>& names)
{
    std::optional<CommandFailure> worst;
    const auto rank = [](ExitCode c) { return c == ExitCode::Usage ? 3 : c == ExitCode::NoReply ? 2 : 1; };
    for (const auto& p : summary.problems) {
        CommandFailure f;
        if (p.kind == scan::ScanProblem::Kind::NotOpened) {
            f = openFailure(library, names[p.port], p.port, p.openCode, static_cast<int>(p.baud));
            f.message = "not scanned: " + f.message;
        } else {
            f = {ExitCode::NoReply, "scan of " + names[p.port] + " at " + std::to_string(p.baud) + " bit/s cut short: the port was lost at address "
                                        + std::to_string(p.lostAtAddress) + "; " + std::to_string(p.unasked)
                                        + " address(es) not asked"};
        }
        if (!worst || rank(f.code) > rank(worst->code)) worst = f;
        if (summary.problems.size() > 1) reportFailure(f);
    }
    if (worst && summary.problems.size() > 1)
        worst->message = std::to_string(summary.problems.size()) + " line(s) not scanned whole (above); "
            + std::to_string(summary.found) + " module(s) found on the rest";
    if (worst) return Unexpected(*worst);
    return ExitCode::Ok;
}

CommandResult runScan(const Common& common, const ScanArgs& args)
{
    auto planned = planScan(common, args);
    if (!planned) return Unexpected(planned.error());
    ScanSetup& setup = *planned;
    const scan::ScanPlan& plan = setup.plan;

    // Ctrl-C or SIGTERM ends the scan after the request in flight, with its
    // finds printed and the JSON array closed.
    const InterruptionGuard guard;
    QtClock clock;
    serial::QtSerialLibrary library(setup.map);
    scan::BusScan scan(clock, library, plan);
    // The table's head first: the bar is drawn below it, and cleared for each find.
    FindsOutput out(common, setup.ports, plan.bauds);
    ProgressLine progress("scan", plan.total(), interactive());
    scan::ScanSummary summary;
    QEventLoop loop;
    int shown = 0;
    scan.start(
        [&](int done, int, int) {
            progress.step(done - shown);
            shown = done;
        },
        [&](const scan::ScanHit& hit) {
            progress.clear();
            out.row({setup.names[hit.port], Cell::numeric(std::to_string(hit.baud)), Cell::numeric(std::to_string(hit.address)),
                      hit.id ? Cell::numeric(std::to_string(*hit.id)) : Cell("exception " + protocol::Hex2(hit.refusedWith))});
        },
        [&](const scan::ScanSummary& s) {
            summary = s;
            loop.quit();
        });
    QTimer watchSignals;
    QObject::connect(&watchSignals, &QTimer::timeout, [&] {
        if (interruptingSignal()) scan.cancel(); // from the event loop, never inside a request's callback
    });
    watchSignals.start(20);
    if (scan.running()) loop.exec();
    watchSignals.stop();
    progress.finish();
    out.end();
    if (const int signal = interruptingSignal()) {
        return Unexpected(CommandFailure{interruptedExitCode(signal), std::string("scan interrupted by ") + signalName(signal) + ": "
                                                        + std::to_string(summary.found) + " module(s) found, "
                                                        + std::to_string(plan.total() - shown) + " address(es) not asked"});
    }
    return scanResult(summary, library, setup.names);
}

} // namespace

void setupScan(CLI::App& app, ParsedLine& line)
{
    auto args = std::make_shared<ScanArgs>();
    auto* sub = app.add_subcommand("scan", "find every module that answers");
    sub->add_option("--ports", args->ports, "ports to scan, comma separated (default: --port)");
    sub->add_option("--bauds", args->bauds, "rates to scan, comma separated, or all (every rate the module can be set to) (default: --baud)");
    sub->add_option("--addresses", args->addresses, "addresses, e.g. 1-247 or 1,5,17")->default_str("1-247");
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common, args] { return runScan(common, *args); });
}

} // namespace velt::cli
