// A BrowserView that answers scripts from a table and records what it was asked.
#pragma once

#include <QCoro/QCoroTimer>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "browser/browser_view.h"
#include "browser/wakeup.h"
#include "support/qt_printers.h"

namespace lc::testing {

class FakeBrowserView : public BrowserView {
    Q_OBJECT
public:
    explicit FakeBrowserView(QWidget* parent = nullptr) : widget_(new QWidget(parent)) {}
    // A parent deletes the widget with itself; without one, nobody else would.
    ~FakeBrowserView() override {
        if (widget_ && !widget_->parent()) delete widget_;
    }

    QWidget* widget() override { return widget_; }
    int width() const override { return widget_->width(); }
    int height() const override { return widget_->height(); }
    void setSize(int width, int height) override { widget_->resize(width, height); }
    bool isVisible() const override { return visible_; }
    void setVisible(bool visible) override {
        visible_ = visible;
        widget_->setVisible(visible);
    }
    QString address() const override { return address_; }
    void setAddress(const QString& url) override {
        address_ = url;
        navigations.append(url);
    }
    void stopLoading() override { ++stoppedLoads; }

    QCoro::Task<std::optional<std::string>> runScript(QString script) override {
        scripts.append(script);
        if (beforeAnswer) beforeAnswer(script);
        if (busyOn == script) {
            co_await busy(this, kScriptBound);
            co_return std::nullopt;
        }
        co_return answers.value(script, std::string());
    }
    QCoro::Task<ClickOutcome> clickElement(ClickMode, QString selector, int index,
                                           std::chrono::milliseconds bound) override {
        clicks.append(QStringLiteral("%1|%2").arg(selector).arg(index));
        if (beforeAnswer) beforeAnswer(selector);
        if (busyOn == selector) {
            co_await busy(this, bound);
            co_return ClickOutcome::NoAnswer;
        }
        // Read now: the view may be gone when the click ends.
        const std::chrono::milliseconds takes = clickTakes;
        const ClickOutcome outcome = clickOutcome;
        if (takes > std::chrono::milliseconds::zero()) co_await QCoro::sleepFor(std::min(takes, bound));
        co_return takes <= bound ? outcome : ClickOutcome::NoAnswer;
    }
    void watchLinks() override { watchingLinks = true; }
    void endRenderProcess() override {
        ++endedRenderProcesses;
        if (reportsEndAtOnce) reportRenderProcessEnd();
    }
    // The end of the render process the program ended, reported late.
    void reportRenderProcessEnd() { emit renderProcessEnded(false); }

    void finishLoading(const QString& url, LoadResult result = LoadResult::Succeeded, int httpStatus = 200) {
        address_ = url;
        emit loadFinished(url, result, httpStatus);
    }
    // A crash the program did not cause: the view reloads its page.
    void crashAndReload() {
        emit renderProcessEnded(true);
        finishLoading(address_);
    }

    // script -> UTF-8 result; std::nullopt is no answer; missing scripts answer "".
    QMap<QString, std::optional<std::string>> answers;
    // A script or a click's selector the page is too busy to answer, as a hung page is: it gets no
    // answer, once a view's script bound or the click's bound has passed, or when the view goes.
    QString busyOn;
    // Whether endRenderProcess reports the end at once; else a test reports it late, or never.
    bool reportsEndAtOnce = true;
    ClickOutcome clickOutcome = ClickOutcome::Clicked;
    // How long a click takes to answer; one that would take longer than its bound gets no answer.
    std::chrono::milliseconds clickTakes{0};
    // Runs before a script or a click is answered (after it is recorded; a click gives its
    // selector), as a page that changes would.
    std::function<void(const QString& script)> beforeAnswer;
    QStringList scripts;
    QStringList navigations;
    QStringList clicks;  // "selector|index"
    bool watchingLinks = false;
    int endedRenderProcesses = 0;
    int stoppedLoads = 0;

private:
    static constexpr std::chrono::milliseconds kScriptBound{10000};

    static QCoro::Task<> busy(QPointer<FakeBrowserView> page, std::chrono::milliseconds bound) {
        co_await signalOrEnd(page, &QObject::destroyed, bound);
    }

    QPointer<QWidget> widget_;
    QString address_;
    bool visible_ = false;
};

// A claim that only opens the link in view and ends at once.
inline QCoro::Task<> openAddress(BrowserView& view, QString url) {
    view.setAddress(url);
    co_return;
}
inline std::function<QCoro::Task<>(QString url, QString feedPage)> openingIn(BrowserView& view) {
    return [&view](QString url, QString) { return openAddress(view, std::move(url)); };
}

}  // namespace lc::testing
