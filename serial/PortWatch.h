#pragma once
// Tells when the system's set of devices may have changed: an inotify watch
// on /dev (a node comes or goes) and on /dev/serial/by-id once it exists.
// It costs nothing while nothing changes; it only says "look again".

#include <QFileSystemWatcher>
#include <QObject>

namespace velt::serial {

class PortWatch : public QObject {
    Q_OBJECT
public:
    explicit PortWatch(QObject* parent = nullptr);

signals:
    void changed();

private:
    void watchLinks();
    QFileSystemWatcher watcher_;
};

} // namespace velt::serial
