// Operations on GBK texts: std::string holding code page 936 bytes.
// Positions are 1-based, -1 means not found; a byte >= 0x80 leads a two-byte character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/case_sensitivity.h"
#include "text/to_text.h"

namespace lc::gbk {

int find(std::string_view text, std::string_view pattern, int start, CaseSensitivity sensitivity);
std::string left(std::string_view text, int count);
std::string right(std::string_view text, int count);
std::string mid(std::string_view text, int start, int count);
std::string replace(std::string_view text, std::string_view from, std::string_view to,
                    CaseSensitivity sensitivity);
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string trim(std::string_view text);
std::string removeSpaces(std::string_view text);
bool equal(std::string_view a, std::string_view b);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Text between the first startMarker at or after start and the next endMarker.
// "#引号" in either marker stands for a double quote.
std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int start, CaseSensitivity sensitivity);
// The text with every "#引号" replaced by a double quote.
std::string expandQuotePlaceholder(std::string_view text);

}  // namespace lc::gbk
