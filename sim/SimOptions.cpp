/*
 * Turns the simulator's argument list into a SimOptions value, or into an error text about the
 * first bad argument. ParseSimOptions reads the arguments once, taking both "--name value" and
 * "--name=value". Each value goes to a small parser in the anonymous namespace (whole-string
 * integers and finite decimals, address lists, channel errors) or to parseListenAddress or
 * ParseFault. Checks on options that exclude each other run only after every argument is read, so
 * argument order does not matter to them. StationConfigs then gives one configuration per station
 * address, and SimUsage holds the help text.
 */
#include "SimOptions.h"

#include <charconv>
#include <cmath>

namespace velt::sim {
namespace {

// Only a whole string of decimal digits with an optional leading minus passes: from_chars takes no
// leading '+' or whitespace, and end must reach the last character, so "12x" and "" both give
// nullopt. A value beyond long long fails through ec.
std::optional<long long> toNumber(const std::string& s)
{
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// "1,5,17": station addresses 1..254 (as the module takes them), each once.
std::optional<std::vector<std::uint8_t>> toAddresses(const std::string& s)
{
    // Empty pieces fail in toNumber, so "1,,5", ",1" and "1," are all rejected. The scan of out
    // makes "1,5,1" fail rather than put two modules at one address. Any accepted list has at
    // least one entry.
    std::vector<std::uint8_t> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = s.find(',', from);
        const auto n = toNumber(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (!n || *n < 1 || *n > 254) return std::nullopt;
        for (const auto a : out) {
            if (a == *n) return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(*n));
        // The last piece has no comma after it; substr with npos took it to the end of the string.
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

// Same whole-string rule as toNumber, for a double; isfinite also turns away "inf" and "nan",
// which from_chars would parse.
std::optional<double> toDecimal(const std::string& s)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "3:0.5" or "3:0:1.01": channel 1..8, offset, gain.
std::optional<std::pair<int, ChannelError>> parseChannelError(const std::string& s)
{
    // Worked: "3:0.5" has no second colon, so offset is "0.5", gain is 1.0 and the result is {2,
    // {0.5, 1.0}}; "3:0:1.01" gives {2, {0, 1.01}}. A third colon, as in "3:0:1:2", leaves "1:2"
    // for the gain, which toDecimal refuses.
    const auto first = s.find(':');
    if (first == std::string::npos) return std::nullopt;
    const auto second = s.find(':', first + 1);
    const auto ch = toNumber(s.substr(0, first));
    const auto offset = toDecimal(s.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    const auto gain = second == std::string::npos ? std::optional<double>(1.0) : toDecimal(s.substr(second + 1));
    if (!ch || *ch < 1 || *ch > 8 || !offset || !gain) return std::nullopt;
    // The user's channel 1..8 becomes the index 0..7 that SimOptions keeps.
    return std::pair<int, ChannelError>{static_cast<int>(*ch) - 1, ChannelError{*offset, *gain}};
}

} // namespace

std::optional<protocol::net::NetworkLine> parseListenAddress(const std::string& text)
{
    // "1502" alone listens on the loopback.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // Empty text also passes the all-digits test and then fails in toNumber. Leading zeros are
        // accepted: "01502" listens on 1502.
        const auto port = toNumber(text);
        if (!port || *port < 0 || *port > 65535) return std::nullopt;
        return protocol::net::NetworkLine{protocol::net::Framing::ModbusTcp, "127.0.0.1", static_cast<std::uint16_t>(*port)};
    }
    // The port may be 0 here (any free one), which a line to connect to cannot.
    const bool any = text.ends_with(":0");
    const auto parsed = protocol::net::parseNetworkLine("rtu+tcp://" + (any ? text.substr(0, text.size() - 1) + "1" : text));
    if (!parsed) return std::nullopt;
    auto line = *parsed;
    if (any) line.port = 0;
    return line;
}

std::vector<ModuleConfig> StationConfigs(const SimOptions& options)
{
    std::vector<ModuleConfig> out;
    for (std::size_t i = 0; i < options.addresses.size(); ++i) {
        // Every station starts from the same options.module and differs only in address and seed.
        // With seed 4630 and addresses 1,5,17 the seeds are 4630, 4631 and 4632; the uint32
        // addition wraps past 4294967295 to 0.
        ModuleConfig c = options.module;
        c.address = options.addresses[i];
        c.seed = options.module.seed + static_cast<std::uint32_t>(i);
        out.push_back(c);
    }
    return out;
}

std::string SimUsage()
{
    // The defaults named here (address 1, 9600, seed 4630) must match the initialisers in
    // SimOptions and SessionOptions.
    return "Usage: velt4630-sim [options]\n"
           "A simulated VELT4630 module answering Modbus RTU on a pseudo-terminal.\n"
           "When ready it prints one line \"PTY <path>\" on stdout; open that path (or the\n"
           "--link path) as the serial port. It ends on SIGTERM, SIGINT or when its parent ends.\n"
           "\n"
           "  --address N[,N..]  station address, 1..254 (default 1); requests to 0 are answered too.\n"
           "                     Several (e.g. 1,5,17) make a bus: each its own module on the line;\n"
           "                     then requests to 0 get no reply, as their answers would collide\n"
           "  --baud N           line rate: 1200 2400 4800 9600 19200 38400 43000 56000 57600 115200\n"
           "                     (default 9600); sets the quiet time that ends a request, the pacing\n"
           "                     and the module's baud rate register\n"
           "  --pace             send replies at the line rate, one character (11 bits) per byte\n"
           "  --strict-line      answer only while the master's side of the pseudo-terminal is at the\n"
           "                     module's own rate, stop bits and parity (as its registers hold them);\n"
           "                     a written rate then applies from the next request, as on a real line\n"
           "  --device PATH      use this existing device (e.g. one end of a socat pair)\n"
           "  --tcp [HOST:]PORT  be a Modbus TCP gateway with the modules behind it, listening on\n"
           "                     HOST (default 127.0.0.1; [::1] for IPv6) and PORT (0: any free port);\n"
           "                     prints \"TCP HOST:PORT\" when ready. A station that does not answer\n"
           "                     gets exception 0B (gateway target device failed to respond)\n"
           "  --rtu-tcp [HOST:]PORT  the same, but RTU frames carried raw over TCP, as a serial\n"
           "                     device server does; prints \"RTU-TCP HOST:PORT\" when ready.\n"
           "                     Clients are served one after another\n"
           "  --link PATH        also make PATH a symlink to the new pseudo-terminal\n"
           "  --fault FAULT      put a fault on replies (may be repeated), FAULT is\n"
           "                     KIND[:ARG][,every=N][,p=P] with KIND one of\n"
           "                       silent | crc | split:GAPMS | delay:MS | noise[:N] | exception:CODE\n"
           "                     or ignore-write:REG: writes to register REG (e.g. 0x1F) are answered\n"
           "                     but not stored, or singles: a read of more than one register is\n"
           "                     refused (exception 02), or drop: a network connection closes instead\n"
           "                     every=N: only every Nth reply; p=P: with probability P (0..1)\n"
           "  --sensor CH:STATE  channel 1..8 has an open or shorted sensor (STATE open|short)\n"
           "  --calibrator [HOST:]PORT|pty  also be a process calibrator wired to the first module's\n"
           "                     inputs, taking SCPI-style commands on a TCP port (0: any free port)\n"
           "                     or on a pseudo-terminal of its own, as its serial port; prints\n"
           "                     \"CALIBRATOR HOST:PORT\" (or \"CALIBRATOR-PTY <path>\") after the PTY\n"
           "                     line and logs every command it gets on stderr\n"
           "  --channel-error CH:OFFSET[:GAIN]  channel 1..8 shows its physical value times GAIN\n"
           "                     (default 1) plus OFFSET, in its physical units: a bad channel\n"
           "  --seed N           start of the random ID and fault sequences (default 4630)\n"
           "  --verbose          log every frame received and sent on stderr\n"
           "  --control          read commands on stdin, one a line, each acknowledged on stdout:\n"
           "                     \"leave\" (the modules go silent, as taken off the line) and\n"
           "                     \"arrive [ID]\" (they answer again as new modules with factory\n"
           "                     settings, the first with random ID ID or a new one)\n"
           "  --version          print the version and exit\n"
           "  --help             show this text\n";
}

ParsedOptions ParseSimOptions(const std::vector<std::string>& args)
{
    SimOptions o;
    // Every error path returns through fail, with options empty, so callers test options rather
    // than error.
    const auto fail = [](std::string why) { return ParsedOptions{std::nullopt, std::move(why)}; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split at the first '=': "--baud=19200" gives name
        // "--baud" and value "19200". "-h" and bare values stay whole.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // value() consumes the next argument by advancing i, so that argument is not read again as
        // an option. It takes whatever follows, even another option: in "--device --pace",
        // "--pace" becomes the path. It gives nullopt only when nothing follows.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        // Switches refuse an inline value such as "--pace=1" instead of reading it as true, and
        // never consume the next argument.
        const auto flag = [&](bool& target) {
            if (inlineValue) return false;
            target = true;
            return true;
        };

        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--pace") {
            if (!flag(o.session.pace)) return fail("--pace takes no value");
        } else if (name == "--strict-line") {
            if (!flag(o.strictLine)) return fail("--strict-line takes no value");
        } else if (name == "--verbose") {
            if (!flag(o.verbose)) return fail("--verbose takes no value");
        } else if (name == "--control") {
            if (!flag(o.control)) return fail("--control takes no value");
        } else if (name == "--address") {
            const auto v = value();
            // Each --address replaces the whole list, so the last one given wins. The first
            // station's address is copied into module.address, as SimOptions expects.
            auto list = v ? toAddresses(*v) : std::nullopt;
            if (!list) return fail("--address needs station addresses 1..254, e.g. 1 or 1,5,17 (each once)");
            o.addresses = std::move(*list);
            o.module.address = o.addresses.front();
        } else if (name == "--baud" || name == "--seed") {
            const auto v = value();
            // Not a conditional expression: GCC 12 at -O2 then warns that n may be uninitialised.
            std::optional<long long> n;
            if (v) n = toNumber(*v);
            if (name == "--baud") {
                // The bound check keeps the cast to int in range before baudCodeOfRate; a negative
                // code means the module has no such rate. The rate sets the session's timing and
                // the code goes to the module's baud rate register, so the two always change
                // together.
                const int code = n && *n > 0 && *n <= 115200 ? baudCodeOfRate(static_cast<int>(*n)) : -1;
                if (code < 0) return fail("--baud needs one of the module's rates (1200 .. 115200)");
                o.session.baud = static_cast<int>(*n);
                o.module.baudCode = static_cast<std::uint16_t>(code);
            } else {
                if (!n || *n < 0 || *n > 0xFFFFFFFFLL) return fail("--seed needs a number 0..4294967295");
                o.session.seed = static_cast<std::uint32_t>(*n);
                // One seed feeds both the session's fault sequence and the module's random ID;
                // StationConfigs adds an offset to the module seed for each station.
                o.module.seed = static_cast<std::uint32_t>(*n);
            }
        } else if (name == "--tcp" || name == "--rtu-tcp") {
            const auto v = value();
            auto where = v ? parseListenAddress(*v) : std::nullopt;
            if (!where) return fail(name + " needs [HOST:]PORT, e.g. 1502, 127.0.0.1:1502 or [::1]:1502");
            where->framing = name == "--tcp" ? protocol::net::Framing::ModbusTcp : protocol::net::Framing::RtuOverTcp;
            o.network = *where;
        } else if (name == "--device" || name == "--link") {
            const auto v = value();
            if (!v || v->empty()) return fail(name + " needs a path");
            (name == "--device" ? o.device : o.link) = *v;
        } else if (name == "--fault") {
            const auto v = value();
            if (!v) return fail("--fault needs a fault, e.g. crc or split:200");
            // ParseFault gives either a rule or an error text, which is passed on after a
            // "--fault: " prefix. Rules are kept in the order given.
            const auto rule = ParseFault(*v);
            if (!rule) return fail("--fault: " + rule.error());
            o.session.faults.push_back(*rule);
        } else if (name == "--sensor") {
            const auto v = value();
            const auto colon = v ? v->find(':') : std::string::npos;
            std::optional<long long> ch; // not a conditional expression: GCC 12 at -O2 then warns, as above
            // Worked: "3:open" gives channel index 2 and SensorState::Open. "3" alone has no
            // colon, leaves ch empty and fails; "9:short" fails on range.
            if (colon != std::string::npos) ch = toNumber(v->substr(0, colon));
            const std::string state = colon != std::string::npos ? v->substr(colon + 1) : "";
            if (!ch || *ch < 1 || *ch > 8 || (state != "open" && state != "short")) {
                return fail("--sensor needs CH:open or CH:short with CH 1..8");
            }
            o.sensors.emplace_back(static_cast<int>(*ch) - 1, state == "open" ? SensorState::Open : SensorState::Short);
        } else if (name == "--calibrator") {
            const auto v = value();
            // Exactly "pty" picks a pseudo-terminal and clears calibrator. Any other value must be
            // a listen address, and calibratorPty goes back to false, so the last --calibrator
            // wins either way.
            o.calibratorPty = v && *v == "pty";
            auto where = v && !o.calibratorPty ? parseListenAddress(*v) : std::nullopt;
            if (!where && !o.calibratorPty) return fail("--calibrator needs [HOST:]PORT or pty, e.g. 5025, 0 or pty");
            o.calibrator = where;
        } else if (name == "--channel-error") {
            const auto v = value();
            auto planted = v ? parseChannelError(*v) : std::nullopt;
            if (!planted) return fail("--channel-error needs CH:OFFSET[:GAIN] with CH 1..8, e.g. 3:0.5 or 3:0:1.01");
            // Entries accumulate; naming the same channel twice keeps both pairs.
            o.channelErrors.push_back(*planted);
        } else {
            return fail("unknown option '" + args[i] + "'");
        }
    }
    // Run after the loop, so "--device X --tcp 1502" and "--tcp 1502 --device X" are refused
    // alike.
    if (o.network && (!o.device.empty() || !o.link.empty() || o.strictLine))
        return fail("a network line is not a device: --tcp and --rtu-tcp go without --device, --link and --strict-line");
    if (!o.device.empty() && !o.link.empty()) return fail("--link makes a link to a new pseudo-terminal; not with --device");
    if (o.network && o.control) return fail("--control works on a serial line, not with --tcp or --rtu-tcp");
    if (!o.device.empty() && o.strictLine)
        return fail("--strict-line reads the master's settings from a new pseudo-terminal; not with --device");
    return ParsedOptions{o, {}};
}

} // namespace velt::sim
