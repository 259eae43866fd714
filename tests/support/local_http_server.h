#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of downloads.
//
// It listens on a free port and answers each GET from a table of paths; every
// answer closes its connection. A route can redirect, leave out its
// Content-Length (the body then ends when the connection closes), send its
// body chunked, send it in pieces with a pause between them, send it many
// times over or without end, cut it off before its announced end, send its
// head in one write with its first bytes, or answer any status. Unknown paths
// answer 404. Each connection is answered on a thread of its own. A server
// made with Listen::all_addresses takes connections on every address of the
// machine (0.0.0.0), to see whether a client connected beyond loopback.
//
//   LocalHttpServer server;
//   server.serve("/a.onnx", "bytes");
//   server.route("/slow", {.body = big, .piece_size = 65536, .piece_delay = 5ms});
//   fetch(server.url("/a.onnx"));

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pagora::testing {

// The few socket calls that differ between POSIX sockets and Winsock.
namespace sockets {
#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket none = INVALID_SOCKET;
inline constexpr int no_signal = 0;
inline constexpr int send_side = SD_SEND;
inline int poll(pollfd* waiting, unsigned long count, int milliseconds) { return ::WSAPoll(waiting, count, milliseconds); }
inline void close(Socket socket) { ::closesocket(socket); }
// Winsock counts its users: one start per server.
struct Library {
    Library() {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
    }
    ~Library() { ::WSACleanup(); }
};
#else
using Socket = int;
inline constexpr Socket none = -1;
inline constexpr int no_signal = MSG_NOSIGNAL;
inline constexpr int send_side = SHUT_WR;
inline int poll(pollfd* waiting, nfds_t count, int milliseconds) { return ::poll(waiting, count, milliseconds); }
inline void close(Socket socket) { ::close(socket); }
struct Library {};
#endif
}  // namespace sockets

struct HttpRoute {
    enum class Length { announced, none, chunked };

    int status = 200;
    std::string body;
    Length length = Length::announced;
    // Body bytes per write; 0 sends the body in one write.
    std::size_t piece_size = 0;
    std::chrono::milliseconds piece_delay{0};
    // Closes the connection after this many body bytes, whatever was announced.
    std::optional<std::size_t> cut_after;
    // Sent as Location (use a 3xx status with it).
    std::string location;
    // Announced as Content-Length in place of the body's own length.
    std::optional<std::uint64_t> announce;
    // Sent as Content-Type when not empty.
    std::string content_type;
    // The body is sent this many times over (and announced so), or, when
    // endless, until the client goes; endless bodies are sent chunked or
    // without a length.
    std::size_t repeat = 1;
    bool endless = false;
    // The head goes out in one write with the body's first bytes (for an
    // empty chunked body, its last chunk), as from a server that has the
    // whole answer at hand.
    bool head_with_body = false;
};

class LocalHttpServer {
public:
    enum class Listen { loopback, all_addresses };

    explicit LocalHttpServer(Listen listen = Listen::loopback) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener == sockets::none) throw std::runtime_error("socket");
#ifndef _WIN32
        // On Windows the same option would let another socket take the port.
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(listen == Listen::loopback ? INADDR_LOOPBACK : INADDR_ANY);
        address.sin_port = 0;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 64) != 0) {
            throw std::runtime_error("bind");
        }
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { accept_loop(); });
    }

    ~LocalHttpServer() {
        m_stopping = true;
        m_acceptor.join();
        sockets::close(m_listener);
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(m_mutex);
            connections.swap(m_connections);
        }
        for (auto& connection : connections) connection.join();
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path) const { return base() + path; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    void route(const std::string& path, HttpRoute route) {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    void serve(const std::string& path, std::string body) { route(path, HttpRoute{.body = std::move(body)}); }

    // Connections accepted so far, whether or not a request came over them.
    int connections() const { return m_accepted; }

    // GET requests received for a path so far.
    int requests(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        auto found = m_requests.find(path);
        return found == m_requests.end() ? 0 : found->second;
    }

private:
    void accept_loop() {
        while (!m_stopping) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (sockets::poll(&waiting, 1, 20) <= 0) continue;
            const sockets::Socket connection = ::accept(m_listener, nullptr, nullptr);
            if (connection == sockets::none) continue;
            ++m_accepted;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, connection] {
                answer(connection);
                sockets::close(connection);
            });
        }
    }

    bool send_all(sockets::Socket connection, const char* data, std::size_t size) {
        while (size > 0) {
            const auto sent = ::send(connection, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)),
                                     sockets::no_signal);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }
    bool send_all(sockets::Socket connection, const std::string& text) { return send_all(connection, text.data(), text.size()); }

    // One copy of the route's body, in its pieces, each written after what
    // `unsent` holds (emptied once written). False when the client went.
    bool send_body(sockets::Socket connection, const HttpRoute& route, std::string& unsent) {
        const std::size_t end = route.cut_after ? std::min(*route.cut_after, route.body.size()) : route.body.size();
        const std::size_t piece = route.piece_size == 0 ? std::max<std::size_t>(end, 1) : route.piece_size;
        for (std::size_t at = 0; at < end && !m_stopping; at += piece) {
            const std::size_t size = std::min(piece, end - at);
            if (route.length == HttpRoute::Length::chunked) {
                char size_line[32];
                std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
                unsent += size_line;
            }
            unsent.append(route.body, at, size);
            if (route.length == HttpRoute::Length::chunked) unsent += "\r\n";
            if (!send_all(connection, unsent)) return false;
            unsent.clear();
            if (route.piece_delay.count() > 0) std::this_thread::sleep_for(route.piece_delay);
        }
        return true;
    }

    void answer(sockets::Socket connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd waiting{connection, POLLIN, 0};
            if (m_stopping || sockets::poll(&waiting, 1, 1000) <= 0) return;
            const auto received = ::recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0) return;
            request.append(buffer, static_cast<std::size_t>(received));
        }
        const std::size_t first_space = request.find(' ');
        const std::size_t second_space = request.find(' ', first_space + 1);
        const std::string path = request.substr(first_space + 1, second_space - first_space - 1);

        HttpRoute route{.status = 404, .body = "not found"};
        {
            std::lock_guard lock(m_mutex);
            ++m_requests[path];
            if (auto found = m_routes.find(path); found != m_routes.end()) route = found->second;
        }

        std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Status\r\nConnection: close\r\n";
        if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
        if (!route.content_type.empty()) head += "Content-Type: " + route.content_type + "\r\n";
        if (route.length == HttpRoute::Length::announced && !route.endless) {
            head += "Content-Length: " + std::to_string(route.announce.value_or(route.body.size() * route.repeat)) + "\r\n";
        } else if (route.length == HttpRoute::Length::chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        }
        // What is written next goes out after this.
        std::string unsent = head + "\r\n";
        if (!route.head_with_body) {
            if (!send_all(connection, unsent)) return;
            unsent.clear();
        }

        for (std::size_t round = 0; (route.endless || round < route.repeat) && !m_stopping; ++round) {
            if (!send_body(connection, route, unsent)) return;
        }
        if (route.length == HttpRoute::Length::chunked && !route.cut_after) unsent += "0\r\n\r\n";
        if (!unsent.empty() && !send_all(connection, unsent)) return;
        ::shutdown(connection, sockets::send_side);
    }

    sockets::Library m_library;
    sockets::Socket m_listener = sockets::none;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::map<std::string, HttpRoute> m_routes;
    std::map<std::string, int> m_requests;
    std::vector<std::thread> m_connections;
};

}  // namespace pagora::testing
