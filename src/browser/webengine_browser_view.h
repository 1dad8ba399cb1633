// A BrowserView on Qt WebEngine. Scripts run in an isolated world: they see the page's DOM,
// never its globals, and the page cannot see or change them.
#pragma once

#include <QDeadlineTimer>
#include <QPointer>
#include <QWebEnginePage>
#include <chrono>

#include "browser/browser_view.h"

class QPointF;
class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace lc {

class PressReporter;

class WebEngineBrowserView : public BrowserView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultScriptBound{10000};
    // How long a click waits for the page's first paint before a press, and for the press to reach
    // the page; past either, the script clicks instead.
    static constexpr std::chrono::milliseconds kPressPatience{1000};

    // The view is created as a child of parent and shows pages of profile, which must outlive it.
    WebEngineBrowserView(QWebEngineProfile* profile, QWidget* parent,
                         std::chrono::milliseconds scriptBound = kDefaultScriptBound);
    ~WebEngineBrowserView() override;

    QWidget* widget() override;
    QWebEngineView* webView() const;

    int width() const override;
    int height() const override;
    void setSize(int width, int height) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;

    QString address() const override;
    void setAddress(const QString& url) override;
    void stopLoading() override;

    QCoro::Task<std::optional<std::string>> runScript(QString script) override;
    QCoro::Task<ClickOutcome> clickElement(ClickMode mode, QString selector, int index,
                                           std::chrono::milliseconds bound) override;
    // Presses of real input sent to pages, and clicks made by a script, since the view was made.
    int realPresses() const { return realPresses_; }
    int scriptClicks() const { return scriptClicks_; }

    void watchLinks() override;
    void endRenderProcess() override;

signals:
    // Pending scripts will get no answer: the render process is gone.
    void scriptsAbandoned();

private:
    void addProgramWorldScript(const QString& name, const QString& source);
    bool takesRealInput() const;
    QCoro::Task<std::optional<std::string>> runScriptWithin(QString script, std::chrono::milliseconds bound);
    QCoro::Task<std::optional<std::string>> pressPointOncePainted(QString selector, int position, int token,
                                                                  QDeadlineTimer deadline);
    void press(const QPointF& viewportPoint);
    QCoro::Task<std::optional<bool>> pressReachesPage(int token, QDeadlineTimer deadline);
    QCoro::Task<ClickOutcome> clickUnlessPressed(QString selector, int position, int token,
                                                 QDeadlineTimer deadline);
    QCoro::Task<> watchLinksOfLoadedDocument();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    QPointer<QWebEngineView> view_;
    std::chrono::milliseconds scriptBound_;
    QWebChannel* channel_ = nullptr;
    PressReporter* pressReporter_ = nullptr;
    bool watchingLinks_ = false;
    bool endingRenderProcess_ = false;
    int lastPressToken_ = 0;
    quint64 lastPressTime_ = 0;  // the time the last press carried, in milliseconds
    int realPresses_ = 0;
    int scriptClicks_ = 0;
};

}  // namespace lc
