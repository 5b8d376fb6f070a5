#include "OpenRefusal.h"

#include <QFileInfo>
#include <QLockFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace velt::serial {

OpenRefusal classifyRefusal(const RefusalFacts& facts)
{
    if (facts.lockHolder) return OpenRefusal::InUse;
    if (!facts.qtPermissionError) return OpenRefusal::Other;
    // Qt reports a busy device (EBUSY) and a held lock as a permission
    // error; a device we may read and write was refused for another reason.
    return facts.deviceReadWritable ? OpenRefusal::InUse : OpenRefusal::PermissionDenied;
}

std::string lockFileName(const std::string& devicePath)
{
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return "LCK.." + name;
}

const std::vector<std::string>& lockFolders()
{
    static const std::vector<std::string> folders{"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                                  "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};
    return folders;
}

std::optional<std::int64_t> lockHolderOf(const std::string& devicePath)
{
#ifdef Q_OS_UNIX
    const std::string name = lockFileName(devicePath);
    for (const std::string& folder : lockFolders()) {
        const QString path = QString::fromStdString(folder + '/' + name);
        if (!QFileInfo::exists(path)) continue;
        qint64 pid = 0;
        QString host;
        QString app;
        if (!QLockFile(path).getLockInfo(&pid, &host, &app) || pid <= 0) continue;
        // A lock left by a process that has ended holds nothing.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) return pid;
    }
#else
    (void)devicePath;
#endif
    return std::nullopt;
}

} // namespace velt::serial
