#pragma once

namespace lc {

// Whether ASCII letters compare with regard to their case.
enum class CaseSensitivity { kSensitive, kInsensitive };

}  // namespace lc
