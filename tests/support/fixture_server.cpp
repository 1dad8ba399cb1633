#include "support/fixture_server.h"

#include <QFile>

namespace lc::testing {

namespace {

QByteArray contentType(const QString& path) {
    if (path.endsWith(QLatin1String(".html"))) return "text/html; charset=utf-8";
    if (path.endsWith(QLatin1String(".js"))) return "text/javascript; charset=utf-8";
    if (path.endsWith(QLatin1String(".txt"))) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

FixtureServer::FixtureServer(QString root)
    : root_(std::move(root)),
      server_([this](const demo::HttpRequest& request) { return answer(request); }),
      listening_(server_.listen(0)) {}

QString FixtureServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl FixtureServer::url(const QString& target) const {
    return QUrl(origin() + target);
}

void FixtureServer::setDelay(const QString& path, std::chrono::milliseconds delay) {
    delays_[path] = delay;
}

demo::HttpResponse FixtureServer::answer(const demo::HttpRequest& request) {
    const QString path = QString::fromUtf8(request.path);
    const QString target = request.query.isEmpty() ? path : path + u'?' + QString::fromUtf8(request.query);
    requests_.append(target);
    if (onRequest) onRequest(target);
    if (request.method != "GET" && request.method != "HEAD") return demo::HttpResponse::error(405);
    QFile file(root_ + path);
    if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly))
        return demo::HttpResponse::error(404);
    demo::HttpResponse response = demo::HttpResponse::ok(file.readAll(), contentType(path));
    response.delay = delays_.value(path, std::chrono::milliseconds::zero());
    return response;
}

}  // namespace lc::testing
