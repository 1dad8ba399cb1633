// Loopback servers that answer too much, too slowly or not at all, for the HTTP routine's bounds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/recording_server.h"

namespace lc::test {

// A loopback port held, bound but not listening, for the object's life: a connection to it is
// refused, and no other socket can take the port meanwhile.
class RefusedPort {
public:
    RefusedPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusedPort() { close(socket_); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    // "http://127.0.0.1:port" followed by path.
    std::string url(std::string_view path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

private:
    int socket_;
    std::uint16_t port_ = 0;
};

// Answers each request with a 200 whose body has no length and no end: pieces as fast as the client
// reads them, until it stops reading or `cap` bytes went out. `sent` counts the body bytes that left.
inline RecordingServer::Handler endlessBody(std::atomic<std::size_t>& sent, std::size_t cap) {
    return [&sent, cap](Connection& connection) {
        if (!connection.readRequest() ||
            !connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"))
            return;
        const std::string piece(64 * 1024, 'a');
        for (std::size_t total = 0; total < cap && connection.send(piece); total += piece.size())
            sent += piece.size();
    };
}

// Sends the response's head at once and then its body one byte per gap.
inline RecordingServer::Handler slowBody(std::string body, std::chrono::milliseconds gap) {
    return [body = std::move(body), gap](Connection& connection) {
        if (connection.readRequest() &&
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"))
            connection.sendSlowly(body, gap);
    };
}

// Sends the whole response, head first, one byte per gap.
inline RecordingServer::Handler slowHead(std::string response, std::chrono::milliseconds gap) {
    return [response = std::move(response), gap](Connection& connection) {
        if (connection.readRequest()) connection.sendSlowly(response, gap);
    };
}

}  // namespace lc::test
