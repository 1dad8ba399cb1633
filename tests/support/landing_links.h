// The first landing link of a page's markup by the program's own rule, for tests that read pages.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

#include "browser/browser_view.h"
#include "browser/page_scripts.h"
#include "monitor/character_references.h"
#include "monitor/page_links.h"
#include "support/wait_until.h"
#include "text/encoding.h"

namespace lc::testing {

// markup as a page script answers it (UTF-8); the stem alone when the markup has no landing link.
inline QString firstLandingLinkIn(const QString& markup, const QString& stem) {
    const std::vector<std::string> tails = hrefTails(markup.toStdString(), stem.toStdString());
    const std::string rest = tails.empty() ? std::string() : decodeCharacterReferences(tails.front());
    return stem + QString::fromStdString(gbkToUtf8(rest));
}

// Whether the view's page comes to show landingUrl as its first landing link within patience: a live
// feed page refreshes itself, and the monitor reads whatever it shows.
inline bool pageShowsFirst(BrowserView& view, const QString& stem, const QString& landingUrl,
                           std::chrono::milliseconds patience) {
    return waitUntil(
        [&] {
            const std::string markup =
                QCoro::waitFor(view.runScript(scripts::kMarkup)).value_or(std::string());
            return firstLandingLinkIn(QString::fromStdString(markup), stem) == landingUrl;
        },
        patience);
}

}  // namespace lc::testing
