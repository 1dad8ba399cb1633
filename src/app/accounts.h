// The marketplace accounts the program claims for, each with a claim view of its own (and its own
// login), its claim evaluator and its home page loader. The first is the account of the program's
// own login and the window's first claim view; the user adds and removes others while the program
// runs. Every new landing link is claimed by every account at once.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/desktop_services.h"
#include "app/home_page_loader.h"
#include "app/main_window.h"
#include "app/user_settings.h"
#include "monitor/claim_evaluator.h"

namespace lc {

class Accounts : public QObject {
    Q_OBJECT
public:
    // The settings' accounts. The services must outlive the accounts.
    Accounts(MainWindow& window, UserSettings& settings, std::string landingPrefix, QString homeUrl,
             ClaimEvaluator::RunInTurn claimsInTurn, HomePageLoader::InTurn inTurn, MessageBox& messages,
             LoginData& logins, QObject* parent = nullptr);
    ~Accounts() override;

    QStringList names() const;
    int size() const { return static_cast<int>(accounts_.size()); }
    // The account's home page loader, by its place in names().
    HomePageLoader& home(int account);

    // Opens url, found on feedPage, in every account's claim view at once, and returns once every
    // claim has ended. An account removed meanwhile ends its claim at once, without a row.
    QCoro::Task<> claimLink(QString url, QString feedPage);

    // An account named name from now on, kept in the settings; why not, empty when it was added.
    QString add(const QString& name);
    // Asks the user, then removes the added account named name and deletes its login data.
    void remove(const QString& name);
    // What the accounts editor does.
    AccountActions actions();

    // Every account's view sized, shown and sent home: the start-up and the heartbeat.
    void setUpViews();
    // Shows every account's claim view, the one picked on the login page on top; or hides them all.
    void showPicked(bool shown);

signals:
    // A claim's result; it names its account while there are two or more.
    void claimed(const lc::ClaimResult& result);
    // A press the page took: the alert plays.
    void succeeded();
    // A page loaded otherwise than by a claim got its result.
    void recordedByHand();
    // An account was added or removed.
    void changed();

private:
    struct Account;

    void addAccount(const QString& name, BrowserView& view);
    std::vector<std::unique_ptr<Account>>::iterator addedNamed(const QString& name);
    void keepChange();
    void updateChooser();

    MainWindow& window_;
    UserSettings& settings_;
    std::string landingPrefix_;
    QString homeUrl_;
    ClaimEvaluator::RunInTurn claimsInTurn_;
    HomePageLoader::InTurn inTurn_;
    MessageBox& messages_;
    LoginData& logins_;
    std::vector<std::unique_ptr<Account>> accounts_;
    bool setUp_ = false;  // the start-up has set the views up
};

}  // namespace lc
