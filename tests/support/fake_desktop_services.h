// Desktop services that record what they were asked to do.
#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "app/desktop_services.h"
#include "app/user_settings.h"

namespace lc::testing {

class FakeMessageBox : public MessageBox {
public:
    void show(const QString& text) override {
        shown.append(text);
        if (whileOpen) whileOpen(text);
    }

    int ask(const QString& text, const QStringList& answers) override {
        asked.append(text);
        asked.append(answers);
        return answer;
    }

    QStringList shown;
    // Runs while the box is open, as the user's time before pressing OK.
    std::function<void(const QString&)> whileOpen;
    QStringList asked;  // each question followed by its answers
    int answer = -1;    // what the user picks
};

class FakeFileDialog : public FileDialog {
public:
    QString chooseFileToSave(const QString& caption, const QString& suggestedName) override {
        asked.append({caption, suggestedName});
        return chosen;
    }
    QStringList asked;  // caption and suggested name of each dialog
    QString chosen;     // what the user picks; empty cancels
};

class FakeClipboard : public Clipboard {
public:
    void setText(const QString& text) override { texts.append(text); }
    QStringList texts;  // every text put on the clipboard, in order
};

class FakeUrlOpener : public UrlOpener {
public:
    void open(const QString& url) override { opened.append(url); }
    QStringList opened;
};

class FakeSoundPlayer : public SoundPlayer {
public:
    void play(const QString& filePath) override {
        played.append(filePath);
        if (whilePlaying) whilePlaying();
    }
    QStringList played;
    std::function<void()> whilePlaying;
};

class FakeFeedPagesEditor : public FeedPagesEditor {
public:
    std::optional<QStringList> edit(const QStringList& pages) override {
        shown.append(pages);
        if (whileOpen) whileOpen();
        return answer;
    }
    QList<QStringList> shown;           // the list each edit began with
    std::function<void()> whileOpen;    // the user's time in the dialog
    std::optional<QStringList> answer;  // what the user leaves; none cancels
};

class FakeDesktopNotifier : public DesktopNotifier {
public:
    struct Shown {
        QString summary;
        QString body;
        QString link;
    };
    void notify(const QString& summary, const QString& body, const QString& link) override {
        shown.push_back({summary, body, link});
    }
    std::vector<Shown> shown;
};

class FakeNotificationSettingsEditor : public NotificationSettingsEditor {
public:
    std::optional<NotificationSettings> edit(const NotificationSettings& settings,
                                             const Tester& test) override {
        shown.push_back(settings);
        if (whileOpen) whileOpen(test);
        return answer;
    }
    std::vector<NotificationSettings> shown;       // the settings each edit began with
    std::function<void(const Tester&)> whileOpen;  // the user's time in the dialog, the 测试 button at hand
    std::optional<NotificationSettings> answer;    // what the user leaves; none cancels
};

class FakeAccountsEditor : public AccountsEditor {
public:
    void edit(const AccountActions& actions) override {
        ++opened;
        if (whileOpen) whileOpen(actions);
    }
    int opened = 0;
    std::function<void(const AccountActions&)> whileOpen;  // the user's time in the editor
};

class FakeLoginData : public LoginData {
public:
    void forget(const QString& account) override { forgotten.append(account); }
    QStringList forgotten;
};

struct FakeDesktopServices {
    FakeMessageBox messages;
    FakeClipboard clipboard;
    FakeUrlOpener urls;
    FakeSoundPlayer sound;
    FakeFileDialog files;
    FakeFeedPagesEditor feedPages;
    FakeDesktopNotifier notifier;
    FakeNotificationSettingsEditor notificationSettings;
    FakeAccountsEditor accounts;
    FakeLoginData logins;

    DesktopServices services() {
        return {messages, clipboard, urls, sound, files, feedPages, notifier, notificationSettings,
                accounts, logins};
    }
};

}  // namespace lc::testing
