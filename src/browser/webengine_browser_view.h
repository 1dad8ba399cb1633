// A BrowserView on Qt WebEngine. Scripts run in an isolated world: they see the page's DOM,
// never its globals, and the page cannot see or change them.
#pragma once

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

class WebEngineBrowserView : public BrowserView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultScriptBound{10000};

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
    QCoro::Task<bool> clickElement(ClickMode mode, QString selector, int index) override;

    void watchLinks() override;
    void endRenderProcess() override;

signals:
    // Pending scripts will get no answer: the render process is gone.
    void scriptsAbandoned();

private:
    bool takesRealInput() const;
    void press(const QPointF& viewportPoint);
    QCoro::Task<bool> pageHadThePress();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    QPointer<QWebEngineView> view_;
    std::chrono::milliseconds scriptBound_;
    QWebChannel* linkChannel_ = nullptr;
    bool endingRenderProcess_ = false;
};

}  // namespace lc
