#pragma once
// A small HTTP/1.1 server on 127.0.0.1 over Winsock, for tests of the
// Windows download client. One connection at a time; every answer closes its
// connection. A route can redirect, leave out its Content-Length, send its
// body chunked or in pieces with a pause between them, cut it off, or answer
// any status. Unknown paths answer 404.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace pagora::testing {

struct LoopbackRoute {
    enum class Length { announced, none, chunked };

    int status = 200;
    std::string body;
    Length length = Length::announced;
    std::size_t piece_size = 0;  // 0 sends the body in one write
    std::chrono::milliseconds piece_delay{0};
    std::optional<std::size_t> cut_after;  // closes after this many body bytes
    std::string location;
    std::string content_type;
    // The head goes out in one write with the body's first bytes (for an
    // empty chunked body, its last chunk), as from a server that has the
    // whole answer at hand.
    bool head_with_body = false;
};

class LoopbackServer {
public:
    LoopbackServer() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (m_listener == INVALID_SOCKET) throw std::runtime_error("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0) {
            throw std::runtime_error("bind");
        }
        int size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        m_stopping = true;
        ::closesocket(m_listener);
        m_thread.join();
        WSACleanup();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    void route(const std::string& path, LoopbackRoute route) {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    int requests(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_requests[path];
    }

private:
    void serve() {
        while (!m_stopping) {
            const SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            // A client that never finishes its request (or speaks TLS to
            // this plain server) does not hold the server for long.
            DWORD limit = 1000;
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
            answer(client);
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }

    void answer(SOCKET client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        LoopbackRoute route;
        {
            std::lock_guard lock(m_mutex);
            ++m_requests[path];
            const auto found = m_routes.find(path);
            if (found == m_routes.end()) {
                route.status = 404;
                route.body = "not found";
            } else {
                route = found->second;
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Status\r\nConnection: close\r\n";
        if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
        if (!route.content_type.empty()) head += "Content-Type: " + route.content_type + "\r\n";
        if (route.length == LoopbackRoute::Length::announced) {
            head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
        } else if (route.length == LoopbackRoute::Length::chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        }
        head += "\r\n";
        // What is written next goes out after this.
        std::string unsent = std::move(head);
        if (!route.head_with_body) {
            if (!send_all(client, unsent)) return;
            unsent.clear();
        }
        const std::size_t end = std::min(route.body.size(), route.cut_after.value_or(route.body.size()));
        const std::size_t step = route.piece_size == 0 ? std::max<std::size_t>(end, 1) : route.piece_size;
        for (std::size_t at = 0; at < end; at += step) {
            if (at > 0) std::this_thread::sleep_for(route.piece_delay);
            std::string piece = route.body.substr(at, std::min(step, end - at));
            if (route.length == LoopbackRoute::Length::chunked) {
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                piece = size + piece + "\r\n";
            }
            if (!send_all(client, unsent + piece)) return;
            unsent.clear();
        }
        if (route.length == LoopbackRoute::Length::chunked && !route.cut_after) unsent += "0\r\n\r\n";
        send_all(client, unsent);
    }

    static bool send_all(SOCKET client, const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const int sent = ::send(client, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
            if (sent <= 0) return false;
            at += static_cast<std::size_t>(sent);
        }
        return true;
    }

    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, LoopbackRoute> m_routes;
    std::map<std::string, int> m_requests;
};

}  // namespace pagora::testing
