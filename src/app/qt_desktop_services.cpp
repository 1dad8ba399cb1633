#include "app/qt_desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "app/accounts_dialog.h"
#include "app/feed_pages_dialog.h"
#include "app/notification_dialog.h"
#include "browser/browser_profile.h"

namespace lc {

void QtMessageBox::show(const QString& text) {
    // No owner window: the box also shows before the main window has ever been shown.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

int QtMessageBox::ask(const QString& text, const QStringList& answers) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers) buttons.append(box.addButton(answer, QMessageBox::AcceptRole));
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

// In the documents folder, or the home folder where there is none (the dialog would otherwise open
// in the program's working directory).
QString QtFileDialog::chooseFileToSave(const QString& caption, const QString& suggestedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QFileDialog::getSaveFileName(nullptr, caption, QDir(folder).filePath(suggestedName),
                                        QStringLiteral("CSV 文件 (*.csv)"));
}

std::optional<QStringList> FeedPagesDialogEditor::edit(const QStringList& pages) {
    FeedPagesDialog dialog(pages);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.pages();
}

std::optional<NotificationSettings> NotificationDialogEditor::edit(const NotificationSettings& settings,
                                                                   const Tester& test) {
    NotificationDialog dialog(settings, test);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

void AccountsDialogEditor::edit(const AccountActions& actions) {
    AccountsDialog dialog(actions);
    dialog.exec();
}

void ProfileLoginData::forget(const QString& account) {
    deleteAccountBrowserProfile(account);
}

void SystemClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void DesktopUrlOpener::open(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

MediaSoundPlayer::MediaSoundPlayer() {
    player_.setAudioOutput(&output_);
}

void MediaSoundPlayer::play(const QString& filePath) {
    player_.stop();
    if (!QFileInfo(filePath).isFile()) {
        player_.setSource({});
        return;
    }
    player_.setSource(QUrl::fromLocalFile(filePath));
    player_.play();
}

}  // namespace lc
