// The message about one row of the results list that goes to a notification address, in each of
// the formats a user can choose.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "app/result_row.h"
#include "app/user_settings.h"

namespace lc {

// What a message tells of: the row as written.
using ClaimNews = ResultRow;

// The body to POST, UTF-8 JSON:
//   Json:            {"time":"2026-12-13T23:35:43+08:00","feed_page":...,"account":...,"title":...,
//                     "address":...,"result":...}, the time local with its offset
//   WeCom, DingTalk: {"msgtype":"text","text":{"content":newsText(news)}}
//   Feishu:          {"msg_type":"text","content":{"text":newsText(news)}}
QByteArray robotMessageBody(RobotFormat format, const ClaimNews& news);

// The chat message: the result, then the item's title and link, the time and the feed page, one a line.
QString newsText(const ClaimNews& news);

// What the 测试 button sends.
ClaimNews testNews(const QDateTime& time);

}  // namespace lc
