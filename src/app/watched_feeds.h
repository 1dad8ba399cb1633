// The feed pages the program watches, each in a source view of its own with its reader and its
// home page loader: the user's choice from the settings file, or the built-in page where the user
// has chosen none. The list can change while the program runs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/home_page_loader.h"
#include "app/main_window.h"
#include "app/user_settings.h"
#include "monitor/source_monitor.h"

namespace lc {

class WatchedFeeds : public QObject {
    Q_OBJECT
public:
    // builtInPage is watched while the user has chosen none; empty: nothing until the user chooses.
    WatchedFeeds(MainWindow& window, SourceMonitor& monitor, UserSettings& settings, QString builtInPage,
                 HomePageLoader::InTurn inTurn, QObject* parent = nullptr);
    ~WatchedFeeds() override;

    // The pages as they are watched now, in their order.
    QStringList pages() const;
    bool isEmpty() const { return feeds_.empty(); }
    // The settings' addresses that cannot be feed pages, with why; they are not watched.
    const QStringList& rejectedPages() const { return rejected_; }

    // Watches exactly pages from now on, in their order: a page no longer among them has its view
    // closed, a new one gets a view that loads it. Addresses must have passed feedAddressProblem.
    void watch(const QStringList& pages);
    // The user's new choice: kept in the settings file and watched at once.
    void choose(const QStringList& pages);

    // Every view sized, shown and sent to its page: the start-up and the heartbeat.
    void setUpViews();
    // Shows the view of the page picked on the feed page of the window (or none), hides the others.
    void showPicked(bool shown);

private:
    struct Feed;

    void add(const QString& page);
    void remove(Feed& feed);
    void updateChooser();

    MainWindow& window_;
    SourceMonitor& monitor_;
    UserSettings& settings_;
    HomePageLoader::InTurn inTurn_;
    std::vector<std::unique_ptr<Feed>> feeds_;
    QStringList rejected_;
    bool setUp_ = false;  // the start-up has set the views up
};

}  // namespace lc
