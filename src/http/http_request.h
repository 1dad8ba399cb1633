// What one HTTP request sends and, once fetched, what came back.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace lc {

class HttpAbort;

// The numbers are the routine's interface to its callers: a caller holding a number casts it, and a
// number outside 0..7 means GET.
enum class HttpMethod {
    kGet = 0,
    kPost = 1,
    kHead = 2,
    kPut = 3,
    kOptions = 4,
    kDelete = 5,
    kTrace = 6,
    kConnect = 7
};

// The request's in-values and the fetch's out-values in one place. A failure writes only
// statusText (a numbered error text) and leaves every other out-value as the caller set it.
// Every field has a default, so "HttpRequest request{.url = url};" names only what it sets.
struct HttpRequest {
    std::string url{};  // absolute http or https URL
    HttpMethod method = HttpMethod::kGet;
    std::string body{};  // sent as its bytes
    // In and out: "name=value; ..." sent in the Cookie line. Supplying it, even empty, turns the
    // cookie engine on for redirects and lets autoMerge write the merged list back here.
    std::optional<std::string> cookies{};
    std::string returnedCookies{};  // out: cookies set by the response, appended to what is here
    std::string extraHeaders{};     // header lines separated by CR LF, without a final CR LF
    std::string returnedHeaders{};  // out: the response's raw header block
    bool noRedirect = false;
    std::string userName{};  // basic credentials, sent only when both are non-empty
    std::string password{};
    std::string proxy{};  // host:port of an HTTP proxy used for both schemes
    std::string proxyUser{};
    std::string proxyPassword{};
    int timeout = 0;                  // seconds for each resolve, connect, send and wait; 0 or less: 30
    std::string location{};           // out: redirect target named by the response
    std::string statusText{};         // out: "200 OK" and the like, or the numbered error text
    std::string bodyBytes{};          // out: the raw response body
    std::optional<bool> autoMerge{};  // merge request and response cookies; omitted means true
    // Lets the caller's pending events run after each response header line, after the charset
    // check and on the way out; never while connecting, sending or waiting.
    std::function<void()> processEvents{};
    // PEM file of the certificate authorities to trust instead of the system's; empty: the system's.
    std::string trustedCaFile{};
    // Bounds on the whole request beside the per-step timeout, so a server that trickles or never
    // stops cannot hold the caller or fill its memory. Past totalTimeout (redirects included) the
    // request ends with "712 服务器未响应!", or with "713 读取数据失败!" and the body read so far once
    // the body has begun; one that has run out (0 or less) sends nothing. A body longer than
    // bodyLimit ends it with "713 读取数据失败!" and its first bodyLimit bytes. Real pages reach neither.
    std::chrono::milliseconds totalTimeout = std::chrono::minutes(5);
    std::size_t bodyLimit = std::size_t{64} << 20;
    // Ends the request at once when another thread aborts it, as if the server had stopped answering
    // (http_abort.h); it must outlive the request. None: only the bounds end it.
    HttpAbort* abort = nullptr;
};

}  // namespace lc
