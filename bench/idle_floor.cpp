// The floor for the idle cost: a Qt event loop that reads an open
// pseudo-terminal every 50 ms and does nothing else.

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY); // an open far end: no hang-up
    if (slave < 0) return 1;
    char buf[1024];
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { [[maybe_unused]] const auto n = ::read(master, buf, sizeof buf); });
    poll.start(50);
    return app.exec();
}
