// Qt's own texts (message box buttons, the browser view's context menu) in Chinese, like the rest of
// the window.
#pragma once

class QCoreApplication;

namespace lc {

// Installs the Chinese translations of Qt that the system ships; a missing one leaves its texts as
// they are.
void installChineseTranslations(QCoreApplication& app);

}  // namespace lc
