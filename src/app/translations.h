// Qt's own widget texts (message box buttons) in Chinese, like the rest of the window; the browser
// view's context menu has its own catalogue (BrowserApplication).
#pragma once

class QCoreApplication;

namespace lc {

// Installs the Chinese translation of Qt's widgets that the system ships; without it the texts stay
// as they are.
void installChineseTranslations(QCoreApplication& app);

}  // namespace lc
