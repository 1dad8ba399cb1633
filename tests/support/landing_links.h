// The first landing link of a page's markup by the program's own rule, for tests that read pages.
#pragma once

#include <QString>

#include "monitor/new_link.h"
#include "text/encoding.h"

namespace lc::testing {

// markup as a page script answers it (UTF-8); the stem alone when the markup has no landing link.
inline QString firstLandingLinkIn(const QString& markup, const QString& stem) {
    const std::string link = firstLandingLink(utf8ToGbk(markup.toStdString()), stem.toStdString());
    return QString::fromStdString(gbkToUtf8(link));
}

}  // namespace lc::testing
