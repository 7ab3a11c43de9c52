#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "support/LoopbackSockets.h"

namespace vorlanex::testing {

// A server that stops answering mid-session, on loopback: every connection made to the proxy is
// passed on to the server's port until Stall, after which nothing more goes either way and new
// connections are taken but never passed on, as with a server whose machine froze. Cut ends
// every connection, as a server that finally goes away.
class StallingProxy {
public:
    explicit StallingProxy(int serverPort) : m_serverPort(serverPort) {
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~StallingProxy() {
        Cut();
        m_listener.Close();
        m_acceptor.join();
        for (std::thread& pump : m_pumps)
            pump.join();
        for (const Link& link : m_links) {
            ::close(link.Client);
            if (link.Server >= 0)
                ::close(link.Server);
        }
    }
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int Port() const { return m_listener.Port(); }
    void Stall() { m_stalled = true; }
    void Cut() {
        m_cut = true;
        const std::lock_guard lock(m_mutex);
        for (const Link& link : m_links) {
            ::shutdown(link.Client, SHUT_RDWR);
            if (link.Server >= 0)
                ::shutdown(link.Server, SHUT_RDWR);
        }
    }

private:
    struct Link {
        int Client = -1;
        int Server = -1;
    };

    void acceptLoop() {
        while (true) {
            const int client = ::accept(m_listener.Socket(), nullptr, nullptr);
            if (client < 0)
                return;
            const std::lock_guard lock(m_mutex);
            Link link{client, -1};
            if (!m_stalled && !m_cut) {
                link.Server = ConnectToLoopback(m_serverPort);
                if (link.Server >= 0)
                    m_pumps.emplace_back([this, link] { pump(link); });
            }
            m_links.push_back(link);
        }
    }

    // Passes bytes both ways until either side ends or the proxy is cut; holds them while
    // stalled.
    void pump(Link link) {
        char buffer[65536];
        while (!m_cut) {
            if (m_stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd fds[2] = {{link.Client, POLLIN, 0}, {link.Server, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                const int to = side == 0 ? link.Server : link.Client;
                for (ssize_t sent = 0; sent < got;) {
                    const ssize_t n =
                        ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    sent += n;
                }
            }
        }
    }

    int m_serverPort;
    LoopbackListener m_listener;
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_cut{false};
    std::mutex m_mutex;
    std::list<Link> m_links;
    std::list<std::thread> m_pumps;
    std::thread m_acceptor;
};

}  // namespace vorlanex::testing
