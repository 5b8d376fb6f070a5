#include "CsvRecorder.h"

#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velt::csv {
namespace {

// The header the file's rows are under now: its last header line, found
// by reading back from the end in chunks. Of a regular file only: opening
// a named pipe to read would wait for a writer.
std::string lastHeader(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return {};
    constexpr qint64 kChunk = 64 * 1024;
    std::string carry; // the start of the line cut by the window's end, when any
    for (qint64 end = file.size(); end > 0;) {
        const qint64 start = std::max<qint64>(0, end - kChunk);
        if (!file.seek(start)) return {};
        std::string window = file.read(end - start).toStdString() + carry;
        // Lines that begin inside the window: after a line feed, or at the file's start.
        for (std::size_t at = window.size(); at > 0;) {
            const std::size_t feed = window.rfind('\n', at - 1);
            const std::size_t begin = feed == std::string::npos ? 0 : feed + 1;
            if ((feed != std::string::npos || start == 0) && window.compare(begin, 5, "time,") == 0) {
                const std::size_t lineEnd = window.find('\n', begin);
                return window.substr(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd - begin + 1);
            }
            if (feed == std::string::npos) break;
            at = feed;
        }
        const std::size_t firstFeed = window.find('\n');
        carry = firstFeed == std::string::npos ? window : window.substr(0, firstFeed + 1);
        end = start;
    }
    return {};
}

std::string systemReason(int error)
{
    return error != 0 ? std::strerror(error) : "write failed";
}

// 0, or the system's error number.
int syncToDisk(QFile& file)
{
    if (!file.flush()) return errno ? errno : EIO;
#ifdef _WIN32
    return _commit(file.handle()) == 0 ? 0 : errno;
#else
#if defined(__linux__)
    // The data without the file's times: cheaper, and enough to keep the rows.
    const int synced = ::fdatasync(file.handle());
#else
    const int synced = ::fsync(file.handle());
#endif
    // A pipe or a terminal cannot be synchronised; what was written is out.
    return synced == 0 || errno == EINVAL ? 0 : errno;
#endif
}

} // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& path, const std::vector<Column>& columns,
                                         std::string& error)
{
    std::unique_ptr<Recorder> recorder(new Recorder(path));
    recorder->standardOutput_ = path == "-";
    // Reopened by its name, standard output would be a file description of
    // its own, which the shell's later writes overwrite: its own descriptor is taken.
    const bool opened = recorder->standardOutput_ ? recorder->file_.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered)
                                                  : recorder->openFile();
    if (!opened) {
        error = recorder->file_.errorString().toStdString();
        return nullptr;
    }
    // A file whose last line was cut short gets its line ended first.
    if (!recorder->standardOutput_ && QFileInfo(recorder->file_).isFile() && recorder->file_.size() > 0) {
        QFile tail(QString::fromStdString(path));
        char last = '\n';
        if (tail.open(QIODevice::ReadOnly) && tail.seek(tail.size() - 1)) tail.getChar(&last);
        if (last != '\n') {
            error = recorder->write("\n");
            if (!error.empty()) return nullptr;
        }
    }
    error = columns.empty() ? std::string() : recorder->setColumns(columns);
    if (!error.empty()) return nullptr;
    return recorder;
}

bool Recorder::openFile()
{
    header_ = lastHeader(QString::fromStdString(path_));
    // A pipe or a terminal has no end to seek to.
    const QIODevice::OpenMode append = QFileInfo(file_).isFile() ? QIODevice::Append : QIODevice::NotOpen;
    return file_.open(QIODevice::WriteOnly | append | QIODevice::Unbuffered);
}

std::string Recorder::setColumns(const std::vector<Column>& columns, bool newSection)
{
    const std::string header = headerLine(columns);
    if (header == header_ && !newSection) return {};
    if (failed_) return "recording stopped after an earlier failure";
    std::string error = write(header);
    if (error.empty()) header_ = header;
    return error;
}

std::string Recorder::appendRow(const std::string& timestamp, const std::vector<std::string>& cells,
                                const std::string& status)
{
    if (failed_) return "recording stopped after an earlier failure";
    return write(rowLine(timestamp, cells, status));
}

// Whole or not at all: a write or sync that fails takes the file back to
// where it was, so no half row is left for the next one to run into.
std::string Recorder::write(const std::string& text)
{
    const bool regular = !standardOutput_ && QFileInfo(file_).isFile();
    const qint64 before = regular ? file_.size() : 0;
    const auto size = static_cast<qint64>(text.size());
    errno = 0;
    const qint64 written = file_.write(text.data(), size);
    int error = written == size ? 0 : (errno ? errno : EIO);
    if (error == 0) error = syncToDisk(file_);
    if (error == 0) return {};
    failed_ = true;
    if (regular) file_.resize(before);
    return systemReason(error);
}

} // namespace velt::csv
