// A page for views nobody may have to answer: every question a page can ask of a person gets its
// refusal at once, so no box ever waits and the view never stalls. Dialogs are dismissed (leaving
// a page is allowed), print is ignored, new windows, permissions, bad certificates and logins are
// refused, and file choosers choose nothing.
#pragma once

#include <QWebEnginePage>

namespace lc {

class UnattendedPage : public QWebEnginePage {
    Q_OBJECT
public:
    UnattendedPage(QWebEngineProfile* profile, QObject* parent);

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace lc
