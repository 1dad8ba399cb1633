/*
 * Runs one request on a libcurl easy handle inside its own multi handle, polling until an abort,
 * the deadline, a multi error, completion or an idle spell ends it. The static callbacks write
 * into exchange_: onConnected marks the connection ready, onHeader keeps only the latest header
 * block, and onBody fills the body up to bodyLimit_. run resets exchange_, bodyLimit_ and
 * blockStatus_ first and moves exchange_ out at the end, so each call starts afresh.
 */
#include "http/transfer.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "http/http_abort.h"

namespace lc {
namespace {

using Clock = std::chrono::steady_clock;
// No single poll waits longer than this, even when the idle limit and the deadline are far off.
constexpr std::chrono::milliseconds kLongestPoll{1000};

// call_once runs curl_global_init a single time, however many Transfers are built and from
// whichever threads.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reads the three characters after the first space, so "HTTP/1.1 204 No Content" gives 204; a line
// without a space gives 0.
int statusCodeOf(std::string_view statusLine) {
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return 0;
    return std::atoi(std::string(statusLine.substr(space + 1, 3)).c_str());
}

std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

Transfer::Transfer() {
    initialiseCurlOnce();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    // If either init fails, configured_ stays false; the && chain stops at the first option
    // libcurl refuses, and later options stay unset.
    if (!multi_ || !easy_) return;
    configured_ = curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::onConnected) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this) == CURLE_OK;
}

Transfer::~Transfer() {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
}

// Each status line starts a new block, so interim (100) and proxy CONNECT blocks are not kept.
size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::string_view line = withoutLineEnd(std::string_view(data, size * count));
    if (line.starts_with("HTTP/")) {
        transfer.exchange_.headerBlock.clear();
        transfer.blockStatus_ = statusCodeOf(line);
    }
    transfer.exchange_.headerBlock += line;
    transfer.exchange_.headerBlock += "\r\n";
    // A 100 block's blank line does not count, since blockStatus_ is below 200; nor does a blank
    // line that arrives before onConnected, such as the end of a proxy's CONNECT reply.
    if (line.empty() && transfer.exchange_.connected && transfer.blockStatus_ >= 200) {
        transfer.exchange_.headersComplete = true;
    }
    return size * count;
}

// Keeps the body up to the limit; taking fewer bytes than offered ends the transfer.
size_t Transfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    std::string& body = transfer.exchange_.body;
    const size_t offered = size * count;
    // body never grows past bodyLimit_, so room is never negative; returning 0 when more is
    // offered than fits makes libcurl end the transfer with a write error.
    const size_t room = transfer.bodyLimit_ - body.size();
    body.append(data, std::min(offered, room));
    return offered <= room ? offered : 0;
}

// Called once the connection (through any proxy tunnel, with TLS) is ready for the request.
int Transfer::onConnected(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer.exchange_.connected = true;
    // Clearing here drops any header block received while the tunnel was set up, so headerBlock
    // holds only the server's reply.
    transfer.exchange_.headerBlock.clear();
    return CURL_PREREQFUNC_OK;
}

long long Transfer::bytesMoved() const {
    curl_off_t sent = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent);
    return static_cast<long long>(sent + exchange_.headerBlock.size() + exchange_.body.size());
}

bool Transfer::finished(CURLcode& result) {
    int queued = 0;
    // Drains every queued message; only a DONE for this easy handle ends the run, and it carries
    // the result code.
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            result = message->data.result;
            return true;
        }
    }
    return false;
}

Exchange Transfer::run(const TransferBounds& bounds, HttpAbort* abort) {
    exchange_ = {};
    bodyLimit_ = bounds.bodyLimit;
    blockStatus_ = 0;
    // When the abort refuses entry, the handle is never added and the exchange reports an abort at
    // once.
    if (abort && !abort->enter(multi_)) {
        exchange_.result = CURLE_ABORTED_BY_CALLBACK;
        exchange_.aborted = true;
        return std::move(exchange_);
    }
    curl_multi_add_handle(multi_, easy_);
    Clock::time_point lastMove = Clock::now();
    long long moved = 0;
    for (;;) {
        // An abort wakes the poll below, also one that comes before the poll begins.
        if (abort && abort->aborted()) {
            exchange_.result = CURLE_ABORTED_BY_CALLBACK;
            exchange_.aborted = true;
            break;
        }
        if (Clock::now() >= bounds.deadline) {
            exchange_.result = CURLE_OPERATION_TIMEDOUT;
            exchange_.deadlinePassed = true;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            exchange_.result = CURLE_FAILED_INIT;
            break;
        }
        if (finished(exchange_.result)) break;
        // The sum counts upload, header and body bytes; any change, even a drop when a new status
        // line clears headerBlock, restarts the idle clock.
        if (const long long now = bytesMoved(); now != moved) {
            moved = now;
            lastMove = Clock::now();
        }
        const Clock::time_point now = Clock::now();
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove);
        if (idle >= bounds.idleLimit) {
            exchange_.result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        int readySockets = 0;
        const auto untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(bounds.deadline - now);
        // Example: idle limit 5000 ms, idle 4200 ms and deadline 3000 ms away give min(800, 1000,
        // 3000) = 800 ms; the clamp at zero keeps a bound already passed from giving a negative
        // timeout.
        const auto wait = std::max(std::min({bounds.idleLimit - idle, kLongestPoll, untilDeadline}),
                                   std::chrono::milliseconds::zero());
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), &readySockets);
        // A ready socket means bytes arrived or left (or the connection ended), even before libcurl
        // has a whole header line to count.
        if (readySockets > 0) lastMove = Clock::now();
    }
    // Removing the handle otherwise waits for a name lookup under way, which has no bound of ours.
    if (exchange_.aborted) curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
    curl_multi_remove_handle(multi_, easy_);
    if (abort) abort->leave(multi_);
    return std::move(exchange_);
}

}  // namespace lc
