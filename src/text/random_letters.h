#pragma once

#include <cstdint>
#include <string>

namespace lc {

// mode 0: a-z, mode 1: A-Z, otherwise lower at odd and upper at even positions.
std::string randomLetters(int count, int mode);
// Stateless draw from the time-stamp counter through one LCG step.
std::uint32_t randomBetween(std::uint32_t min, std::uint32_t max);

}  // namespace lc
