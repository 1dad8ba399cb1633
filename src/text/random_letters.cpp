/*
 * Draws pseudo-random letters and bounded numbers without any stored state. Each draw reads the
 * low 32 bits of the processor's time-stamp counter, or of a steady clock on other processors, and
 * passes them through one multiply-add step. randomLetters makes one randomBetween call per
 * letter.
 */
#include "text/random_letters.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace lc {
namespace {

std::uint32_t timeStampLow32() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::uint32_t>(__rdtsc());
#else
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

std::string randomLetters(int count, int mode) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        // For mode 2, i = 1 gives lower case and i = 2 gives upper case, so the output looks like
        // "kQmZ".
        const bool upper = mode == 1 || (mode != 0 && i % 2 == 0);
        const char first = upper ? 'A' : 'a';
        out.push_back(static_cast<char>(randomBetween(first, first + 25)));
    }
    return out;
}

std::uint32_t randomBetween(std::uint32_t min, std::uint32_t max) {
    const std::uint32_t x = timeStampLow32();
    // This keeps bits 16 to 30 of the step, so r is in 0..32767 and the result never passes min +
    // 32767.
    const std::uint32_t r = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
    if (max == 0) max = 2147483647u;
    const std::uint32_t range = max - min + 1;
    // The full 32-bit range wraps to 0: every r is then in range.
    return min + (range == 0 ? r : r % range);
}

}  // namespace lc
