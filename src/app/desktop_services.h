// The desktop's side effects, each behind a small interface so tests can observe the calls.
// Real implementations are in qt_desktop_services.h; fakes in tests/support.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lc {

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows text with the caption "信息：" and an OK button; returns when the user closes it.
    // Timers and browser events go on being handled meanwhile.
    virtual void show(const QString& text) = 0;
    // Shows text with a button for each answer; the index of the answer picked, -1 when the box was
    // closed without one.
    virtual int ask(const QString& text, const QStringList& answers) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens url in the system's default browser.
    virtual void open(const QString& url) = 0;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Asks where to save a file, suggesting suggestedName in the user's documents (or home) folder; the path
    // chosen, empty when the user cancelled. An existing file is replaced only when the user agrees.
    virtual QString chooseFileToSave(const QString& caption, const QString& suggestedName) = 0;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the file once without waiting for its end; stops a playback still running.
    // A missing file plays nothing.
    virtual void play(const QString& filePath) = 0;
};

class FeedPagesEditor {
public:
    virtual ~FeedPagesEditor() = default;
    // Lets the user change the feed pages to watch, starting from pages; the new list, or none when
    // the user cancelled. Every address of it is one feedAddressProblem finds no fault with.
    virtual std::optional<QStringList> edit(const QStringList& pages) = 0;
};

// What the accounts editor does, at once, while it is open.
struct AccountActions {
    // The accounts' names, in their order.
    std::function<QStringList()> names;
    // Adds an account named name; why it cannot be, in Chinese, empty when it was added.
    std::function<QString(const QString& name)> add;
    // Asks the user, then removes the account named name with its login data.
    std::function<void(const QString& name)> remove;
};

class AccountsEditor {
public:
    virtual ~AccountsEditor() = default;
    // Lets the user add and remove accounts through actions until they close the editor.
    virtual void edit(const AccountActions& actions) = 0;
};

class LoginData {
public:
    virtual ~LoginData() = default;
    // Deletes what an added account's browser profile stored, its login with it; the account's
    // views are gone.
    virtual void forget(const QString& account) = 0;
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Shows a notification on the desktop whose default action opens link (an http or https
    // address) in the default browser. Where the desktop has no notification service it does
    // nothing, and says nothing.
    virtual void notify(const QString& summary, const QString& body, const QString& link) = 0;
};

struct NotificationSettings;

class NotificationSettingsEditor {
public:
    // Sends one test message as settings say; answered gets what the server answered.
    using Tester = std::function<void(const NotificationSettings& settings,
                                      std::function<void(const QString& answer)> answered)>;

    virtual ~NotificationSettingsEditor() = default;
    // Lets the user change how claims are told, starting from settings, and send test messages;
    // the new settings, or none when the user cancelled. Their address is one
    // notificationAddressProblem finds no fault with.
    virtual std::optional<NotificationSettings> edit(const NotificationSettings& settings,
                                                     const Tester& test) = 0;
};

// The services handed to the components; the objects live as long as the program.
struct DesktopServices {
    MessageBox& messages;
    Clipboard& clipboard;
    UrlOpener& urls;
    SoundPlayer& sound;
    FileDialog& files;
    FeedPagesEditor& feedPages;
    DesktopNotifier& notifier;
    NotificationSettingsEditor& notificationSettings;
    AccountsEditor& accounts;
    LoginData& logins;
};

}  // namespace lc
