#include "browser/browser_engine.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lc {

QByteArray engineFlags(const QByteArray& userFlags) {
    QByteArray flags;
    for (const char* engineSwitch : kEngineSwitches) flags += QByteArray(engineSwitch) + ' ';
    return QByteArray(flags + userFlags).trimmed();
}

void prepareBrowserEngine() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

bool installBrowserTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtwebengine"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace lc
