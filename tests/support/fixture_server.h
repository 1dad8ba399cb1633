// An HTTP server on 127.0.0.1 that serves the files under a folder, for browser tests: the demo
// feed's server with a handler that reads files. Answers to chosen paths can be held back for a
// while, to show pages that are still loading.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>

#include "demo/http_server.h"

namespace lc::testing {

class FixtureServer {
public:
    // Listens at once on an ephemeral port of 127.0.0.1.
    explicit FixtureServer(QString root);

    bool isListening() const { return listening_; }
    quint16 port() const { return server_.port(); }
    // "http://127.0.0.1:PORT"
    QString origin() const;
    // target: a path with an optional query, such as "/monitor/feed.html?id=1".
    QUrl url(const QString& target) const;

    // The answer for this path (query ignored) waits delay before it is sent.
    void setDelay(const QString& path, std::chrono::milliseconds delay);

    // Request targets (path and query) in the order they arrived.
    QStringList requests() const { return requests_; }
    // Called with each request target as it arrives.
    std::function<void(const QString& target)> onRequest;

private:
    demo::HttpResponse answer(const demo::HttpRequest& request);

    QString root_;
    demo::HttpServer server_;
    bool listening_;
    QHash<QString, std::chrono::milliseconds> delays_;
    QStringList requests_;
};

}  // namespace lc::testing
