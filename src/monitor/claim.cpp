#include "monitor/claim.h"

#include <QCoro/QCoroSignal>
#include <QUrl>
#include <algorithm>
#include <deque>

#include "browser/page_scripts.h"
#include "browser/render_process.h"
#include "monitor/landing.h"
#include "text/encoding.h"
#include "text/gbk_text.h"

namespace lc {

namespace {

constexpr std::chrono::milliseconds kContentPollInterval(25);

struct ClaimLoad {
    QString address;
    LoadResult result;
};

int titleLength(const std::string& title) {
    return static_cast<int>(title.size());
}

std::string gbkOf(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

// A failed load shows the engine's error page, or nothing new: there is no page of the link to read.
bool canBeRead(LoadResult result) {
    return result == LoadResult::Succeeded || result == LoadResult::HttpError;
}

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
}

}  // namespace

// The loads of one claim, from its navigation on, in the order they finished. A wait for the next
// one is woken once, by the first load or the end.
class ClaimLoads {
public:
    void put(ClaimLoad load) {
        const bool waited = waiting();
        loads_.push_back(std::move(load));
        if (waited) emit changed.woken();
    }
    std::optional<ClaimLoad> take() {
        if (loads_.empty()) return std::nullopt;
        ClaimLoad load = std::move(loads_.front());
        loads_.pop_front();
        return load;
    }
    void clear() { loads_.clear(); }
    // The claim is cancelled: nothing more will come.
    void end() {
        const bool waited = waiting();
        ended_ = true;
        if (waited) emit changed.woken();
    }
    bool waiting() const { return loads_.empty() && !ended_; }

    Wakeup changed;

private:
    std::deque<ClaimLoad> loads_;
    bool ended_ = false;
};

namespace {

// The next load of the claim, or none when by has passed first.
QCoro::Task<std::optional<ClaimLoad>> nextLoad(std::shared_ptr<ClaimLoads> loads, QDeadlineTimer by) {
    while (loads->waiting() && !by.hasExpired())
        co_await qCoro(&loads->changed, &Wakeup::woken, remaining(by));
    co_return loads->take();
}

}  // namespace

const std::string& ClaimResultTexts::success() {
    static const std::string text = utf8ToGbk("领取成功！");
    return text;
}
const std::string& ClaimResultTexts::refreshedTooOften() {
    static const std::string text = utf8ToGbk("领取失败，原因：刷新频繁！");
    return text;
}
const std::string& ClaimResultTexts::loginExpired() {
    static const std::string text = utf8ToGbk("领取失败，原因：淘宝登录状态失效 ，请重新登录！");
    return text;
}
const std::string& ClaimResultTexts::offerExhausted() {
    static const std::string text = utf8ToGbk("领取失败，原因：淘礼金已发完！");
    return text;
}
const std::string& ClaimResultTexts::noClaimButton() {
    static const std::string text = utf8ToGbk("领取失败，原因：未找到领取按钮！");
    return text;
}
const std::string& ClaimResultTexts::pageUnresponsive() {
    static const std::string text = utf8ToGbk("领取失败，原因：页面无响应！");
    return text;
}
const std::string& ClaimResultTexts::networkError() {
    static const std::string text = utf8ToGbk("领取失败，原因：网络错误！");
    return text;
}

Claim::Claim(BrowserView& view, std::string landingPrefix, ClaimBounds bounds,
             std::shared_ptr<PressedAddresses> pressed, QString feedPage, QString account, QObject* parent)
    : QObject(parent),
      view_(&view),
      landingPrefix_(std::move(landingPrefix)),
      bounds_(bounds),
      pressed_(std::move(pressed)),
      feedPage_(std::move(feedPage)),
      account_(std::move(account)),
      loads_(std::make_shared<ClaimLoads>()) {
    connect(&view, &BrowserView::loadFinished, this, &Claim::onLoadFinished);
    connect(&view, &BrowserView::renderProcessEnded, this, [this](bool reloading) {
        if (reloading) crashed_ = true;
    });
    connect(&view, &QObject::destroyed, this, &Claim::cancel);
}

// The wait in progress ends at once; from there on every probe is unanswered and every wait is over,
// so the claim runs to its end without touching the view again, and writes no row.
void Claim::cancel() {
    view_ = nullptr;
    loads_->end();
    cancellation_.cancel();
}

void Claim::onLoadFinished(const QString& address, LoadResult result) {
    if (takesLoads_) loads_->put({address, result});
}

// A claim cancelled on its way has nothing to say: a row from a view that is gone would be empty.
void Claim::finish(const std::optional<Row>& row) {
    if (row && view_) emit finished({row->title, row->address, row->result, feedPage_, account_});
}

QCoro::Task<> Claim::claimLink(QString url) {
    if (!view_) co_return;
    takesLoads_ = true;
    const std::optional<Row> row = co_await linkRow(std::move(url));
    takesLoads_ = false;
    finish(row);
}

QCoro::Task<> Claim::evaluateShown(QString address, LoadResult result) {
    if (!canBeRead(result) || !isLanding(address) || !view_ || view_->address() != address ||
        pressed_->contains(address))
        co_return;
    const QDeadlineTimer whole(bounds_.whole);
    const Verdict verdict = co_await evaluate(address, whole);
    // A crashed page is reloaded, and the reload is evaluated in its turn.
    if (verdict.crashed) co_return;
    finish(co_await rowFor(address, verdict, whole));
}

// None when the claim was cancelled, or when the link led to a page pressed before in this run:
// that page has its row already, and is not pressed again.
QCoro::Task<std::optional<Claim::Row>> Claim::linkRow(QString url) {
    const QDeadlineTimer whole(bounds_.whole);
    QDeadlineTimer loadBy(bounds_.load);
    const QString opened = QUrl(url).toString(QUrl::FullyEncoded);
    // A render process that crashes before the link's page is shown has the view reload the page
    // shown before: the link is then opened again, and may load until the whole bound, as a crashed
    // page's reload may.
    const QString before = view_->address();
    int retries = 0;
    view_->setAddress(url);
    for (;;) {
        const std::optional<ClaimLoad> load = co_await nextLoad(loads_, loadBy);
        if (!view_) co_return std::nullopt;
        if (!load) co_return co_await unfinishedLoadRow(opened, whole);
        if (crashed_ && load->address == before && before != opened && retries < bounds_.retries) {
            ++retries;
            crashed_ = false;
            loadBy = whole;
            loads_->clear();
            view_->setAddress(url);
            continue;
        }
        if (load->result == LoadResult::NetworkFailure && retries < bounds_.retries &&
            remaining(loadBy) > bounds_.retryGap) {
            ++retries;
            co_await sleepFor(bounds_.retryGap, cancellation_);
            if (!view_) co_return std::nullopt;
            loads_->clear();
            view_->setAddress(url);
            continue;
        }
        if (!canBeRead(load->result)) co_return co_await failedLoadRow(load->address, load->result, whole);
        if (!isLanding(load->address)) co_return co_await elsewhereRow(opened, whole);
        if (pressed_->contains(load->address)) co_return std::nullopt;
        const Verdict verdict = co_await evaluate(load->address, whole);
        // The view reloads a crashed page: that load is the page to read.
        if (verdict.crashed && !whole.hasExpired()) {
            loadBy = whole;
            continue;
        }
        co_return co_await rowFor(load->address, verdict, whole);
    }
}

// The load bound passed. A page still loading on the landing host, or one that does not answer,
// hangs; a view that still shows a loaded document from before got no answer from the server.
QCoro::Task<Claim::Row> Claim::unfinishedLoadRow(QString opened, QDeadlineTimer whole) {
    const std::optional<std::string> loading = co_await ask(scripts::kLoadingAddress, whole);
    const bool hung = !loading || isLanding(QString::fromStdString(*loading));
    if (hung)
        co_await endHungPage();
    else if (view_)
        view_->stopLoading();
    // The ended load's own event follows; it belongs to this claim.
    co_await nextLoad(loads_, whole);
    co_return Row{
        {}, gbkOf(opened), hung ? ClaimResultTexts::pageUnresponsive() : ClaimResultTexts::networkError()};
}

// Every try failed: the row says why, and no probe decides anything.
QCoro::Task<Claim::Row> Claim::failedLoadRow(QString address, LoadResult result, QDeadlineTimer whole) {
    std::optional<std::string> title;
    // An aborted load left the page from before on screen; other failures show the engine's page.
    if (result != LoadResult::Aborted) title = co_await titleProbe(whole);
    co_return Row{title.value_or(std::string()), gbkOf(address), ClaimResultTexts::networkError()};
}

// The link led off the landing host: nothing is pressed there, and the row is the opened link's.
QCoro::Task<Claim::Row> Claim::elsewhereRow(QString opened, QDeadlineTimer whole) {
    std::optional<bool> loginForm;
    std::optional<std::string> title;
    if (co_await waitForContent(whole)) {
        loginForm = co_await loginFormProbe(whole);
        title = co_await titleProbe(whole);
    }
    if (!loginForm || !title) co_await endHungPage();
    co_return Row{title.value_or(std::string()), gbkOf(opened),
                  loginForm.value_or(false) ? ClaimResultTexts::loginExpired() : std::string()};
}

QCoro::Task<Claim::Row> Claim::rowFor(QString address, Verdict verdict, QDeadlineTimer whole) {
    if (!verdict.result) {
        // A crashed page is already gone and being reloaded; a hung one is ended here.
        if (!verdict.crashed) co_await endHungPage();
        co_return Row{{}, gbkOf(address), ClaimResultTexts::pageUnresponsive()};
    }
    const std::optional<std::string> title = co_await titleProbe(whole);
    co_return Row{title.value_or(std::string()), gbkOf(address), *verdict.result};
}

QCoro::Task<Claim::Verdict> Claim::evaluate(QString address, QDeadlineTimer whole) {
    crashed_ = false;
    std::optional<std::string> result;
    if (co_await waitForContent(whole)) result = co_await classify(address, whole);
    co_return Verdict{result, !result && crashed_};
}

// Landing pages render after load-finished. False when the page did not answer, or when the
// claim is cancelled.
QCoro::Task<bool> Claim::waitForContent(QDeadlineTimer whole) {
    // One script bound of the whole stays for the probes.
    const QDeadlineTimer contentBy =
        std::min(QDeadlineTimer(bounds_.content), whole - bounds_.script.count());
    for (;;) {
        const std::optional<std::string> shown = co_await ask(scripts::kContentShown, whole);
        if (!shown) co_return false;
        if (*shown == "true" || contentBy.hasExpired()) co_return true;
        co_await sleepFor(kContentPollInterval, cancellation_);
    }
}

// The cases in their order; each probes the title afresh, as the page may change between the probes.
// None when a probe got no answer: an unanswered probe decides nothing.
QCoro::Task<std::optional<std::string>> Claim::classify(QString address, QDeadlineTimer whole) {
    std::optional<std::string> title = co_await titleProbe(whole);
    if (!title) co_return std::nullopt;
    if (titleLength(*title) > 5) {
        const std::optional<Availability> availability = co_await availabilityProbe(address, whole);
        if (!availability) co_return std::nullopt;
        if (*availability == Availability::Claimed) {
            emit succeeded();
            co_return ClaimResultTexts::success();
        }
        if (*availability == Availability::NoButton) co_return ClaimResultTexts::noClaimButton();
    }
    title = co_await titleProbe(whole);
    if (!title) co_return std::nullopt;
    if (titleLength(*title) < 5) {
        const std::optional<bool> loginForm = co_await loginFormProbe(whole);
        if (!loginForm) co_return std::nullopt;
        if (!*loginForm) co_return ClaimResultTexts::refreshedTooOften();
    }
    title = co_await titleProbe(whole);
    if (!title) co_return std::nullopt;
    if (titleLength(*title) < 5) {
        const std::optional<bool> loginForm = co_await loginFormProbe(whole);
        if (!loginForm) co_return std::nullopt;
        if (*loginForm) co_return ClaimResultTexts::loginExpired();
    }
    title = co_await titleProbe(whole);
    if (!title) co_return std::nullopt;
    if (titleLength(*title) > 5) co_return ClaimResultTexts::offerExhausted();
    co_return std::string();
}

QCoro::Task<std::optional<std::string>> Claim::titleProbe(QDeadlineTimer whole) {
    const std::optional<std::string> first = co_await ask(scripts::kTitle, whole);
    if (!first) co_return std::nullopt;
    if (gbk::find(utf8ToGbk(*first), "TypeError", 0, CaseSensitivity::kSensitive) != -1)
        co_return std::string();
    const std::optional<std::string> second = co_await ask(scripts::kTitle, whole);
    if (!second) co_return std::nullopt;
    co_return utf8ToGbk(*second);
}

QCoro::Task<std::optional<Claim::Availability>> Claim::availabilityProbe(QString address,
                                                                         QDeadlineTimer whole) {
    const std::optional<std::string> exhaustedMarks = co_await ask(scripts::kNoMore, whole);
    if (!exhaustedMarks) co_return std::nullopt;
    if (*exhaustedMarks != "0") co_return Availability::Exhausted;
    if (!view_) co_return std::nullopt;
    // A press that gets no answer may still have reached the page: it counts as pressed. The click
    // ends within the claim's bound and is awaited to its end, unless the claim is cancelled first;
    // the wait's own bound, a script bound later, is only a backstop.
    pressed_->insert(address);
    const std::chrono::milliseconds bound = remaining(whole);
    const std::optional<ClickOutcome> outcome =
        co_await within(view_->clickElement(ClickMode::CssSelector, QString(scripts::kClaimButton), 1, bound),
                        bound + bounds_.script, &cancellation_);
    if (!outcome || *outcome == ClickOutcome::NoAnswer) co_return std::nullopt;
    if (*outcome == ClickOutcome::Clicked) co_return Availability::Claimed;
    pressed_->remove(address);
    co_return Availability::NoButton;
}

QCoro::Task<std::optional<bool>> Claim::loginFormProbe(QDeadlineTimer whole) {
    const std::optional<std::string> loginButtons = co_await ask(scripts::kLoginForm, whole);
    if (!loginButtons) co_return std::nullopt;
    co_return *loginButtons != "0";
}

// The script's answer; none when the page gave none within the script bound or the claim's whole.
QCoro::Task<std::optional<std::string>> Claim::ask(QString script, QDeadlineTimer whole) {
    if (!view_) co_return std::nullopt;
    // Read before the script runs: a view that answers at once may cancel this claim first.
    const std::chrono::milliseconds bound = scriptBound(whole);
    const std::optional<std::optional<std::string>> answer =
        co_await within(view_->runScript(std::move(script)), bound, &cancellation_);
    co_return answer.value_or(std::nullopt);
}

// Ends the hung page's render process, so that the view is free for the next claim.
QCoro::Task<> Claim::endHungPage() {
    if (view_) co_await within(endRenderProcessAndWait(view_), kRenderProcessEndPatience, &cancellation_);
}

std::chrono::milliseconds Claim::scriptBound(QDeadlineTimer whole) const {
    return std::min(bounds_.script, remaining(whole));
}

bool Claim::isLanding(const QString& address) const {
    return isLandingAddress(address.toStdString(), landingPrefix_);
}

}  // namespace lc
