#include "browser/webengine_browser_view.h"

#include <signal.h>

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPointF>
#include <QStyleHints>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "browser/unattended_page.h"
#include "browser/wakeup.h"

namespace lc {

namespace {

// The first answer of one script evaluation; an invalid value when the page can no longer answer.
class ScriptAnswer : public QObject {
    Q_OBJECT
public:
    void deliver(const QVariant& value) {
        if (delivered_) return;
        delivered_ = true;
        emit answered(value);
    }
    void abandon() { deliver({}); }

signals:
    void answered(const QVariant& value);

private:
    bool delivered_ = false;
};

// The engine answers late or never; the callback may outlive the awaiting coroutine, so both
// share the answer, and it is deleted from the event loop rather than inside its own signal.
std::shared_ptr<ScriptAnswer> makeScriptAnswer() {
    return {new ScriptAnswer, [](ScriptAnswer* answer) { answer->deleteLater(); }};
}

// What the link watcher in the page calls through the web channel.
class LinkWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void linksChanged() { emit reported(); }

signals:
    void reported();
};

}  // namespace

// What press_watch.js and press_point.js call through the web channel. Every report is kept, so a
// wait that starts after it still finds it.
class PressReporter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void pressSeen(int token) {
        lastSeen_ = token;
        emit changed();
    }
    Q_INVOKABLE void painted() {
        ++paints_;
        emit changed();
    }
    // The page can no longer report anything: its render process ended.
    void silence() {
        ++silences_;
        emit changed();
    }
    int lastSeen() const { return lastSeen_; }
    int paints() const { return paints_; }
    int silences() const { return silences_; }

signals:
    void changed();

private:
    int lastSeen_ = 0;
    int paints_ = 0;
    int silences_ = 0;
};

namespace {

// Resumes at the reporter's next report, at its end (with its page), or after bound, whichever
// comes first.
QCoro::Task<> nextReport(QPointer<PressReporter> reporter, std::chrono::milliseconds bound) {
    return signalOrEnd(reporter, &PressReporter::changed, bound);
}

}  // namespace

namespace {

QString scriptResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The script is the expression of a return statement; the line break keeps a trailing
// comment or semicolon harmless. A thrown error answers with its string form, so every answer
// is a string.
QString returningStringForm(const QString& script) {
    return QStringLiteral(
               "(function () {\n"
               "  try {\n"
               "    return String((function () { return ") %
           script.trimmed() %
           QStringLiteral(
               "\n    })());\n"
               "  } catch (e) {\n"
               "    return String(e);\n"
               "  }\n"
               "})()");
}

QString jsStringLiteral(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A function (the source of a file of the scripts folder) called with arguments.
QString callScript(const QString& function, const QStringList& arguments) {
    // The parenthesis keeps the file's leading comment from ending the return statement.
    return QLatin1Char('(') % function % QStringLiteral(")(") % arguments.join(QStringLiteral(", ")) %
           QLatin1Char(')');
}

// Every document gets, at its creation and before any script of the page, the press watch, then
// the channel to the program. Apart, so a channel that fails to start still leaves the watch.
QString pressWatchScript() {
    return scriptResource(QStringLiteral(":/lc/browser/press_watch.js"));
}

QString channelScripts() {
    return scriptResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) % QLatin1Char('\n') %
           scriptResource(QStringLiteral(":/lc/browser/channel.js"));
}

QString linkWatchScript() {
    return scriptResource(QStringLiteral(":/lc/browser/link_watch.js"));
}

// The channel and the link watch, run now in a loaded document that lacks them; answers "installed"
// once they are there. The engine was seen to leave out all of a document's creation scripts or none.
QString installLinkWatchUnlessPresent() {
    return QStringLiteral("(function () {\nif (typeof lcWithChannel !== 'undefined') return 'present';\n") %
           channelScripts() % QLatin1Char('\n') % linkWatchScript() %
           QStringLiteral("\nreturn 'installed';\n})()");
}

// With unlessUnwatched, a document without its press watch answers "unwatched" instead.
QString pressPointScript(const QString& selector, int position, bool realInput, int token,
                         bool unlessUnwatched) {
    static const QString function = scriptResource(QStringLiteral(":/lc/browser/press_point.js"));
    const QString call = callScript(
        function, {jsStringLiteral(selector), QString::number(position),
                   realInput ? QStringLiteral("true") : QStringLiteral("false"), QString::number(token)});
    return unlessUnwatched ? QStringLiteral("typeof lcPressWatch === 'undefined' ? 'unwatched' : ") % call
                           : call;
}

// The press watch, run now in a document that lacks it; answers "true" once it is there.
QString installPressWatch() {
    return QStringLiteral("(function () {\n") % pressWatchScript() %
           QStringLiteral("\nreturn typeof lcPressWatch !== 'undefined';\n})()");
}

QString pressFallbackScript(const QString& selector, int position, int token) {
    static const QString function = scriptResource(QStringLiteral(":/lc/browser/press_fallback.js"));
    return callScript(function,
                      {jsStringLiteral(selector), QString::number(position), QString::number(token)});
}

// "x,y" in viewport CSS pixels.
std::optional<QPointF> pointFrom(const std::string& answer) {
    const QList<QByteArray> parts = QByteArray::fromStdString(answer).split(',');
    if (parts.size() != 2) return std::nullopt;
    bool xRead = false;
    bool yRead = false;
    const QPointF point(parts[0].toDouble(&xRead), parts[1].toDouble(&yRead));
    if (!xRead || !yRead) return std::nullopt;
    return point;
}

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
}

// The engine's codes for a load that got no answer, or an answer cut short.
bool isNetworkError(int code) {
    static constexpr int kNetworkErrors[] = {
        -7,    // timed out
        -12,   // network suspended (the machine slept)
        -15,   // socket not connected
        -21,   // network changed
        -100,  // connection closed
        -101,  // connection reset
        -102,  // connection refused
        -103,  // connection aborted
        -104,  // connection failed
        -105,  // name not resolved
        -106,  // internet disconnected
        -109,  // address unreachable
        -118,  // connection timed out
        -130,  // proxy connection failed
        -137,  // name resolution failed
        -324,  // empty response
        -354,  // content length mismatch
        -355,  // incomplete chunked encoding
    };
    return std::find(std::begin(kNetworkErrors), std::end(kNetworkErrors), code) != std::end(kNetworkErrors);
}

LoadResult resultOf(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            return LoadResult::Succeeded;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return LoadResult::Aborted;
        default:
            break;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) return LoadResult::HttpError;
    if (isNetworkError(info.errorCode())) return LoadResult::NetworkFailure;
    return LoadResult::OtherFailure;
}

int httpStatusOf(const QWebEngineLoadingInfo& info) {
    return info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0;
}

}  // namespace

WebEngineBrowserView::WebEngineBrowserView(QWebEngineProfile* profile, QWidget* parent,
                                           std::chrono::milliseconds scriptBound)
    : view_(new QWebEngineView(parent)), scriptBound_(scriptBound) {
    auto* page = new UnattendedPage(profile, view_);
    view_->setPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowserView::onLoadingChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            &WebEngineBrowserView::onRenderProcessTerminated);

    // One channel in the program's own world of every document: presses report through it, and
    // the link watcher when asked for. Objects must be on it before a document asks for them.
    pressReporter_ = new PressReporter(page);
    channel_ = new QWebChannel(page);
    channel_->registerObject(QStringLiteral("pressReporter"), pressReporter_);
    page->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    addProgramWorldScript(QStringLiteral("lc-press-watch"), pressWatchScript());
    addProgramWorldScript(QStringLiteral("lc-channel"), channelScripts());
}

// Runs at the creation of every main-frame document, in the order added, before the page's scripts.
void WebEngineBrowserView::addProgramWorldScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    view_->page()->scripts().insert(script);
}

WebEngineBrowserView::~WebEngineBrowserView() {
    delete view_.data();
}

QWidget* WebEngineBrowserView::widget() {
    return view_;
}

QWebEngineView* WebEngineBrowserView::webView() const {
    return view_;
}

int WebEngineBrowserView::width() const {
    return view_ ? view_->width() : 0;
}
int WebEngineBrowserView::height() const {
    return view_ ? view_->height() : 0;
}

void WebEngineBrowserView::setSize(int width, int height) {
    if (view_) view_->resize(width, height);
}

bool WebEngineBrowserView::isVisible() const {
    return view_ && !view_->isHidden();
}

void WebEngineBrowserView::setVisible(bool visible) {
    if (view_) view_->setVisible(visible);
}

QString WebEngineBrowserView::address() const {
    return view_ ? view_->url().toString(QUrl::FullyEncoded) : QString();
}

void WebEngineBrowserView::setAddress(const QString& url) {
    if (view_) view_->setUrl(QUrl(url));
}

void WebEngineBrowserView::stopLoading() {
    if (view_) view_->stop();
}

QCoro::Task<std::optional<std::string>> WebEngineBrowserView::runScript(QString script) {
    return runScriptWithin(std::move(script), scriptBound_);
}

QCoro::Task<std::optional<std::string>> WebEngineBrowserView::runScriptWithin(
    QString script, std::chrono::milliseconds bound) {
    QWebEnginePage* page = view_ ? view_->page() : nullptr;
    if (!page) co_return std::nullopt;

    auto answer = makeScriptAnswer();
    connect(this, &WebEngineBrowserView::scriptsAbandoned, answer.get(), &ScriptAnswer::abandon);
    page->runJavaScript(returningStringForm(script), QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant& value) { answer->deliver(value); });

    // The view may be gone when this resumes (a destroyed page answers its pending scripts
    // empty): only the answer is touched from here on.
    const std::optional<QVariant> value =
        co_await qCoro(answer.get(), &ScriptAnswer::answered, std::min(bound, scriptBound_));
    if (!value || !value->isValid()) co_return std::nullopt;
    co_return value->toString().toUtf8().toStdString();
}

// One press at most, and a script click only where no press was made or the press provably never
// reached the page: nothing here goes back to press again. Every wait ends by the deadline, so the
// click never outlives the claim that asked for it.
QCoro::Task<ClickOutcome> WebEngineBrowserView::clickElement(ClickMode, QString selector, int index,
                                                             std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    const int position = index > 0 ? index : 1;
    const int token = ++lastPressToken_;
    QPointer<WebEngineBrowserView> self(this);
    const std::optional<std::string> answer =
        co_await pressPointOncePainted(selector, position, token, deadline);
    if (!self || !answer) co_return ClickOutcome::NoAnswer;
    if (*answer == "none") co_return ClickOutcome::NothingToClick;
    if (*answer == "clicked") {
        ++scriptClicks_;
        co_return ClickOutcome::Clicked;
    }
    // An answer that is no point tells nothing that can be trusted about the page.
    const std::optional<QPointF> point = pointFrom(*answer);
    if (!point) co_return ClickOutcome::NoAnswer;
    if (takesRealInput()) {
        press(*point);
        const std::optional<bool> reached = co_await pressReachesPage(token, deadline);
        if (!self || !reached) co_return ClickOutcome::NoAnswer;
        if (*reached) co_return ClickOutcome::Clicked;
    }
    co_return co_await clickUnlessPressed(selector, position, token, deadline);
}

// The engine drops input until a page has painted: the page reports its first paint, and past
// kPressPatience the script clicks.
// The engine now and then creates a document without the scripts given for its creation (seen on a
// landing page after a render process of the profile was ended). Such a document gets its press
// watch before the press, without a channel: the press is then confirmed by the fallback's look.
// Where the watch cannot be put in, the script clicks.
QCoro::Task<std::optional<std::string>> WebEngineBrowserView::pressPointOncePainted(QString selector,
                                                                                    int position, int token,
                                                                                    QDeadlineTimer deadline) {
    const QDeadlineTimer patience = std::min(QDeadlineTimer(kPressPatience), deadline);
    QPointer<WebEngineBrowserView> self(this);
    QPointer<PressReporter> reporter(pressReporter_);
    bool realInput = takesRealInput();
    bool checkedWatch = false;
    for (;;) {
        const int paintsBefore = reporter->paints();
        std::optional<std::string> answer = co_await runScriptWithin(
            pressPointScript(selector, position, realInput, token, realInput && !checkedWatch),
            remaining(deadline));
        if (!self || !reporter) co_return std::nullopt;
        if (answer == "unwatched") {
            checkedWatch = true;
            const std::optional<std::string> installed =
                co_await runScriptWithin(installPressWatch(), remaining(deadline));
            if (!self || !reporter) co_return std::nullopt;
            if (installed != "true") realInput = false;
            continue;
        }
        if (answer != "unpainted") co_return answer;
        if (patience.hasExpired()) {
            realInput = false;
        } else if (reporter->paints() == paintsBefore) {
            co_await nextReport(reporter, remaining(patience));
            if (!self || !reporter) co_return std::nullopt;
        }
    }
}

// True once the page reports the press, false when it has not within kPressPatience; none when the
// page can no longer tell (its render process ended, or the view is gone).
QCoro::Task<std::optional<bool>> WebEngineBrowserView::pressReachesPage(int token, QDeadlineTimer deadline) {
    const QDeadlineTimer patience = std::min(QDeadlineTimer(kPressPatience), deadline);
    QPointer<PressReporter> reporter(pressReporter_);
    const int silencesBefore = reporter->silences();
    for (;;) {
        if (!reporter || reporter->silences() != silencesBefore) co_return std::nullopt;
        if (reporter->lastSeen() == token) co_return true;
        if (patience.hasExpired()) co_return false;
        co_await nextReport(reporter, remaining(patience));
    }
}

// Asked once the press has not been reported: the script clicks only when the press has not reached
// the page and is kept from it from now on. A press that went to another document may have done
// anything there: that is no answer.
QCoro::Task<ClickOutcome> WebEngineBrowserView::clickUnlessPressed(QString selector, int position, int token,
                                                                   QDeadlineTimer deadline) {
    QPointer<WebEngineBrowserView> self(this);
    const std::optional<std::string> answer =
        co_await runScriptWithin(pressFallbackScript(selector, position, token), remaining(deadline));
    if (!self || !answer) co_return ClickOutcome::NoAnswer;
    if (*answer == "none") co_return ClickOutcome::NothingToClick;
    if (*answer == "seen") co_return ClickOutcome::Clicked;
    if (*answer == "clicked") {
        ++scriptClicks_;
        co_return ClickOutcome::Clicked;
    }
    co_return ClickOutcome::NoAnswer;
}

void WebEngineBrowserView::watchLinks() {
    if (!view_ || watchingLinks_) return;
    watchingLinks_ = true;
    QWebEnginePage* page = view_->page();
    auto* watcher = new LinkWatcher(page);
    connect(watcher, &LinkWatcher::reported, this, &BrowserView::linksChanged);
    channel_->registerObject(QStringLiteral("linkWatcher"), watcher);
    addProgramWorldScript(QStringLiteral("lc-link-watch"), linkWatchScript());
}

// The engine now and then creates a document without the scripts given for its creation (seen after
// the view's render process was ended, in about one new process of twenty). Such a document gets
// its link watch once loaded, and its links, unreported until then, are reported as changed.
QCoro::Task<> WebEngineBrowserView::watchLinksOfLoadedDocument() {
    QPointer<WebEngineBrowserView> self(this);
    const std::optional<std::string> answer = co_await runScript(installLinkWatchUnlessPresent());
    if (self && answer == "installed") emit linksChanged();
}

void WebEngineBrowserView::endRenderProcess() {
    const qint64 pid = view_ ? view_->page()->renderProcessPid() : 0;
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) endingRenderProcess_ = true;
}

bool WebEngineBrowserView::takesRealInput() const {
    return view_ && view_->isVisible() && view_->focusProxy() && view_->width() > 0 && view_->height() > 0 &&
           !(view_->window()->windowState() & Qt::WindowMinimized);
}

// A move onto the point, then a press and a release there, as a person's mouse gives them.
void WebEngineBrowserView::press(const QPointF& viewportPoint) {
    QWidget* target = view_->focusProxy();
    const QPointF local = target->mapFrom(view_.data(), viewportPoint * view_->page()->zoomFactor());
    const QPointF global = target->mapToGlobal(local);
    ++realPresses_;
    struct Step {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
    };
    const Step steps[] = {{QEvent::MouseMove, Qt::NoButton, Qt::NoButton},
                          {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
                          {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton}};
    // The engine counts presses at one spot within a double-click interval as one double click: a
    // press on the next page, where its button is at the same spot, is at least that much later.
    const auto interval = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const quint64 now =
        std::max(static_cast<quint64>(QDeadlineTimer::current().deadline()), lastPressTime_ + interval + 1);
    lastPressTime_ = now;
    for (const Step& step : steps) {
        QMouseEvent event(step.type, local, global, step.button, step.buttons, Qt::NoModifier);
        event.setTimestamp(now);
        QCoreApplication::sendEvent(target, &event);
    }
}

void WebEngineBrowserView::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    const LoadResult result = resultOf(info);
    if (watchingLinks_ && (result == LoadResult::Succeeded || result == LoadResult::HttpError))
        watchLinksOfLoadedDocument();
    emit loadFinished(info.url().toString(QUrl::FullyEncoded), result, httpStatusOf(info));
}

void WebEngineBrowserView::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status) {
    emit scriptsAbandoned();
    pressReporter_->silence();
    const bool reloading =
        !std::exchange(endingRenderProcess_, false) && status != QWebEnginePage::NormalTerminationStatus;
    QPointer<WebEngineBrowserView> self(this);
    emit renderProcessEnded(reloading);
    if (self && reloading && view_) QTimer::singleShot(0, view_.data(), &QWebEngineView::reload);
}

}  // namespace lc

#include "webengine_browser_view.moc"
