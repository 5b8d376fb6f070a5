#pragma once
// What every subcommand that talks to a module is given, as plain values,
// and the texts of channels and addresses. A subcommand's own arguments
// live beside its setup and run.

#include <optional>
#include <string>
#include <vector>

namespace velt::cli {

// How to reach the module: the same line settings the window's port panel has.
struct LineOptions {
    std::string port;   // "COM3" or a device path; also from VELT4630_PORT
    int baud = 9600;
    std::string parity = "none"; // none, even, odd
    int stopBits = 1;
    int address = 1;
    int timeoutMs = 0; // 0: the command's default (1000 ms; scan: from the line time)
    bool timeoutPlain = false; // --timeout was a number without a unit
    int retries = -1;  // below 0: the command's default (2; scan: none)
};

struct Common {
    LineOptions connection;
    bool json = false;
};

// The channels a --channel text names, 0-based; nullopt when it names none.
// Empty text: all channels when the setting is per channel.
std::optional<std::vector<int>> parseChannels(const std::string& text);

// A --timeout text: "500ms", "1s", "1.5s", or a plain number of
// milliseconds (plain). nullopt for anything else, also for a time that is
// not a whole number of milliseconds.
struct Timeout {
    long long ms = 0;
    bool plain = false;
};
std::optional<Timeout> parseTimeout(const std::string& text);

// Station addresses as the window takes them; a scan still defaults to
// 1-247, the range Modbus gives to stations.
inline constexpr int kHighestAddress = 254;

// "1-247", "1,5,17", "3" and mixes; nullopt for a bad text or an address
// outside 1..254.
std::optional<std::vector<int>> parseAddressRange(const std::string& text);

} // namespace velt::cli
