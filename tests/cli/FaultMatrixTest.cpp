// Every fault the simulated module offers against the commands that save,
// write and log: what a command saves, writes or logs is what the module
// holds or sent, or the command ends non-zero and names the failure. The
// module's frame log is the ground truth.
#include "CliRun.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Short timeouts keep the table fast; the faults are set around them.
const QStringList kLine{"--timeout", "200"};
// The same seed is used as referenceProfile's fault-free module, so every run starts from the
// settings that the reference holds.
const QString kSeed = QStringLiteral("7");

struct FaultRow {
    const char* name;
    const char* fault;
};

// Each row pairs a label for SCOPED_TRACE with the text passed to the simulator's --fault. The
// splits and delays sit around the 200 ms timeout: 120 ms below it, 260 ms above it and 450 ms
// past twice it.
const FaultRow kFaults[] = {
    {"silent", "silent"},
    {"lost replies", "silent,p=0.2"},
    {"bad CRC", "crc,p=0.3"},
    {"noise", "noise,p=0.3"},
    {"split below the timeout", "split:60,p=0.5"},
    {"split above the timeout", "split:260,p=0.3"},
    {"delay below the timeout", "delay:120,p=0.5"},
    {"delay above the timeout", "delay:260,p=0.4"},
    {"delay above twice the timeout", "delay:450,p=0.3"},
    {"exception", "exception:2,p=0.1"},
    {"every reply refused", "exception:2"},
};

// fromModule is true for the log's TX lines, the bytes the module sent. RX lines are requests it
// received.
struct Frame {
    bool fromModule = false;
    Bytes bytes;
};

// "RX 01 03 ..." and "TX [+60ms ]01 03 ..." lines of the module's log.
std::vector<Frame> framesOf(const QString& log)
{
    std::vector<Frame> frames;
    for (QString line : log.split('\n', Qt::SkipEmptyParts)) {
        const bool tx = line.startsWith(QStringLiteral("TX "));
        if (!tx && !line.startsWith(QStringLiteral("RX "))) continue;
        // Drops "TX " or "RX ". A "+60ms " stamp is cut at its first space, so "TX +60ms 01 03"
        // leaves "01 03".
        line = line.mid(3);
        if (line.startsWith('+')) line = line.mid(line.indexOf(' ') + 1);
        Frame f{tx, {}};
        // Each space-separated token is parsed as hex, and a token that does not parse becomes 0.
        for (const QString& b : line.split(' ', Qt::SkipEmptyParts)) f.bytes.push_back(static_cast<std::uint8_t>(b.toUInt(nullptr, 16)));
        frames.push_back(std::move(f));
    }
    return frames;
}

std::uint16_t word(const Bytes& b, std::size_t at)
{
    // Reads a big-endian 16-bit word, so bytes 0x01 0x2C give 300. Callers check the frame's size
    // before reading.
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// The physical values (registers 0x28.., tenths) the module sent in answer
// to reads of them, whatever a fault did around them: the eight of each
// block read, and each channel's from reads of its register alone.
struct PhysicalSent {
    // blocks keeps each eight-value answer whole, so a logged row can be matched to one answer as
    // sent rather than to values mixed from different answers.
    std::set<std::vector<int>> blocks;
    std::set<int> channel[8];
};

PhysicalSent physicalValuesSent(const std::vector<Frame>& frames)
{
    PhysicalSent sent;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Bytes& rx = frames[i].bytes;
        // Keeps only requests to the module with function 03 or 04 and at least the six bytes of
        // address, function, start and count.
        if (frames[i].fromModule || rx.size() < 6 || (rx[1] != 3 && rx[1] != 4)) continue;
        const int first = word(rx, 2) - 0x28;
        const int count = word(rx, 4);
        // Keeps reads that stay within 0x28..0x2F and ask for all eight registers or exactly one.
        // For example, start 0x2B with count 1 is channel 3.
        if (first < 0 || first + count > 8 || (count != 8 && count != 1)) continue;
        Bytes reply;
        // All module frames up to the next request form the reply, so a reply split across frames
        // is joined again.
        for (std::size_t j = i + 1; j < frames.size() && frames[j].fromModule; ++j)
            reply.insert(reply.end(), frames[j].bytes.begin(), frames[j].bytes.end());
        // The reply is searched at every offset for its header: the request's address and
        // function, then a byte count of 2 × count. This skips noise bytes before a reply. A count
        // of 8 needs 19 bytes from the offset.
        for (std::size_t at = 0; at + 3 + 2 * count <= reply.size(); ++at) {
            if (reply[at] != rx[0] || reply[at + 1] != rx[1] || reply[at + 2] != 2 * count) continue;
            std::vector<int> values;
            // Values are signed 16-bit, so 0xFF9C reads as -100 tenths.
            for (int k = 0; k < count; ++k) values.push_back(static_cast<std::int16_t>(word(reply, at + 3 + 2 * k)));
            if (count == 8) sent.blocks.insert(values);
            for (int k = 0; k < count; ++k) sent.channel[first + k].insert(values[k]);
            // Only the first matching header per request counts.
            break;
        }
    }
    return sent;
}

// The holding registers whose values the module sent in answer to reads
// (03) before the first write came.
std::set<int> registersReadBeforeWriting(const std::vector<Frame>& frames)
{
    std::set<int> read;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Bytes& rx = frames[i].bytes;
        if (frames[i].fromModule || rx.size() < 6) continue;
        // The scan stops at the first write request, 06 or 0x10, so reads after it are ignored.
        if (rx[1] == 0x06 || rx[1] == 0x10) break;
        if (rx[1] != 0x03) continue;
        const int count = word(rx, 4);
        Bytes reply;
        for (std::size_t j = i + 1; j < frames.size() && frames[j].fromModule; ++j)
            reply.insert(reply.end(), frames[j].bytes.begin(), frames[j].bytes.end());
        for (std::size_t at = 0; at + 3 + 2 * count <= reply.size(); ++at) {
            if (reply[at] != rx[0] || reply[at + 1] != 0x03 || reply[at + 2] != 2 * count) continue;
            // A register counts as read only when a well-formed reply header answered the request.
            // The start and count come from the request.
            for (int k = 0; k < count; ++k) read.insert(word(rx, 2) + k);
            break;
        }
    }
    return read;
}

// The holding registers as the module's writes left them (06 and 16).
std::map<int, int> registersWritten(const std::vector<Frame>& frames)
{
    std::map<int, int> regs;
    for (const Frame& f : frames) {
        const Bytes& b = f.bytes;
        // A frame needs at least eight bytes: address, function, two words and the CRC.
        if (f.fromModule || b.size() < 8) continue;
        // Later writes to a register overwrite earlier ones, so the map holds the last value
        // written.
        if (b[1] == 0x06) regs[word(b, 2)] = word(b, 4);
        if (b[1] == 0x10 && b.size() >= 9) {
            // For 0x10, the count is at bytes 4-5, the byte count at 6 and the values from 7. The
            // bound stops at a truncated frame. For example, 01 10 00 30 00 02 04 00 05 00 06 sets
            // 0x30 to 5 and 0x31 to 6.
            for (int k = 0; k < word(b, 4) && 7u + 2 * k + 1 < b.size(); ++k) regs[word(b, 2) + k] = word(b, 7 + 2 * k);
        }
    }
    return regs;
}

std::string textOf(const QJsonValue& v)
{
    // QJsonDocument holds only an array or an object, so a scalar is wrapped: 50 becomes "[50]".
    // Both sides of every comparison go through this function, so the wrapping cancels out.
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// Every setting of a profile as "module.baud" or "channels.CH1.offset",
// with its value as JSON text.
std::map<std::string, std::string> settingsOf(const std::string& profileText)
{
    std::map<std::string, std::string> settings;
    // Text that is not a JSON object gives an empty object and so an empty map.
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(profileText)).object();
    const QJsonObject module = root.value("module").toObject();
    for (auto it = module.begin(); it != module.end(); ++it) settings["module." + it.key().toStdString()] = textOf(it.value());
    const QJsonObject channels = root.value("channels").toObject();
    for (auto ch = channels.begin(); ch != channels.end(); ++ch) {
        const QJsonObject c = ch.value().toObject();
        for (auto it = c.begin(); it != c.end(); ++it)
            settings["channels." + ch.key().toStdString() + "." + it.key().toStdString()] = textOf(it.value());
    }
    return settings;
}

bool namesAFailure(const CliResult& r)
{
    return r.exitCode == 4 || r.exitCode == 5 || r.exitCode == 6;
}

class FaultMatrix : public ::testing::Test {
protected:
    void start(const char* fault)
    {
        QStringList args{"--seed", kSeed, "--verbose"};
        // A null fault starts a fault-free module. Every simulator gets --verbose.
        if (fault) args << "--fault" << fault;
        // Each call replaces the previous row's simulator.
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->ready());
    }
    // Every command gets the simulator's port and the 200 ms timeout appended.
    CliResult cli(QStringList args) { return runCli(args << "--port" << sim_->path() << kLine); }
    QString moduleLog() { return sim_->frameLog(); }
    std::string writeFile(const QString& name, const std::string& text)
    {
        const std::string path = dir_.filePath(name).toStdString();
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(text));
        return path;
    }

    std::unique_ptr<SimProcess> sim_;
    QTemporaryDir dir_;
};

// What a fault-free module of the same seed holds.
std::string referenceProfile()
{
    // Computed once per test program from a fault-free simulator with the same seed and timeout,
    // then shared by every test.
    static const std::string profile = [] {
        SimProcess sim({"--seed", kSeed});
        return runCli(QStringList{"dump", "--port", sim.path()} << kLine).out;
    }();
    return profile;
}

TEST_F(FaultMatrix, DumpSavesWhatTheModuleHoldsOrNamesWhatIsMissing)
{
    const auto reference = settingsOf(referenceProfile());
    // A floor on the number of settings, so an empty or truncated reference fails here rather than
    // passing the comparisons below with nothing to compare.
    ASSERT_GT(reference.size(), 60u);
    for (const auto& row : kFaults) {
        SCOPED_TRACE(row.name);
        start(row.fault);
        const CliResult r = cli({"dump"});
        if (r.exitCode == 0) {
            // A successful dump must hold exactly the reference settings.
            EXPECT_EQ(settingsOf(r.out), reference);
        } else {
            EXPECT_TRUE(namesAFailure(r)) << r.exitCode << " " << r.err;
            EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
            // A failed dump may still print part of a profile, and each setting it holds must
            // match the reference. at() throws for a key the reference lacks. Output that is not a
            // JSON object yields no settings to check.
            for (const auto& [key, value] : settingsOf(r.out)) EXPECT_EQ(value, reference.at(key)) << key;
        }
    }
}

TEST_F(FaultMatrix, ApplyVerifyLeavesTheModuleAsThePlanOrSaysWhatItDid)
{
    // Limits, offsets and the record interval changed: 33 writes.
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(referenceProfile())).object();
    QJsonObject channels = root.value("channels").toObject();
    for (const QString& ch : channels.keys()) {
        QJsonObject c = channels.value(ch).toObject();
        c["upper-limit"] = 50;
        c["lower-limit"] = -10;
        c["offset"] = 1.5;
        c["error-output"] = -100;
        channels[ch] = c;
    }
    root["channels"] = channels;
    QJsonObject module = root.value("module").toObject();
    module["record-interval"] = 30;
    root["module"] = module;
    const std::string profile = writeFile("changed.json", QJsonDocument(root).toJson().toStdString());

    // The writes a fault-free module takes for it, and every register the
    // profile names.
    start(nullptr);
    // The log read here is discarded. The read after the command supplies the frames that the
    // checks use.
    moduleLog();
    const CliResult clean = cli({"apply", QString::fromStdString(profile), "--verify"});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    // planned is what --verify writes on a clean module: the changed settings, as register to
    // value.
    const auto planned = registersWritten(framesOf(moduleLog()));
    ASSERT_EQ(planned.size(), 33u);
    start(nullptr);
    moduleLog();
    ASSERT_EQ(cli({"apply", QString::fromStdString(profile), "--all"}).exitCode, 0);
    // profiled comes from --all and holds every register the profile names with its value. It
    // bounds what any faulty run may write.
    const auto profiled = registersWritten(framesOf(moduleLog()));

    for (const auto& row : kFaults) {
        SCOPED_TRACE(row.name);
        start(row.fault);
        moduleLog();
        const CliResult r = cli({"apply", QString::fromStdString(profile), "--verify", "--json"});
        const auto frames = framesOf(moduleLog());
        // held is each register's last written value. read is the set of registers whose values
        // came back before any write.
        const auto held = registersWritten(frames);
        const auto read = registersReadBeforeWriting(frames);
        int claimed = 0;
        for (const auto& item : QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array())
            claimed += item.toObject().value("result").toString() == "written";
        int taken = 0;
        // A planned register is taken when the module's last write to it carries the planned
        // value.
        for (const auto& [reg, value] : planned) taken += held.count(reg) && held.at(reg) == value;
        if (r.exitCode == 0) {
            EXPECT_EQ(taken, 33) << "verified, so the module holds every setting";
            EXPECT_EQ(claimed, 33);
        } else {
            EXPECT_TRUE(namesAFailure(r)) << r.exitCode << " " << r.err;
            EXPECT_FALSE(r.err.empty());
            EXPECT_LE(claimed, taken) << "no write is called written that the module did not take";
        }
        // Only the profile's values are written, and only over values read
        // (without --all, a setting it could not read is not written).
        for (const auto& [reg, value] : held) {
            EXPECT_TRUE(profiled.count(reg) && profiled.at(reg) == value) << "register " << reg << " written " << value;
            EXPECT_TRUE(read.count(reg)) << "register " << reg << " written without its value read";
        }
    }
}

TEST_F(FaultMatrix, AWatchLogsOnlyValuesTheModuleSentForThem)
{
    for (const auto& row : kFaults) {
        SCOPED_TRACE(row.name);
        start(row.fault);
        moduleLog();
        // The fault text names the file, with ':' and ',' replaced, so "split:60,p=0.5" gives
        // watch-split_60_p=0.5.csv.
        const QString csv = dir_.filePath(QString("watch-%1.csv").arg(row.fault).replace(':', '_').replace(',', '_'));
        // Runs in the background, with its arguments built here rather than through cli(), and
        // polls every 0.1 s.
        RunningCli watch(QStringList{"read", "--watch", "0.1", "--csv", csv, "--port", sim_->path()} << kLine);
        // Stops after 24 lines of output. The checks read the CSV file, not the output.
        watch.waitForLines(24);
        watch.terminate();
        const CliResult ended = watch.finish();
        const auto sent = physicalValuesSent(framesOf(moduleLog()));

        int rows = 0;
        for (const auto& cells : csvRows(csv)) {
            // Cells 1-8 are the channels and cell 9 is the status. Cell 0 is not checked.
            ASSERT_EQ(cells.size(), 10) << cells.join(',').toStdString();
            ++rows;
            const QString line = cells.join(',');
            // Only rows whose status begins with "ok" or "exception" may hold values. Any other
            // status must leave every channel cell empty.
            const bool mayHoldValues = cells[9].startsWith(QStringLiteral("ok")) || cells[9].startsWith(QStringLiteral("exception"));
            std::vector<int> tenths;
            bool eachSent = true;
            for (int ch = 0; ch < 8; ++ch) {
                const QString& cell = cells[ch + 1];
                if (cell.isEmpty()) continue;
                EXPECT_TRUE(mayHoldValues) << "a failed reading holds no values: " << line.toStdString();
                tenths.push_back(cell == "error" ? -2048 : static_cast<int>(std::lround(cell.toDouble() * 10)));
                // Values are compared in tenths after rounding, so "21.5" becomes 215. A cell
                // fails if its channel never got that value from any read.
                eachSent = eachSent && sent.channel[ch].count(tenths.back());
            }
            // Eight values: one block the module sent, or each sent alone.
            if (tenths.size() == 8) eachSent = sent.blocks.count(tenths) || eachSent;
            EXPECT_TRUE(eachSent) << "logged values the module never sent for them: " << line.toStdString();
        }
        // At least one row must be logged under every fault.
        EXPECT_GT(rows, 0) << ended.err;
    }
}

} // namespace
} // namespace velt::test
