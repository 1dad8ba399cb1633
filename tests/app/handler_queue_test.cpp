#include "monitor/handler_queue.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "app_test_support.h"

namespace {

using lc::testing::Gate;

class HandlerQueueTest : public ::testing::Test {
protected:
    lc::HandlerQueue queue;
    QStringList log;

    lc::HandlerQueue::Job job(const QString& name, Gate* gate = nullptr) {
        return [this, name, gate]() { return run(name, gate); };
    }

    // The log of jobs that ran one after the other, in this order.
    static QStringList ranInTurn(std::initializer_list<const char*> names) {
        QStringList expected;
        for (const char* name : names)
            expected << QString::fromLatin1(name) + QStringLiteral(" starts")
                     << QString::fromLatin1(name) + QStringLiteral(" ends");
        return expected;
    }

    QCoro::Task<> run(QString name, Gate* gate) {
        log.append(name + QStringLiteral(" starts"));
        if (gate) co_await gate->wait();
        log.append(name + QStringLiteral(" ends"));
    }
};

TEST_F(HandlerQueueTest, JobsRunOneAtATimeInArrivalOrder) {
    Gate first, second;
    queue.enqueue(job(QStringLiteral("claim"), &first));
    queue.enqueue(job(QStringLiteral("heartbeat"), &second));
    queue.enqueue(job(QStringLiteral("claim2")));
    EXPECT_EQ(log, QStringList{QStringLiteral("claim starts")});
    EXPECT_FALSE(queue.isIdle());

    first.open();
    second.open();
    EXPECT_EQ(log, ranInTurn({"claim", "heartbeat", "claim2"}));
    EXPECT_TRUE(queue.isIdle());
}

TEST_F(HandlerQueueTest, AnIdleQueueRunsAJobAtOnce) {
    queue.enqueue(job(QStringLiteral("heartbeat")));
    queue.enqueueTick(job(QStringLiteral("tick")));
    EXPECT_EQ(log, ranInTurn({"heartbeat", "tick"}));
    EXPECT_TRUE(queue.isIdle());
}

// A tick that runs holds a claim: the tick asked for meanwhile runs as soon as it ends.
TEST_F(HandlerQueueTest, ATickAskedForWhileATickRunsWaitsForIt) {
    Gate tick;
    queue.enqueueTick(job(QStringLiteral("tick1"), &tick));
    queue.enqueueTick(job(QStringLiteral("tick2")));
    queue.enqueue(job(QStringLiteral("heartbeat")));
    queue.enqueueTick(job(QStringLiteral("tick3")));
    tick.open();
    queue.enqueueTick(job(QStringLiteral("tick4")));
    EXPECT_EQ(log, ranInTurn({"tick1", "tick2", "heartbeat", "tick4"}));
}

TEST_F(HandlerQueueTest, ATickAskedForByTheRunningTickComesNext) {
    queue.enqueueTick([this]() -> QCoro::Task<> {
        queue.enqueueTick(job(QStringLiteral("tick2")));
        return run(QStringLiteral("tick1"), nullptr);
    });
    EXPECT_EQ(log, ranInTurn({"tick1", "tick2"}));
    EXPECT_TRUE(queue.isIdle());
}

TEST_F(HandlerQueueTest, ATickIsDroppedWhileAnotherTickIsQueued) {
    Gate claim;
    queue.enqueue(job(QStringLiteral("claim"), &claim));
    queue.enqueueTick(job(QStringLiteral("tick1")));
    queue.enqueueTick(job(QStringLiteral("tick2")));
    queue.enqueue(job(QStringLiteral("heartbeat")));
    claim.open();
    EXPECT_EQ(log, ranInTurn({"claim", "tick1", "heartbeat"}));
}

TEST_F(HandlerQueueTest, AJobEnqueuedByARunningJobWaitsForIt) {
    Gate gate;
    queue.enqueue([this, &gate]() -> QCoro::Task<> {
        queue.enqueue(job(QStringLiteral("inner")));
        return run(QStringLiteral("outer"), &gate);
    });
    gate.open();
    EXPECT_EQ(log, ranInTurn({"outer", "inner"}));
}

// A job that fails at once, after waiting, or before it has a coroutine at all.
TEST_F(HandlerQueueTest, AFailingJobDoesNotStopTheQueue) {
    struct Case {
        const char* name;
        bool waits;
        bool coroutine;
    };
    const Case cases[] = {{"fails at once", false, true},
                          {"fails after waiting", true, true},
                          {"fails before it has a coroutine", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        lc::HandlerQueue caseQueue;
        Gate gate;
        const auto failing = [](Gate* waitFor) -> QCoro::Task<> {
            if (waitFor) co_await waitFor->wait();
            throw std::runtime_error("page gone");
        };
        if (c.coroutine)
            caseQueue.enqueueTick([&] { return failing(c.waits ? &gate : nullptr); });
        else
            caseQueue.enqueueTick([]() -> QCoro::Task<> { throw std::runtime_error("no view"); });
        caseQueue.enqueue(job(QStringLiteral("claim")));
        gate.open();
        EXPECT_EQ(log, ranInTurn({"claim"}));
        EXPECT_TRUE(caseQueue.isIdle());

        caseQueue.enqueueTick(job(QStringLiteral("tick")));
        EXPECT_EQ(log, ranInTurn({"claim", "tick"}));
    }
}

}  // namespace
