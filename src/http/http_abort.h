// Ends requests from another thread, whatever their server does: a request given it
// (HttpRequest::abort) that is under way ends at once, and one that starts after abort() sends
// nothing. For a program that ends while requests of its own are still out.
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <vector>

namespace lc {

class HttpAbort {
public:
    HttpAbort() = default;
    HttpAbort(const HttpAbort&) = delete;
    HttpAbort& operator=(const HttpAbort&) = delete;

    void abort();
    bool aborted() const;

private:
    friend class Transfer;
    // A transfer waits in multi from enter() to leave(); abort() wakes it there. enter() is false
    // once aborted, and the transfer then does not start.
    bool enter(CURLM* multi);
    void leave(CURLM* multi);

    mutable std::mutex mutex_;
    bool aborted_ = false;
    std::vector<CURLM*> waiting_;
};

}  // namespace lc
