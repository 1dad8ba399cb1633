#include "app/home_page_loader.h"

#include <QUrl>
#include <algorithm>

namespace lc {

namespace {

// The engine reports "http://host/" for "http://host" and drops a default port.
QUrl comparable(const QString& address) {
    QUrl url(address);
    if (url.path().isEmpty()) url.setPath(QStringLiteral("/"));
    if ((url.scheme() == QLatin1String("http") && url.port() == 80) ||
        (url.scheme() == QLatin1String("https") && url.port() == 443))
        url.setPort(-1);
    return url;
}

}  // namespace

HomePageLoader::HomePageLoader(BrowserView& view, QString homeUrl, ServerErrors serverErrors, InTurn inTurn,
                               QObject* parent)
    : QObject(parent),
      view_(&view),
      homeUrl_(std::move(homeUrl)),
      serverErrors_(serverErrors),
      inTurn_(std::move(inTurn)) {
    connect(&view, &BrowserView::loadFinished, this, &HomePageLoader::onLoadFinished);
    connect(&retryTimer_, &PeriodTimer::elapsed, this, &HomePageLoader::onRetryDue);
}

std::chrono::milliseconds HomePageLoader::retryDelay(int failures) {
    const int doublings = std::clamp(failures - 1, 0, 5);
    return std::min(kFirstRetryDelay * (1 << doublings), kLongestRetryDelay);
}

void HomePageLoader::load() {
    ++events_;
    failures_ = 0;
    retryTimer_.setPeriod(0);
    if (view_) view_->setAddress(homeUrl_);
}

bool HomePageLoader::isHome(const QString& address) const {
    return comparable(address) == comparable(homeUrl_);
}

// A page that loaded with content the program does not recognise has loaded all the same.
bool HomePageLoader::failed(LoadResult result, int httpStatus) const {
    if (result == LoadResult::NetworkFailure) return true;
    return serverErrors_ == ServerErrors::TriedAgain && result == LoadResult::HttpError &&
           httpStatus >= 500 && httpStatus <= 599;
}

// Every outcome of a home page load counts, whoever started it (a start, a heartbeat, a retry, the
// view's reload after a crash); any other page means the view was sent elsewhere.
void HomePageLoader::onLoadFinished(const QString& address, LoadResult result, int httpStatus) {
    ++events_;
    retryTimer_.setPeriod(0);
    if (!isHome(address) || !failed(result, httpStatus)) {
        failures_ = 0;
        return;
    }
    failedAddress_ = address;
    retryTimer_.setPeriod(static_cast<int>(retryDelay(++failures_).count()));
}

void HomePageLoader::onRetryDue() {
    retryTimer_.setPeriod(0);
    inTurn_([self = QPointer<HomePageLoader>(this), due = events_] {
        if (self) self->retry(due);
    });
}

// In its turn the view may have been sent elsewhere (a landing page, a newer heartbeat): then the
// retry is void.
void HomePageLoader::retry(quint64 due) {
    if (due != events_ || !view_ || view_->address() != failedAddress_) return;
    view_->setAddress(homeUrl_);
}

}  // namespace lc
