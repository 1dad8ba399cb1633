// What a claim evaluator's hooks were asked to do: rows written, alerts played; and the rows it
// reported as written for pages loaded by hand.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "monitor/claim_evaluator.h"

namespace lc::testing {

class RecordedClaims {
public:
    struct Row {
        std::string title, address, result;  // GBK
    };

    ClaimHooks recordingHooks() {
        return {[this](const std::string& title, const std::string& address, const std::string& result) {
                    rows.push_back({title, address, result});
                },
                [this] { ++playbacks; }};
    }
    void countRecordsByHand(ClaimEvaluator& evaluator) {
        QObject::connect(&evaluator, &ClaimEvaluator::recordedByHand, [this] { ++recordsByHand; });
    }

    // Exactly one row, as given.
    void expectOneRow(const std::string& title, const QString& address, const std::string& result) const {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, title);
        EXPECT_EQ(rows[0].address, address.toStdString());
        EXPECT_EQ(rows[0].result, result);
    }

    std::vector<Row> rows;
    int recordsByHand = 0;
    int playbacks = 0;
};

}  // namespace lc::testing
