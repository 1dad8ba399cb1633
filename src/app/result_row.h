// One row of the results list, as written: for the claim history and whoever else keeps or tells
// of rows.
#pragma once

#include <QDateTime>
#include <QString>

namespace lc {

struct ResultRow {
    QDateTime time;    // when it was written, UTC
    QString feedPage;  // the link's feed page; empty for a page opened by hand
    QString account;   // whose claim view the claim ran in; empty while there is one
    // As the list shows them: an empty text shows as "null".
    QString title, address, result;
};

}  // namespace lc
