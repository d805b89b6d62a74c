#pragma once
// The local service that takes the desktop's requests (see app/request_channel.h for
// the place and the framing). It never blocks: each connection has its own bounded buffer
// and idle timer, and a peer of another user is refused by its credentials.

#include <QObject>
#include <functional>
#include <string>

#include <QByteArray>

class QLocalServer;
class QLocalSocket;
class QTimer;

class CRequestService : public QObject {
public:
    // Called once per complete request, after its acknowledgement was written.
    using Handler = std::function<void(const std::string& text)>;

    explicit CRequestService(Handler handler, QObject* parent = nullptr);
    ~CRequestService() override;

    // Serves at that path. A stale socket there is replaced; a live one is left alone and
    // the result is false, as it is when the socket cannot be made.
    bool Listen(const std::string& path);
    // Stops taking connections and removes the socket.
    void Close();
    bool IsListening() const;

    // More connections at once than this are refused.
    static constexpr int kMaxConnections = 16;
    // A connection is dropped after this many requests.
    static constexpr int kMaxRequestsPerConnection = 64;

private:
    // What one connection has read so far; owned by its socket.
    struct Connection : QObject {
        using QObject::QObject;
        QByteArray buffer;
        int requests = 0;
        QTimer* idle = nullptr;
    };

    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket, Connection* state);

    Handler m_handler;
    QLocalServer* m_server = nullptr;
    std::string m_path;
    int m_connections = 0;
};
