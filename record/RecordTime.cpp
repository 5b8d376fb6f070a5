#include "record/RecordTime.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace velt::record {

namespace {

std::string keyOf(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
}

} // namespace

std::optional<std::string> utcKey(const std::string& isoTime)
{
    const QString text = QString::fromStdString(isoTime).trimmed();
    // A date alone parses as a date-time too; a row's time must have its clock time.
    if (!text.contains(QLatin1Char('T')))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return keyOf(time);
}

std::optional<std::string> sinceKey(const std::string& text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.size() == 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return keyOf(date.startOfDay());
    }
    return utcKey(text);
}

std::string isoNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // As an offset time, so that the text carries the offset.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
}

} // namespace velt::record
