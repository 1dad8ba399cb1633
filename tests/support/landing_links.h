// The first landing link of a page's markup by the program's own rule, for tests that read pages.
#pragma once

#include <QString>

#include "monitor/character_references.h"
#include "monitor/page_links.h"
#include "text/encoding.h"

namespace lc::testing {

// markup as a page script answers it (UTF-8); the stem alone when the markup has no landing link.
inline QString firstLandingLinkIn(const QString& markup, const QString& stem) {
    const std::vector<std::string> tails = hrefTails(markup.toStdString(), stem.toStdString());
    const std::string rest = tails.empty() ? std::string() : decodeCharacterReferences(tails.front());
    return stem + QString::fromStdString(gbkToUtf8(rest));
}

}  // namespace lc::testing
