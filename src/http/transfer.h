// One libcurl easy handle driven through a multi handle, so that a transfer on which nothing
// moves for the idle limit is stopped while a slow one that keeps moving is not, until its deadline.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace lc {

class HttpAbort;

// How far one request got, and what came back.
struct Exchange {
    CURLcode result = CURLE_OK;
    bool connected = false;        // connection, tunnel and TLS ready: the request was about to go
    bool headersComplete = false;  // a final (non-1xx) header block arrived after connecting
    bool deadlinePassed = false;   // stopped by the deadline of TransferBounds
    bool aborted = false;          // stopped, or never started, by an HttpAbort
    std::string headerBlock;       // the last header block received, lines ending in CR LF
    std::string body;              // at most the body limit; a longer body stops the transfer
};

// A transfer stops when no byte moved for idleLimit, at deadline, or when its body would grow
// beyond bodyLimit.
struct TransferBounds {
    std::chrono::milliseconds idleLimit;
    std::chrono::steady_clock::time_point deadline;
    std::size_t bodyLimit;
};

class Transfer {
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // False when a handle could not be made or libcurl refused one of the transfer's own options.
    bool valid() const { return configured_; }
    CURL* easy() const { return easy_; }
    // Performs the request the easy handle is set up for, within bounds, unless abort ends it.
    Exchange run(const TransferBounds& bounds, HttpAbort* abort = nullptr);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onConnected(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);
    long long bytesMoved() const;
    bool finished(CURLcode& result);

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    bool configured_ = false;
    Exchange exchange_;
    std::size_t bodyLimit_ = 0;
    int blockStatus_ = 0;
};

}  // namespace lc
