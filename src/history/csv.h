// Comma-separated values as RFC 4180 writes them, for the spreadsheet programs people open them in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lc {

// Spreadsheet programs take a CSV file for the local code page unless it begins with this mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One record and its CR LF. A field that begins with =, +, -, @, TAB or CR gets a leading ', so
// that a spreadsheet program shows it as text instead of running it as a formula (the fields come
// from web pages). A field holding a comma, a double quote, CR or LF is then quoted, its quotes
// doubled; every other byte is written as it is.
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace lc
