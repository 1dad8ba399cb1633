// What the program needs of an embedded browser view. The QtWebEngine view implements it;
// tests use small fakes.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>

namespace lc {

// How a load ended. A load that a newer navigation replaces before it finishes ends with no event
// of its own: the newer one's event follows, with its own address.
enum class LoadResult {
    Succeeded,
    NetworkFailure,  // no answer: refused, reset or closed, name not resolved, timed out
    HttpError,       // the server answered with an error status; its page is shown
    Aborted,         // stopped before anything was shown: a stop, a download, an empty answer
    OtherFailure,    // anything else, a refused certificate for one
};

enum class ClickMode {
    CssSelector,  // the index-th element matching a CSS selector
};

enum class ClickOutcome {
    Clicked,         // the page got one click: a person's press, or the script's
    NothingToClick,  // nothing matched; nothing reached the page
    NoAnswer,        // the page did not answer: a press may or may not have reached it
};

class BrowserView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The widget that shows the page; placed and stacked by the window.
    virtual QWidget* widget() = 0;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setSize(int width, int height) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;

    // The page's address in fully encoded form, as it loaded.
    virtual QString address() const = 0;
    // Writing the address starts loading it.
    virtual void setAddress(const QString& url) = 0;
    // Stops the load in progress, if any; its loadFinished (Aborted) follows, and the page shown
    // before stays.
    virtual void stopLoading() = 0;

    // Evaluates script as the expression of a return statement in the main frame and yields the
    // value's string form as UTF-8; a thrown error gives its string form. No answer (none within
    // the view's bound, or the page's render process ended) gives nullopt.
    virtual QCoro::Task<std::optional<std::string>> runScript(QString script) = 0;

    // Clicks the index-th (1-based, <= 0 counts as 1) matching element the way a person would, with
    // one press of real input at its centre, or from a script where real input cannot reach it or
    // the press provably did not reach the page. Never both, never twice. Ends within bound: what
    // is not known by then is no answer.
    virtual QCoro::Task<ClickOutcome> clickElement(ClickMode mode, QString selector, int index,
                                                   std::chrono::milliseconds bound) = 0;

    // From the next document on, every document the view loads reports the changes after which
    // its links may differ (linksChanged).
    virtual void watchLinks() = 0;

    // Ends the page's render process, so a page that hangs frees the view; the view then stays
    // empty until its address is set again.
    virtual void endRenderProcess() = 0;

signals:
    // Each time a page finishes loading, successfully or not. address is what actually loaded (or
    // failed to), fully encoded; httpStatus is the answer's status code, 0 when there was none.
    void loadFinished(const QString& address, lc::LoadResult result, int httpStatus);

    // A batch of document changes after which the page's links may differ: elements with other
    // hrefs added than removed, or an href given a new value (views watching links only).
    void linksChanged();

    // The page's render process ended. reloading: the view reloads the page, as it does after a
    // crash the program did not cause; the reload's loadFinished follows.
    void renderProcessEnded(bool reloading);
};

}  // namespace lc
