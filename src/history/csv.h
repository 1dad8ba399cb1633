// Comma-separated values as RFC 4180 writes them, for the spreadsheet programs people open them in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lc {

// Spreadsheet programs take a CSV file for the local code page unless it begins with this mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One record and its CR LF: a field holding a comma, a double quote, CR or LF is quoted, its
// quotes doubled; any other field is written as it is.
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace lc
