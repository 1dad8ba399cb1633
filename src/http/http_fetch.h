// One synchronous HTTP or HTTPS request on libcurl, answered as GBK text.
#pragma once

#include <string>

#include "http/http_request.h"

namespace lc {

// The response body as GBK text (re-decoded when the page declares another charset);
// the empty text on failure.
std::string HttpFetch(HttpRequest& request);

}  // namespace lc
