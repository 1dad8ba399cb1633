// The desktop services on Qt: message box, clipboard, default browser, media player, file dialog,
// the settings dialogs and the desktop's notifications.
#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>

#include "app/dbus_notifier.h"
#include "app/desktop_services.h"

namespace lc {

class QtMessageBox : public MessageBox {
public:
    void show(const QString& text) override;
    int ask(const QString& text, const QStringList& answers) override;
};

class SystemClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
};

class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QString& url) override;
};

class QtFileDialog : public FileDialog {
public:
    QString chooseFileToSave(const QString& caption, const QString& suggestedName) override;
};

class FeedPagesDialogEditor : public FeedPagesEditor {
public:
    std::optional<QStringList> edit(const QStringList& pages) override;
};

class NotificationDialogEditor : public NotificationSettingsEditor {
public:
    std::optional<NotificationSettings> edit(const NotificationSettings& settings,
                                             const Tester& test) override;
};

class AccountsDialogEditor : public AccountsEditor {
public:
    void edit(const AccountActions& actions) override;
};

// The added accounts' WebEngine profiles.
class ProfileLoginData : public LoginData {
public:
    void forget(const QString& account) override;
};

class MediaSoundPlayer : public SoundPlayer {
public:
    MediaSoundPlayer();
    void play(const QString& filePath) override;
    const QMediaPlayer& player() const { return player_; }

private:
    QAudioOutput output_;
    QMediaPlayer player_;
};

// Owns one of each and hands them out as DesktopServices.
class QtDesktopServices {
public:
    DesktopServices services() {
        return {messages_, clipboard_, urls_, sound_, files_, feedPages_, notifier_, notificationSettings_,
                accounts_, logins_};
    }

private:
    QtMessageBox messages_;
    SystemClipboard clipboard_;
    DesktopUrlOpener urls_;
    MediaSoundPlayer sound_;
    QtFileDialog files_;
    FeedPagesDialogEditor feedPages_;
    DBusNotifier notifier_{urls_};
    NotificationDialogEditor notificationSettings_;
    AccountsDialogEditor accounts_;
    ProfileLoginData logins_;
};

}  // namespace lc
