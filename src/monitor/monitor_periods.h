// The monitor timer's two periods, in milliseconds. Detection and claiming share the one timer, and
// its period is the only thing that tells them apart.
#pragma once

namespace lc {

// Watching the source page for a new landing link.
inline constexpr int kWatchingPeriodMs = 3000;
// A landing page is loading and being claimed: further links wait.
inline constexpr int kClaimingPeriodMs = 10000;

}  // namespace lc
