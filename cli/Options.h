#pragma once
// What the command line asked for, as plain values. The parser fills these;
// the commands read them.

#include <optional>
#include <string>
#include <vector>

namespace velt::cli {

// How to reach the module: the same line settings the window's port panel has.
struct Connection {
    std::string port;   // "COM3" or a device path; also from VELT4630_PORT
    int baud = 9600;
    std::string parity = "none"; // none, even, odd
    int stopBits = 1;
    int address = 1;
    int timeoutMs = 0; // 0: the command's default (1000 ms; scan: from the line time)
    int retries = -1;  // below 0: the command's default (2; scan: none)
};

struct Common {
    Connection connection;
    bool json = false;
};

struct GetArgs {
    std::string setting;
    std::string channel; // "1".."8", "all" or empty (module settings)
};

struct SetArgs {
    std::string setting;
    std::string value;
    std::string channel;
};

struct ReadArgs {
    double watchSeconds = 0; // 0: once
    std::string csvFile;
};

struct DumpArgs {
    std::string outputFile; // empty: stdout
};

struct ApplyArgs {
    std::string file;
    bool verify = false;
    bool dryRun = false;
    bool all = false;
    bool includeLine = false;
};

struct CommissionArgs {
    std::string profile;
    std::string assign; // "17-40": hand each module the next free address of these
    std::string record; // a record file or postgresql://...; empty: the user's default record
    int count = 0;      // modules to take; 0: until interrupted
};

struct ScanArgs {
    std::string ports;     // "COM1,COM3" or devices; empty: the --port
    std::string bauds;     // "9600,19200"; empty: the --baud
    std::string addresses; // "1-247", "1,5,17"
};

// The channels a --channel text names, 0-based; nullopt when it names none.
// Empty text: all channels when the setting is per channel.
std::optional<std::vector<int>> parseChannels(const std::string& text);

// Station addresses as the window takes them; a scan still defaults to
// 1-247, the range Modbus gives to stations.
inline constexpr int kHighestAddress = 254;

// "1-247", "1,5,17", "3" and mixes; nullopt for a bad text or an address
// outside 1..254.
std::optional<std::vector<int>> parseAddressRange(const std::string& text);

} // namespace velt::cli
