#include "browser/browser_engine.h"

#include <malloc.h>
#include <unistd.h>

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

namespace {

// The engine's Chinese catalog (its context menus), where it is installed.
void installBrowserTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtwebengine"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

}  // namespace

void giveLargeBlocksBackWhenFreed() {
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

BrowserEngineSetup::BrowserEngineSetup() {
    giveLargeBlocksBackWhenFreed();
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

BrowserApplication::BrowserApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installBrowserTranslation(*this);
}

}  // namespace lc
