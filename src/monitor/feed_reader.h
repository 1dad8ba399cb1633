// Reads one feed page's view for new landing links and puts them into the backlog that every feed
// page shares. A look runs whenever asked, apart from the other feed pages' looks and from claims,
// so a feed page that hangs or is down holds up nothing but itself.
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

#include "browser/browser_view.h"
#include "monitor/new_link.h"

namespace lc {

class FeedReader : public QObject {
    Q_OBJECT
public:
    // seenLinks and backlog must outlive the reader.
    FeedReader(BrowserView& view, QString feedPage, LandingConfig config, SeenLinkStore& seenLinks,
               LinkBacklog& backlog, QObject* parent = nullptr);

    BrowserView* view() const { return view_; }
    const QString& feedPage() const { return feedPage_; }

    // Reads the page's links once. Asked while a look runs, the next look follows it.
    void look();
    bool isLooking() const { return looking_; }
    // Whether a look began within the last `period`.
    bool lookedWithin(std::chrono::milliseconds period) const;

signals:
    // New links went into the backlog.
    void linksQueued();
    // The page gave the look no answer: it is to be loaded afresh. When it gave the look before
    // none either, its render process has been ended first, so it loads in a new one. A look cut
    // short by the end of the render process is no such sign: the page loads afresh anyway (the
    // view reloads after a crash, and whoever else ended it loads the page again).
    void unanswered();

private:
    QCoro::Task<> lookWhileAsked();
    QCoro::Task<> onNoAnswer();

    QPointer<BrowserView> view_;
    QString feedPage_;
    FeedLinks links_;
    LinkBacklog& backlog_;
    bool looking_ = false;
    bool askedAgain_ = false;
    QElapsedTimer sinceLook_;
    int unansweredInARow_ = 0;
    int renderProcessEnds_ = 0;
};

}  // namespace lc
