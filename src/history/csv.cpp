#include "history/csv.h"

namespace lc {

namespace {

// What Excel, WPS and LibreOffice read as the start of a formula.
bool startsAsFormula(std::string_view field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

std::string quoted(std::string_view field) {
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csvField(std::string_view field) {
    const std::string text = startsAsFormula(field) ? "'" + std::string(field) : std::string(field);
    return text.find_first_of(",\"\r\n") == std::string::npos ? text : quoted(text);
}

}  // namespace

std::string csvRecord(const std::vector<std::string>& fields) {
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        record += csvField(fields[i]);
    }
    record += "\r\n";
    return record;
}

}  // namespace lc
