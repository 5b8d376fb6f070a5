#include "record/RecordTarget.h"

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace velt::record {

namespace {

std::string decoded(const std::string& text)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

Result<RecordTarget, std::string> parsePostgres(const std::string& text, const std::string& rest)
{
    const std::string wrong = "not a PostgreSQL record: " + text + " (write postgresql://USER@HOST[:PORT]/DB)";
    // The first slash ends the authority, so the database name keeps any later slashes.
    const auto slash = rest.find('/');
    if (slash == std::string::npos)
        return Unexpected(wrong);
    std::string authority = rest.substr(0, slash);
    std::string database = rest.substr(slash + 1);
    if (const auto query = database.find('?'); query != std::string::npos)
        return Unexpected("the PostgreSQL record " + text + " takes no ?options: set them in the server or PG* variables");

    RecordTarget target;
    target.kind = RecordTarget::Kind::Postgres;
    // The last '@' ends the user part; a ':' in it would be a password, which is refused.
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        if (userInfo.find(':') != std::string::npos)
            return Unexpected(std::string("a password on the command line shows in ps: leave it out of --record "
                                          "and give it in PGPASSWORD or ~/.pgpass (libpq reads both)"));
        target.user = decoded(userInfo);
        authority = authority.substr(at + 1);
    }
    std::string host = authority;
    std::string port;
    // A bracketed host is an IPv6 address whose own colons must not be read as a port.
    if (startsWith(authority, "[")) { // [::1]:5432
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return Unexpected(wrong);
        host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return Unexpected(wrong);
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!port.empty()) {
        bool ok = false;
        const int number = QString::fromStdString(port).toInt(&ok);
        // Text that is not a whole number, or lies outside 1..65535 such as 0 or 70000, is
        // refused.
        if (!ok || number < 1 || number > 65535)
            return Unexpected("not a port in " + text + ": " + port);
        target.port = number;
    }
    // Decoding after the split lets an encoded '/' or ':' stand inside a host such as a socket
    // folder.
    target.host = decoded(host);
    target.database = decoded(database);
    if (target.host.empty() || target.database.empty())
        return Unexpected(wrong);
    return target;
}

} // namespace

std::string RecordTarget::display() const
{
    if (kind == Kind::SqliteFile)
        return path;
    std::string text = "postgresql://";
    if (!user.empty())
        text += user + "@";
    // A host with a colon is bracketed again so that the text parses back to the same host.
    text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port)
        text += ":" + std::to_string(*port);
    return text + "/" + database;
}

Result<RecordTarget, std::string> parseRecordTarget(const std::string& text)
{
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (startsWith(text, scheme))
            return parsePostgres(text, text.substr(std::string(scheme).size()));
    }
    // Any other scheme is refused here instead of becoming an odd file name.
    if (text.find("://") != std::string::npos)
        return Unexpected("not a record: " + text + " (a file, or postgresql://USER@HOST[:PORT]/DB)");
    if (text.empty())
        return Unexpected(std::string("--record names no file"));
    RecordTarget target;
    target.path = text;
    return target;
}

Result<RecordTarget, std::string> defaultRecordTarget(RecordFolder whenMissing)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return Unexpected(std::string("no data folder for the record: name one with --record"));
    const QString folder = base + QStringLiteral("/velt4630");
    // mkpath also succeeds when the folder already exists; LeaveAlone skips making it.
    if (whenMissing == RecordFolder::MakeIfMissing && !QDir().mkpath(folder))
        return Unexpected("cannot make the record's folder " + folder.toStdString());
    RecordTarget target;
    target.path = (folder + QStringLiteral("/commissioning.sqlite")).toStdString();
    return target;
}

} // namespace velt::record
