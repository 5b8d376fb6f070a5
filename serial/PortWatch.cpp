/*
 * Watches /dev and, once it exists, /dev/serial/by-id, and emits changed on every directory
 * change. Each change checks again for the links folder, so the folder is watched from the moment
 * it first appears.
 */
#include "PortWatch.h"

#include <QFileInfo>

namespace velt::serial {
namespace {

const QString kDevices = QStringLiteral("/dev");
const QString kByIdLinks = QStringLiteral("/dev/serial/by-id");

} // namespace

PortWatch::PortWatch(QObject* parent) : QObject(parent)
{
    if (QFileInfo(kDevices).isDir()) watcher_.addPath(kDevices);
    watchLinks();
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchLinks(); // the links folder comes with the first adapter
        emit changed();
    });
}

void PortWatch::watchLinks()
{
    if (!watcher_.directories().contains(kByIdLinks) && QFileInfo(kByIdLinks).isDir()) watcher_.addPath(kByIdLinks);
}

} // namespace velt::serial
