/*
 * Serves one TCP client at a time for the simulated modules, each client getting its own
 * SimSession. With RTU over TCP the socket's bytes go straight to the session, and its replies go
 * straight back. With Modbus TCP, received splits the stream into MBAP requests and queues them,
 * handing one at a time to the session as an RTU frame. moduleReplied gathers the session's bytes
 * until they form a valid frame from the unit asked, and answerMbap sends it back under the
 * request's transaction id and then starts the next request. If no whole frame arrives in time,
 * the gateway timer answers 0B.
 */
#include "sim/NetworkServer.h"

#include "protocol/ModbusException.h"
#include "sim/SlaveProtocol.h"

#include <QTcpSocket>

namespace velt::sim {

namespace {

// Delays and gaps that may all fire on one reply.
int slowestReplyMs(const std::vector<FaultRule>& faults)
{
    // A Delay of 50 and a Split of 30 give 80, so the gateway's wait becomes 180 ms.
    int ms = 0;
    for (const FaultRule& f : faults)
        if (f.kind == FaultKind::Delay || f.kind == FaultKind::Split) ms += f.arg;
    return ms;
}

} // namespace

struct NetworkServer::Client {
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<SimSession> session;
    // Modbus TCP: the request being answered and the module's reply so far.
    protocol::net::MbapReader reader;
    // Whole MBAP requests already parsed but not yet passed on; only the one in asked is with the
    // module.
    std::deque<protocol::net::MbapReader::Frame> waiting;
    // Set while a request is with the module, and reset once it is answered, either by its reply
    // or by the 0B timeout.
    std::optional<protocol::net::MbapReader::Frame> asked;
    protocol::Bytes reply;
    std::unique_ptr<Timer> gatewayWait;
    Connection gatewayTick;
};

NetworkServer::NetworkServer(std::span<ModuleModel> modules, Clock& clock, SessionOptions options, SimSession::Log log)
    : modules_(modules), clock_(clock), options_(std::move(options)), log_(std::move(log))
{
    // A second client stays in the server's pending queue; takeNext picks it up after the current
    // one drops.
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        if (!client_) takeNext();
    });
}

NetworkServer::~NetworkServer() { dropClient(); }

Result<void, std::string> NetworkServer::listen(const protocol::net::NetworkLine& where)
{
    where_ = where;
    if (!server_.listen(QHostAddress(QString::fromStdString(where.host)), where.port))
        return Unexpected("cannot listen on " + protocol::net::hostAndPort(where) + ": "
                          + server_.errorString().toStdString());
    // With port 0 the system picks a free port; storing the port in use lets readyLine show it.
    where_.port = server_.serverPort();
    return {};
}

std::string NetworkServer::readyLine() const
{
    return std::string(where_.framing == protocol::net::Framing::ModbusTcp ? "TCP " : "RTU-TCP ") + protocol::net::hostAndPort(where_);
}

// One client at a time: the next waits in the server's queue until then.
void NetworkServer::takeNext()
{
    QTcpSocket* socket = server_.nextPendingConnection();
    if (!socket) return;
    client_ = std::make_unique<Client>();
    Client& c = *client_;
    c.socket.reset(socket);
    // After nextPendingConnection the server is the socket's parent; detaching it leaves the
    // unique_ptr as the only owner, so the server's destruction cannot delete the socket a second
    // time.
    socket->setParent(nullptr);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (log_) log_("client " + socket->peerAddress().toString().toStdString() + " connected");
    const bool mbap = where_.framing == protocol::net::Framing::ModbusTcp;
    c.session = std::make_unique<SimSession>(modules_, clock_, options_, [this, mbap](std::span<const std::uint8_t> bytes) {
        if (!client_) return;
        if (mbap) moduleReplied(*client_, bytes);
        else client_->socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    });
    c.session->setLog(log_);
    // A drop fault: the connection closes once the event loop is back.
    c.session->setDropper([this] { QMetaObject::invokeMethod(&server_, [this] { dropClient(); }, Qt::QueuedConnection); });
    c.gatewayWait = clock_.createTimer();
    c.gatewayWait->setInterval(kGatewayWaitMs + slowestReplyMs(options_.faults));
    c.gatewayTick = c.gatewayWait->Tick.subscribe([this] {
        if (!client_ || !client_->asked) return;
        client_->gatewayWait->stop();
        const auto& asked = *client_->asked;
        // An empty PDU has no function code, so the answer then carries 0x80; a read with function
        // 03 gets 83 0B.
        const std::uint8_t function = asked.pdu.empty() ? 0 : asked.pdu[0];
        answerMbap(*client_, protocol::Bytes{static_cast<std::uint8_t>(function | 0x80), 0x0B});
    });
    QObject::connect(socket, &QTcpSocket::readyRead, [this] {
        if (client_) received(*client_);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, [this] {
        // Deferred so the client, and the socket with it, is not destroyed from inside the
        // socket's own signal.
        QMetaObject::invokeMethod(&server_, [this] { dropClient(); }, Qt::QueuedConnection);
    });
    // Reads any bytes that arrived before the readyRead connection was made.
    received(c);
}

void NetworkServer::dropClient()
{
    if (!client_) return;
    if (log_) log_("client disconnected");
    client_->gatewayWait->stop();
    client_->gatewayTick.disconnect();
    // Removing the socket's connections first keeps the disconnected signal that abort emits from
    // queueing a second drop.
    client_->socket->disconnect();
    client_->socket->abort();
    client_.reset();
    // A client that connected meanwhile is still pending, because newConnection fired while
    // client_ was set.
    QMetaObject::invokeMethod(&server_, [this] {
        if (!client_) takeNext();
    }, Qt::QueuedConnection);
}

void NetworkServer::received(Client& c)
{
    const QByteArray bytes = c.socket->readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (where_.framing == protocol::net::Framing::RtuOverTcp) {
        c.session->receive(std::span(data, static_cast<std::size_t>(bytes.size())));
        return;
    }
    c.reader.push(data, static_cast<std::size_t>(bytes.size()));
    while (auto frame = c.reader.next()) c.waiting.push_back(std::move(*frame));
    // Requests go to the module one at a time, so any reply can only belong to asked.
    if (c.asked || c.waiting.empty()) return;
    c.asked = std::move(c.waiting.front());
    c.waiting.pop_front();
    c.reply.clear();
    c.gatewayWait->start();
    const protocol::Bytes rtu = protocol::net::rtuOf(c.asked->unit, c.asked->pdu);
    c.session->receive(rtu);
}

// The module's bytes gather until they make a whole frame of the unit asked.
void NetworkServer::moduleReplied(Client& c, std::span<const std::uint8_t> bytes)
{
    if (!c.asked) return; // late: the gateway has answered already
    c.reply.insert(c.reply.end(), bytes.begin(), bytes.end());
    // Unit 0 reaches the module whatever its address, as on the serial line.
    const bool fromAsked = c.asked->unit == 0 || (!c.reply.empty() && c.reply[0] == c.asked->unit);
    // Four bytes is the shortest frame: address, function and two CRC bytes. A bad frame or one
    // from another unit never completes, so the timer answers 0B instead.
    if (c.reply.size() < 4 || !fromAsked || !protocol::CheckFrame(c.reply, static_cast<int>(c.reply.size()))) return;
    c.gatewayWait->stop();
    // Drops the address byte at the front and the two CRC bytes at the end, leaving the PDU.
    answerMbap(c, protocol::Bytes(c.reply.begin() + 1, c.reply.end() - 2));
}

void NetworkServer::answerMbap(Client& c, const protocol::Bytes& pdu)
{
    // The reply in the same MBAP form as a master's request, under the request's id.
    const protocol::Bytes out = *protocol::net::mbapOfRtu(protocol::net::rtuOf(c.asked->unit, pdu), c.asked->transactionId);
    if (log_) log_("MBAP TX " + protocol::BytesToHex(out));
    c.socket->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
    c.asked.reset();
    c.reply.clear();
    // With no new bytes readAll is empty, so this only starts the next queued request.
    received(c); // the next request that waited, if any
}

} // namespace velt::sim
