// Loopback servers that answer too much, too slowly or not at all, for the HTTP routine's bounds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/recording_server.h"
#include "support/refused_port.h"

namespace lc::testing {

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

}  // namespace lc::testing
