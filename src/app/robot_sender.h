// Sends messages to a notification address (a chat group's robot or any web address) in the
// background: every attempt runs on a thread of its own, bounded in time and size, so a server that
// is down, slow or never finishes holds up neither a claim nor the window. A failed message is
// tried again after a growing pause a few times, then dropped and named once (gaveUp). A sender
// that goes (the program ends) aborts the attempts under way and makes no more.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "app/user_settings.h"
#include "http/http_abort.h"

namespace lc {

struct RobotPost {
    QString address{};  // http or https
    RobotFormat format = RobotFormat::Json;
    QByteArray body{};  // UTF-8 JSON
};

// What came of one attempt. Failed is worth another try (no connection, no or a cut answer, a
// server error or "too many requests"); Refused is not (any other answer that is no success, or
// a robot's own error code).
struct RobotAnswer {
    enum Kind { Delivered, Refused, Failed };
    Kind kind = Failed;
    QString text;  // what the server answered, or why there was no answer, in Chinese
};

struct RobotBounds {
    int stepTimeoutSeconds = 5;  // each of connecting, sending and waiting
    std::chrono::milliseconds totalTimeout{10000};
    std::size_t answerLimit = 64 * 1024;
    int attempts = 4;
    std::chrono::milliseconds firstPause{5000};  // before the second attempt, then doubled
    int waitingLimit = 32;                       // messages in hand beyond these are dropped at once
};

// One attempt, on the calling thread: a POST of the body without any cookie, redirects not followed.
// abort, when given, ends it at once from another thread.
RobotAnswer postOnce(const RobotPost& post, const RobotBounds& bounds, HttpAbort* abort = nullptr);

class RobotSender : public QObject {
    Q_OBJECT
public:
    explicit RobotSender(RobotBounds bounds = {}, QObject* parent = nullptr);
    // Aborts the attempts running and waits for their threads, which end at once; later ones are
    // not made.
    ~RobotSender() override;

    const RobotBounds& bounds() const { return bounds_; }
    void setBounds(const RobotBounds& bounds) { bounds_ = bounds; }

    // Sends post, trying again as the bounds say; title and address name the row in gaveUp.
    void send(const RobotPost& post, const QString& title, const QString& address);
    // One attempt; answered gets its answer on this object's thread.
    void sendOnce(const RobotPost& post, std::function<void(const RobotAnswer&)> answered);

signals:
    void delivered();
    // The message about the row of title and address was dropped, and why.
    void gaveUp(const QString& title, const QString& address, const QString& why);

private:
    struct Message;
    void attempt(std::shared_ptr<Message> message);
    void onAnswer(const std::shared_ptr<Message>& message, const RobotAnswer& answer);

    RobotBounds bounds_;
    int inHand_ = 0;
    HttpAbort abort_;
    QThreadPool pool_;  // last: its threads use the members above until it is gone
};

}  // namespace lc
