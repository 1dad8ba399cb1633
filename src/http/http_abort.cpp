#include "http/http_abort.h"

namespace lc {

// The handle stays registered until leave(), which takes the same lock: it cannot be cleaned up
// while it is being woken.
void HttpAbort::abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    for (CURLM* multi : waiting_) curl_multi_wakeup(multi);
}

bool HttpAbort::aborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

bool HttpAbort::enter(CURLM* multi) {
    std::lock_guard lock(mutex_);
    if (aborted_) return false;
    waiting_.push_back(multi);
    return true;
}

void HttpAbort::leave(CURLM* multi) {
    std::lock_guard lock(mutex_);
    std::erase(waiting_, multi);
}

}  // namespace lc
