/*
 * Gives one SimCalibrator two text front ends. The first is a TCP server whose clients each keep
 * their own partial line. The second is a pseudo-terminal with one shared partial line. Both split
 * incoming bytes into lines and pass each line to the calibrator's command. An answer, when there
 * is one, goes back on the same line with LF added. readyLine names where each front end can be
 * reached.
 */
#include "sim/CalibratorServer.h"

#include <QTcpSocket>

#include <algorithm>

namespace velt::sim {

struct CalibratorServer::Client {
    std::unique_ptr<QTcpSocket> socket;
    std::string text; // received, not yet a whole line
};

CalibratorServer::CalibratorServer(SimCalibrator& calibrator) : calibrator_(calibrator)
{
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { take(); });
}

CalibratorServer::~CalibratorServer() = default;

Result<void, std::string> CalibratorServer::listen(const protocol::net::NetworkLine& where)
{
    where_ = where;
    if (!server_.listen(QHostAddress(QString::fromStdString(where.host)), where.port))
        return Unexpected("cannot listen on " + protocol::net::hostAndPort(where)
                          + " for the calibrator: " + server_.errorString().toStdString());
    // The port is read back from the server, so when port 0 is asked for, the announced port is
    // the one actually bound.
    where_.port = server_.serverPort();
    return {};
}

std::string CalibratorServer::readyLine() const
{
    return "CALIBRATOR " + protocol::net::hostAndPort(where_);
}

void CalibratorServer::take()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto client = std::make_unique<Client>();
        client->socket.reset(socket);
        // Without the server as parent, the unique_ptr alone owns and deletes the socket.
        socket->setParent(nullptr);
        // c stays valid in the lambdas while the client is in clients_, because moving unique_ptrs
        // within the vector does not move the Client itself.
        Client* c = client.get();
        clients_.push_back(std::move(client));
        QObject::connect(socket, &QTcpSocket::readyRead, [this, c] { received(*c); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, c] {
            // Let go once the socket's own signal has returned.
            QMetaObject::invokeMethod(
                &server_,
                [this, c] { std::erase_if(clients_, [c](const std::unique_ptr<Client>& k) { return k.get() == c; }); },
                Qt::QueuedConnection);
        });
    }
}

void CalibratorServer::received(Client& c)
{
    c.text += c.socket->readAll().toStdString();
    // Each whole line is taken in turn; bytes after the last LF wait in text for the next read. A
    // CR before the LF is dropped, and empty lines still reach the calibrator.
    for (auto eol = c.text.find('\n'); eol != std::string::npos; eol = c.text.find('\n')) {
        std::string line = c.text.substr(0, eol);
        c.text.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A command with no answer writes nothing back.
        if (const auto answer = calibrator_.command(line)) c.socket->write(QByteArray::fromStdString(*answer + "\n"));
    }
}

CalibratorPty::CalibratorPty(SimCalibrator& calibrator) : calibrator_(calibrator) {}

CalibratorPty::~CalibratorPty() = default;

Result<void, std::string> CalibratorPty::open()
{
    auto opened = LineEndpoint::openPty();
    if (!opened) return Unexpected("the calibrator's pseudo-terminal: " + opened.error());
    line_ = std::move(*opened);
    // The notifier calls received whenever the pseudo-terminal's descriptor has bytes to read.
    notifier_ = std::make_unique<QSocketNotifier>(line_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { received(); });
    return {};
}

std::string CalibratorPty::readyLine() const { return "CALIBRATOR-PTY " + line_->path(); }

void CalibratorPty::received()
{
    std::vector<std::uint8_t> bytes;
    line_->readAvailable(bytes);
    text_.append(bytes.begin(), bytes.end());
    // A line ends at CR or LF, as calibrators take either.
    for (auto eol = text_.find_first_of("\r\n"); eol != std::string::npos; eol = text_.find_first_of("\r\n")) {
        const std::string line = text_.substr(0, eol);
        text_.erase(0, eol + 1);
        // A CR LF pair ends one line and then an empty one, which is skipped here.
        if (line.empty()) continue;
        if (const auto answer = calibrator_.command(line)) {
            const std::string out = *answer + "\n";
            line_->write(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
        }
    }
}

} // namespace velt::sim
