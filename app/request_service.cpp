// The request service: the local server, each connection's buffer and idle timer, and the
// acknowledgement.
#include "app/request_service.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/request_channel.h"

namespace {

// The kernel supplies these credentials, not the peer's own data. A failed query counts as another
// user.
bool PeerIsThisUser(QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &length) == 0 &&
           credentials.uid == ::geteuid();
}

}  // namespace

CRequestService::CRequestService(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

CRequestService::~CRequestService()
{
    // Runs while the members still exist: deleting the server deletes the sockets it handed out,
    // and their destroyed signals lower m_connections.
    Close();
}

bool CRequestService::Listen(const std::string& path)
{
    // A second call drops the former service first, so a false result below leaves the object not
    // listening at all.
    Close();
    switch (request_channel::ProbeSocket(path)) {
    case request_channel::Probe::Live:
        return false;
    case request_channel::Probe::Stale: {
        // connect refuses a regular file or a FIFO as it refuses a dead socket: only a socket
        // is ever removed, and anything else in its place leaves the service off.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            return false;
        ::unlink(path.c_str());
        break;
    }
    case request_channel::Probe::Absent:
        break;
    }
    m_server = new QLocalServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    if (!m_server->listen(QFile::decodeName(QByteArray::fromStdString(path)))) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &CRequestService::OnNewConnection);
    return true;
}

void CRequestService::Close()
{
    if (!m_server)
        return;
    m_server->close();   // removes the socket file
    delete m_server;
    m_server = nullptr;
    m_path.clear();
}

bool CRequestService::IsListening() const
{
    return m_server && m_server->isListening();
}

void CRequestService::OnNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // A refused socket is dropped before it is counted and before destroyed is connected, so
        // m_connections stays balanced.
        if (m_connections >= kMaxConnections || !PeerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // The state is a child of the socket and the timer a child of the state, so deleting the
        // socket frees all three.
        auto* state = new Connection(socket);
        state->idle = new QTimer(state);
        state->idle->setSingleShot(true);
        state->idle->start(request_channel::kIdleMilliseconds);
        // Running out of time takes the same way as an ordinary end: abort leads to disconnected,
        // then deleteLater, then destroyed, which lowers the count.
        connect(state->idle, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, state] { OnReadyRead(socket, state); });
        // Bytes that came before readyRead was connected might bring no further signal, so they
        // are read at once.
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket, state);
    }
}

void CRequestService::OnReadyRead(QLocalSocket* socket, Connection* state)
{
    while (socket->bytesAvailable() > 0) {
        // Reads no more than the buffer may still take: with 32760 bytes held, at most 8 more.
        const qint64 room = static_cast<qint64>(request_channel::kMaxRequestBytes) - state->buffer.size();
        state->buffer += socket->read(std::max<qint64>(room, 1));
        qsizetype end;
        // One read can hold several requests: "a", NUL, "b", NUL, "c" gives two and keeps "c" for
        // later bytes.
        while ((end = state->buffer.indexOf('\0')) >= 0) {
            std::string text = state->buffer.left(end).toStdString();
            state->buffer.remove(0, end + 1);
            // Answered and flushed before the handler runs, so the sender's wait does not include
            // the handler's work.
            socket->write(request_channel::kAck);
            socket->flush();
            // Restarted by complete requests only, so a request that trickles in gets no extra
            // time for each byte.
            state->idle->start(request_channel::kIdleMilliseconds);
            if (m_handler)
                m_handler(text);
            if (++state->requests >= kMaxRequestsPerConnection) {
                socket->disconnectFromServer();
                return;
            }
        }
        // Reached only with no NUL left in the buffer. A text of 32767 bytes and its NUL just fit,
        // the same limit SendRequest applies; 32768 bytes without a NUL cannot become a valid
        // request.
        if (state->buffer.size() >= static_cast<qsizetype>(request_channel::kMaxRequestBytes)) {
            socket->abort();
            return;
        }
    }
}
