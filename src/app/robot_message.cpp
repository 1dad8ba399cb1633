#include "app/robot_message.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lc {

namespace {

// Local time, naming its offset from UTC.
QString withOffset(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

}  // namespace

QByteArray robotMessageBody(RobotFormat format, const ClaimNews& news) {
    QJsonObject message;
    switch (format) {
        case RobotFormat::Json:
            message = {
                {QStringLiteral("time"), withOffset(news.time)}, {QStringLiteral("feed_page"), news.feedPage},
                {QStringLiteral("account"), news.account},       {QStringLiteral("title"), news.title},
                {QStringLiteral("address"), news.address},       {QStringLiteral("result"), news.result}};
            break;
        case RobotFormat::WeCom:
        case RobotFormat::DingTalk:
            message = {{QStringLiteral("msgtype"), QStringLiteral("text")},
                       {QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), newsText(news)}}}};
            break;
        case RobotFormat::Feishu:
            message = {{QStringLiteral("msg_type"), QStringLiteral("text")},
                       {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), newsText(news)}}}};
            break;
    }
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QString newsText(const ClaimNews& news) {
    QString text = QStringLiteral("【速券通】") + news.result + QStringLiteral("\n商品：") + news.title +
                   QStringLiteral("\n链接：") + news.address + QStringLiteral("\n时间：") +
                   news.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!news.feedPage.isEmpty()) text += QStringLiteral("\n监控源：") + news.feedPage;
    if (!news.account.isEmpty()) text += QStringLiteral("\n账号：") + news.account;
    return text;
}

ClaimNews testNews(const QDateTime& time) {
    return {.time = time,
            .feedPage = {},
            .account = {},
            .title = QStringLiteral("测试消息：收到这条消息，说明速券通的通知设置正确。"),
            .address = QStringLiteral("https://www.example.com/"),
            .result = QStringLiteral("测试")};
}

}  // namespace lc
