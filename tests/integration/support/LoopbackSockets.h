#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace vorlanex::testing {

inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A socket listening on a free port of loopback, closed with the object. Connections to it are
// taken by the system and wait there: nothing answers them unless the owner accepts them.
class LoopbackListener {
public:
    LoopbackListener() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = LoopbackAddress(0);
        if (m_socket < 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { Close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 0 when no port could be had.
    int Port() const { return m_port; }
    int Socket() const { return m_socket; }
    // Wakes a thread waiting in accept, and closes the socket.
    void Close() {
        if (m_socket < 0)
            return;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A socket connected to the port on loopback, or -1.
inline int ConnectToLoopback(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

// The connection string of a PostgreSQL server at the port that takes the connection and never
// answers (a LoopbackListener nobody accepts on).
inline std::string SilentServerString(int port) {
    return "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};"
           "SERVER=127.0.0.1;PORT=" +
           std::to_string(port) + ";DATABASE=d;UID=u;PWD=p\"";
}

}  // namespace vorlanex::testing
