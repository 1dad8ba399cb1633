// Every script the program runs in a page, and the one selector it clicks, in one place: the
// program, its fakes and its tests all read the pages through these texts.
#pragma once

#include <QLatin1StringView>

namespace lc::scripts {

// The source page's markup, read on every monitor tick.
inline constexpr QLatin1StringView kMarkup{"document.getElementsByTagName('html')[0].innerHTML;"};

// Landing page probes.
// The title; a page without one answers with a TypeError.
inline constexpr QLatin1StringView kTitle{"document.getElementsByClassName('short-name')[0].innerHTML"};
// How many marks of an exhausted offer; "0" while the coupon is available.
inline constexpr QLatin1StringView kNoMore{"document.getElementsByClassName('coupon-nomore').length"};
// How many login form buttons; "0" while the login holds.
inline constexpr QLatin1StringView kLoginForm{"document.getElementsByClassName('am-button-submit').length"};
// "true" once any element the probes look for is there: landing pages render after load-finished.
inline constexpr QLatin1StringView kContentShown{
    "document.querySelector('.short-name, .coupon-nomore, .am-button-submit') !== null"};
// The address of the main frame's document while it is still loading; "" once it has loaded. A
// navigation that got no answer yet still shows the document from before, which has loaded.
inline constexpr QLatin1StringView kLoadingAddress{"document.readyState === 'complete' ? '' : location.href"};

// The claim button of a landing page, as a CSS selector.
inline constexpr QLatin1StringView kClaimButton{".fuli-bao-wrap .fuli-bao-content .use-btn"};

}  // namespace lc::scripts
