// The program entry: the window-created sequence runs before the window first shows, then the
// event loop runs until the window is closed or the program is told to end.
#include <QApplication>

#include "app/app_config.h"
#include "app/program.h"
#include "app/qt_desktop_services.h"
#include "app/termination_signals.h"
#include "app/translations.h"
#include "browser/browser_engine.h"

int main(int argc, char** argv) {
    lc::BrowserApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lijin-claimer"));
    lc::installChineseTranslations(app);
    QGuiApplication::setDesktopFileName(QStringLiteral(LC_APP_ID));
    lc::TerminationSignals termination;

    lc::QtDesktopServices desktop;
    const lc::ProgramDirectories directories = lc::programDirectories(QCoreApplication::applicationDirPath());
    lc::Program program(lc::AppConfig::builtIn(directories.data), desktop.services(),
                        lc::webEngineViewFactory(), directories.run, directories.history, {},
                        lc::UserSettings::defaultFile());
    if (!program.start() || termination.received()) return 0;
    return QApplication::exec();
}
