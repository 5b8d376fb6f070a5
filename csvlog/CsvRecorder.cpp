#include "CsvRecorder.h"

#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace velt::csv {
namespace {

// The header the file's rows are under now: its last header line. Of a
// regular file only: opening a named pipe to read would wait for a writer.
std::string lastHeader(QFile& file)
{
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return {};
    std::string header;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith("time,")) header = line.toStdString();
    }
    file.close();
    return header;
}

bool syncToDisk(QFile& file)
{
    if (!file.flush()) return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
#if defined(__linux__)
    // The data without the file's times: cheaper, and enough to keep the rows.
    const int synced = ::fdatasync(file.handle());
#else
    const int synced = ::fsync(file.handle());
#endif
    // A pipe or a terminal cannot be synchronised; what was written is out.
    return synced == 0 || errno == EINVAL;
#endif
}

} // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& path, const std::vector<Column>& columns,
                                         std::string& error)
{
    std::unique_ptr<Recorder> recorder(new Recorder(path));
    const std::string header = headerLine(columns);
    const std::string existing = lastHeader(recorder->file_);
    if (!recorder->file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error = recorder->file_.errorString().toStdString();
        return nullptr;
    }
    std::string text = existing == header ? "" : header;
    // A file whose last line was cut short gets its line ended first.
    if (QFileInfo(recorder->file_).isFile() && recorder->file_.size() > 0) {
        QFile tail(QString::fromStdString(path));
        char last = '\n';
        if (tail.open(QIODevice::ReadOnly) && tail.seek(tail.size() - 1)) tail.getChar(&last);
        if (last != '\n') text.insert(text.begin(), '\n');
    }
    if (!text.empty()) {
        error = recorder->write(text);
        if (!error.empty()) return nullptr;
    }
    return recorder;
}

std::string Recorder::appendRow(const std::string& timestamp, const std::vector<std::string>& cells,
                                const std::string& status)
{
    if (failed_) return "recording stopped after an earlier failure";
    return write(rowLine(timestamp, cells, status));
}

std::string Recorder::write(const std::string& text)
{
    const auto size = static_cast<qint64>(text.size());
    if (file_.write(text.data(), size) != size || !syncToDisk(file_)) {
        failed_ = true;
        const QString reason = file_.errorString();
        return reason.isEmpty() ? "write failed" : reason.toStdString();
    }
    return {};
}

} // namespace velt::csv
