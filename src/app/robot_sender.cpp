#include "app/robot_sender.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include "http/http_fetch.h"
#include "text/encoding.h"

namespace lc {

namespace {

constexpr qsizetype kShownAnswerLength = 300;

int statusCodeOf(const QString& statusText) {
    return statusText.section(QLatin1Char(' '), 0, 0).toInt();
}

// A robot answers 200 also when it refuses a message, and says so in its body.
QString robotRefusal(RobotFormat format, const QByteArray& body) {
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const auto refusal = [&answer](const QString& codeKey, const QString& messageKey) {
        const QJsonValue code = answer.value(codeKey);
        if (!code.isDouble() || code.toInt() == 0) return QString();
        return QStringLiteral("群机器人拒收，错误码 %1：%2")
            .arg(code.toInt())
            .arg(answer.value(messageKey).toString());
    };
    switch (format) {
        case RobotFormat::WeCom:
        case RobotFormat::DingTalk:
            return refusal(QStringLiteral("errcode"), QStringLiteral("errmsg"));
        case RobotFormat::Feishu:
            return refusal(QStringLiteral("code"), QStringLiteral("msg"));
        case RobotFormat::Json:
            break;
    }
    return {};
}

RobotAnswer::Kind kindOf(int code, const QString& refusal) {
    if (code >= 200 && code < 300) return refusal.isEmpty() ? RobotAnswer::Delivered : RobotAnswer::Refused;
    // The routine's own failures are numbered 7xx.
    if (code == 0 || code == 429 || code >= 500) return RobotAnswer::Failed;
    return RobotAnswer::Refused;
}

}  // namespace

RobotAnswer postOnce(const RobotPost& post, const RobotBounds& bounds, HttpAbort* abort) {
    HttpRequest request{
        .url = QUrl(post.address).toEncoded().toStdString(),
        .method = HttpMethod::kPost,
        .body = post.body.toStdString(),
        .extraHeaders =
            "Content-Type: application/json; charset=utf-8\r\nAccept: application/json, */*\r\n"
            "Accept-Encoding: identity\r\nUser-Agent: lijin-claimer",
        .noRedirect = true,
        .timeout = bounds.stepTimeoutSeconds,
        .totalTimeout = bounds.totalTimeout,
        .bodyLimit = bounds.answerLimit,
        .abort = abort,
    };
    HttpFetch(request);
    const QString status = QString::fromStdString(gbkToUtf8(request.statusText));
    const int code = statusCodeOf(status);
    if (code >= 700) return {RobotAnswer::Failed, status};
    const QByteArray body = QByteArray::fromStdString(request.bodyBytes);
    const QString refusal = robotRefusal(post.format, body);
    QString text = QStringLiteral("服务器回答：") + status;
    if (!body.isEmpty()) text += QLatin1Char('\n') + QString::fromUtf8(body).left(kShownAnswerLength);
    if (!refusal.isEmpty()) text += QLatin1Char('\n') + refusal;
    return {kindOf(code, refusal), text};
}

struct RobotSender::Message {
    RobotPost post;
    QString title;
    QString address;
    int attempts = 0;
};

RobotSender::RobotSender(RobotBounds bounds, QObject* parent) : QObject(parent), bounds_(bounds) {
    pool_.setMaxThreadCount(2);
}

RobotSender::~RobotSender() {
    pool_.clear();
    abort_.abort();
    pool_.waitForDone();
}

void RobotSender::send(const RobotPost& post, const QString& title, const QString& address) {
    if (inHand_ >= bounds_.waitingLimit) {
        emit gaveUp(title, address, QStringLiteral("待发送的通知太多，这一条没有发送。"));
        return;
    }
    ++inHand_;
    attempt(std::make_shared<Message>(Message{post, title, address}));
}

void RobotSender::sendOnce(const RobotPost& post, std::function<void(const RobotAnswer&)> answered) {
    // The answer is posted to this object: it never arrives after the sender is gone.
    pool_.start([this, post, bounds = bounds_, answered = std::move(answered)] {
        const RobotAnswer answer = postOnce(post, bounds, &abort_);
        QMetaObject::invokeMethod(
            this, [answered, answer] { answered(answer); }, Qt::QueuedConnection);
    });
}

void RobotSender::attempt(std::shared_ptr<Message> message) {
    ++message->attempts;
    sendOnce(message->post, [this, message](const RobotAnswer& answer) { onAnswer(message, answer); });
}

void RobotSender::onAnswer(const std::shared_ptr<Message>& message, const RobotAnswer& answer) {
    if (answer.kind == RobotAnswer::Failed && message->attempts < bounds_.attempts) {
        const auto pause = bounds_.firstPause * (1LL << (message->attempts - 1));
        QTimer::singleShot(pause, this, [this, message] { attempt(message); });
        return;
    }
    --inHand_;
    if (answer.kind == RobotAnswer::Delivered) {
        emit delivered();
        return;
    }
    emit gaveUp(message->title, message->address,
                QStringLiteral("通知没有发出（试了 %1 次）：%2").arg(message->attempts).arg(answer.text));
}

}  // namespace lc
