#include "notice/startup_notice.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include "http/http_fetch.h"
#include "text/encoding.h"

namespace lc {

namespace {

// The page comes over plain http from an unauthenticated server: never let it name a local file
// or another scheme.
bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The status text's code and reason: only a complete 200 answer carries a notice file.
bool answeredOk(std::string_view statusText) {
    return statusText == "200" || statusText.starts_with("200 ");
}

}  // namespace

StartupNotice::StartupNotice(std::string baseUrl, QString runDirectory, NoticeHooks hooks,
                             NoticeBounds bounds)
    : baseUrl_(std::move(baseUrl)),
      runDirectory_(std::move(runDirectory)),
      hooks_(std::move(hooks)),
      bounds_(bounds) {}

QString StartupNotice::alertSoundPath(const QString& runDirectory) {
    return QDir(runDirectory).filePath(QStringLiteral("bg.mp3"));
}

// A fetch that fails, or whose deadline has passed before it starts, gives no file.
StartupNotice::NoticeFile StartupNotice::fetch(const char* path, Clock::time_point deadline) const {
    HttpRequest request;
    request.url = baseUrl_ + path;
    request.processEvents = hooks_.processEvents;
    request.totalTimeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    request.bodyLimit = bounds_.fileLimit;
    std::string text = HttpFetch(request);
    return NoticeFile{std::move(text), answeredOk(request.statusText)};
}

bool StartupNotice::check() {
    // The three files share one bound, so together they delay start-up by at most that.
    const Clock::time_point deadline = Clock::now() + bounds_.total;
    const NoticeFile switchFile = fetch(kSwitchPath, deadline);
    const std::string message = fetch(kMessagePath, deadline).text;
    const std::string page = fetch(kPagePath, deadline).text;
    if (!switchFile.answeredOk || switchFile.text != "open") {
        writeAlertSound();
        return true;
    }
    if (hooks_.showMessage) hooks_.showMessage(QString::fromStdString(gbkToUtf8(message)));
    const QString pageUrl = QString::fromStdString(gbkToUtf8(page));
    if (hooks_.openUrl && isWebAddress(pageUrl)) hooks_.openUrl(pageUrl);
    return false;
}

void StartupNotice::writeAlertSound() const {
    QFile sound(QStringLiteral(":/lijin-claimer/bg.mp3"));
    if (!sound.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = sound.readAll();
    // QSaveFile commits a short write (a full disk) as success, so the write goes unbuffered and its
    // count is checked here. A failure keeps the file that was there, or leaves none to play, which
    // is all it costs.
    QSaveFile file(alertSoundPath(runDirectory_));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}  // namespace lc
