#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace slabwright::testing {

// A TCP listener on the loopback address, or a listener on a Unix socket of the given path, that
// counts who knocked and what they said in the first moment. It hangs up then, so that whoever
// reaches it is not left waiting for an answer.
class LoopbackListener
{
public:
    explicit LoopbackListener(const std::string& socketPath)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 64) != 0)
            return;
        m_port = -1;
        listen();
    }
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        listen();
    }
    ~LoopbackListener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The TCP port; -1 for a Unix socket; 0 when nothing listens.
    int port() const { return m_port; }
    bool isListening() const { return m_port != 0; }
    // Connections since the last call.
    int takeConnections() { return m_connections.exchange(0); }
    // Bytes received since the last call.
    int takeBytes() { return m_bytes.exchange(0); }

private:
    void listen()
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd wait{m_fd, POLLIN, 0};
                if (::poll(&wait, 1, 50) > 0) {
                    const int client = ::accept(m_fd, nullptr, nullptr);
                    if (client >= 0) {
                        ++m_connections;
                        pollfd said{client, POLLIN, 0};
                        char buffer[256];
                        ssize_t length = 0;
                        if (::poll(&said, 1, 100) > 0 &&
                            (length = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                            m_bytes += int(length);
                        ::close(client);
                    }
                }
            }
        });
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_bytes{0};
    std::thread m_thread;
};

} // namespace slabwright::testing
