#include "app/accounts.h"

#include <algorithm>

namespace lc {

struct Accounts::Account {
    QString name;
    BrowserView* view;
    std::unique_ptr<ClaimEvaluator> evaluator;
    std::unique_ptr<HomePageLoader> home;
};

Accounts::Accounts(MainWindow& window, UserSettings& settings, std::string landingPrefix, QString homeUrl,
                   ClaimEvaluator::RunInTurn claimsInTurn, HomePageLoader::InTurn inTurn,
                   MessageBox& messages, LoginData& logins, QObject* parent)
    : QObject(parent),
      window_(window),
      settings_(settings),
      landingPrefix_(std::move(landingPrefix)),
      homeUrl_(std::move(homeUrl)),
      claimsInTurn_(std::move(claimsInTurn)),
      inTurn_(std::move(inTurn)),
      messages_(messages),
      logins_(logins) {
    const QStringList names = settings_.accountNames();
    addAccount(names.front(), window_.claimView());
    for (const QString& name : names.mid(1)) addAccount(name, window_.addClaimView(name));
    updateChooser();
    connect(&window_.accountChooser(), &QComboBox::currentIndexChanged, this, [this] {
        if (window_.tabs().currentIndex() == pageIndex(Page::Login)) showPicked(true);
    });
}

Accounts::~Accounts() = default;

QStringList Accounts::names() const {
    QStringList names;
    for (const auto& account : accounts_) names.append(account->name);
    return names;
}

HomePageLoader& Accounts::home(int account) {
    return *accounts_.at(static_cast<std::size_t>(account))->home;
}

void Accounts::addAccount(const QString& name, BrowserView& view) {
    auto account = std::make_unique<Account>(Account{name, &view, nullptr, nullptr});
    account->evaluator =
        std::make_unique<ClaimEvaluator>(view, landingPrefix_, claimsInTurn_, ClaimBounds{}, name);
    // With one account the rows are as they always were: no account named.
    connect(account->evaluator.get(), &ClaimEvaluator::claimed, this, [this](ClaimResult result) {
        if (accounts_.size() < 2) result.account.clear();
        emit claimed(result);
    });
    connect(account->evaluator.get(), &ClaimEvaluator::succeeded, this, &Accounts::succeeded);
    connect(account->evaluator.get(), &ClaimEvaluator::recordedByHand, this, &Accounts::recordedByHand);
    account->home =
        std::make_unique<HomePageLoader>(view, homeUrl_, HomePageLoader::ServerErrors::Shown, inTurn_);
    if (setUp_) {
        view.setSize(kBrowserViewSize.width(), kBrowserViewSize.height());
        account->home->load();
    }
    accounts_.push_back(std::move(account));
}

// Every claim starts before any is awaited: each account's page is requested at once.
QCoro::Task<> Accounts::claimLink(QString url, QString feedPage) {
    std::vector<QCoro::Task<>> claims;
    for (const auto& account : accounts_) claims.push_back(account->evaluator->claimLink(url, feedPage));
    for (QCoro::Task<>& claim : claims) co_await std::move(claim);
}

QString Accounts::add(const QString& name) {
    const QString problem = accountNameProblem(name, names());
    if (!problem.isEmpty()) return problem;
    addAccount(name.trimmed(), window_.addClaimView(name.trimmed()));
    keepChange();
    return {};
}

void Accounts::remove(const QString& name) {
    if (addedNamed(name) == accounts_.end()) return;
    const QString question =
        QStringLiteral(
            "删除账号“%1”吗？\n\n它的登录信息（Cookie、网页存储和缓存）会一起删除，以后不再为它领取。")
            .arg(name);
    if (messages_.ask(question, {QStringLiteral("删除"), QStringLiteral("取消")}) != 0) return;
    // The list may have changed while the question was open.
    const auto account = addedNamed(name);
    if (account == accounts_.end()) return;
    std::unique_ptr<Account> removed = std::move(*account);
    accounts_.erase(account);
    removed->home.reset();
    removed->evaluator.reset();
    window_.removeClaimView(*removed->view);
    logins_.forget(name);
    keepChange();
}

// The first account is the program's own login and is never removed.
std::vector<std::unique_ptr<Accounts::Account>>::iterator Accounts::addedNamed(const QString& name) {
    return std::find_if(accounts_.begin() + 1, accounts_.end(),
                        [&name](const auto& account) { return account->name == name; });
}

// An account added or removed: kept in the settings and shown at once.
void Accounts::keepChange() {
    settings_.setAccountNames(names());
    updateChooser();
    showPicked(window_.tabs().currentIndex() == pageIndex(Page::Login));
    emit changed();
}

AccountActions Accounts::actions() {
    return {.names = [this] { return names(); },
            .add = [this](const QString& name) { return add(name); },
            .remove = [this](const QString& name) { remove(name); }};
}

void Accounts::setUpViews() {
    setUp_ = true;
    for (const auto& account : accounts_) {
        account->view->setSize(kBrowserViewSize.width(), kBrowserViewSize.height());
        account->view->setVisible(true);
        account->home->load();
    }
}

// Every claim view stays shown on the login page, stacked, so that each takes real input whichever
// one the user looks at.
void Accounts::showPicked(bool shown) {
    const int picked = std::clamp(window_.accountChooser().currentIndex(), 0, size() - 1);
    for (const auto& account : accounts_) account->view->setVisible(shown);
    if (shown)
        accounts_[static_cast<std::size_t>(picked)]->view->widget()->stackUnder(&window_.startButton());
}

void Accounts::updateChooser() {
    refillChooser(window_.accountChooser(), names());
}

}  // namespace lc
