/*
 * Reads a profile file into memory and refuses a path that exists but is not a regular file. The
 * read is capped at one byte past the profile limit.
 */
#include "tools/common/ProfileFileBytes.h"

#include "profile/Profile.h"

#include <QFile>
#include <QFileInfo>

namespace velt::tools {

Result<QByteArray, std::string> readProfileBytes(const QString& path)
{
    const QFileInfo info(path);
    // The existence check lets a missing file fall through to QFile's own error text.
    if (info.exists() && !info.isFile()) return Unexpected("无法打开文件 " + path.toStdString() + ": 不是普通文件");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unexpected("无法打开文件 " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.read(static_cast<qint64>(profile::kMaxProfileBytes) + 1);
}

} // namespace velt::tools
