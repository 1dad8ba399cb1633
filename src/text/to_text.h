// The one text operation the encodings need: below both the GBK operations and the conversions.
#pragma once

#include <string>
#include <string_view>

namespace lc::gbk {

// The bytes up to the first zero byte.
inline std::string toText(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\0')));
}

}  // namespace lc::gbk
