#include "app/watched_feeds.h"

#include <algorithm>

namespace lc {

struct WatchedFeeds::Feed {
    QString page;
    BrowserView* view;
    FeedReader* reader;
    std::unique_ptr<HomePageLoader> home;
};

WatchedFeeds::WatchedFeeds(MainWindow& window, SourceMonitor& monitor, UserSettings& settings,
                           QString builtInPage, HomePageLoader::InTurn inTurn, QObject* parent)
    : QObject(parent), window_(window), monitor_(monitor), settings_(settings), inTurn_(std::move(inTurn)) {
    const std::optional<QStringList> chosen = settings_.feedPages();
    QStringList pages;
    if (!chosen && !builtInPage.isEmpty()) pages.append(builtInPage);
    for (const QString& page : chosen.value_or(QStringList())) {
        const QString problem = feedAddressProblem(page);
        if (problem.isEmpty())
            pages.append(page);
        else
            rejected_.append(page + QStringLiteral("（") + problem + QStringLiteral("）"));
    }
    pages.removeDuplicates();
    watch(pages);
    connect(&window_.feedChooser(), &QComboBox::currentIndexChanged, this, [this] {
        if (window_.tabs().currentIndex() == pageIndex(Page::Source)) showPicked(true);
    });
}

WatchedFeeds::~WatchedFeeds() = default;

QStringList WatchedFeeds::pages() const {
    QStringList pages;
    for (const auto& feed : feeds_) pages.append(feed->page);
    return pages;
}

void WatchedFeeds::watch(const QStringList& pages) {
    std::vector<std::unique_ptr<Feed>> previous = std::move(feeds_);
    feeds_.clear();
    for (auto& feed : previous) {
        if (pages.contains(feed->page)) continue;
        remove(*feed);
        feed.reset();
    }
    for (const QString& page : pages) {
        const auto kept = std::find_if(previous.begin(), previous.end(),
                                       [&page](const auto& feed) { return feed && feed->page == page; });
        if (kept != previous.end())
            feeds_.push_back(std::move(*kept));
        else
            add(page);
    }
    updateChooser();
}

void WatchedFeeds::choose(const QStringList& pages) {
    settings_.setFeedPages(pages);
    watch(pages);
}

// A new feed page's view watches its links from its first document on. Once the views are set
// up, it loads its page at once; before, the start-up does.
void WatchedFeeds::add(const QString& page) {
    BrowserView& view = window_.addSourceView();
    view.watchLinks();
    auto feed = std::make_unique<Feed>(Feed{page, &view, &monitor_.addFeed(view, page), nullptr});
    feed->home =
        std::make_unique<HomePageLoader>(view, page, HomePageLoader::ServerErrors::TriedAgain, inTurn_);
    connect(feed->reader, &FeedReader::unanswered, feed->home.get(), &HomePageLoader::load);
    if (setUp_) {
        view.setSize(kBrowserViewSize.width(), kBrowserViewSize.height());
        feed->home->load();
    }
    feeds_.push_back(std::move(feed));
}

void WatchedFeeds::remove(Feed& feed) {
    feed.home.reset();
    monitor_.removeFeed(*feed.reader);
    window_.removeSourceView(*feed.view);
}

void WatchedFeeds::setUpViews() {
    setUp_ = true;
    for (const auto& feed : feeds_) {
        feed->view->setSize(kBrowserViewSize.width(), kBrowserViewSize.height());
        feed->view->setVisible(true);
        feed->home->load();
    }
}

void WatchedFeeds::showPicked(bool shown) {
    const int picked = window_.feedChooser().currentIndex();
    for (std::size_t i = 0; i < feeds_.size(); ++i)
        feeds_[i]->view->setVisible(shown && static_cast<int>(i) == std::max(picked, 0));
    window_.noFeedNote().setVisible(feeds_.empty());
}

void WatchedFeeds::updateChooser() {
    refillChooser(window_.feedChooser(), pages());
    window_.noFeedNote().setVisible(feeds_.empty());
}

}  // namespace lc
