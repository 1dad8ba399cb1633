// What a claim evaluator announced: claims' results, alerts, and the results of pages loaded by hand.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "monitor/claim_evaluator.h"

namespace lc::testing {

class RecordedClaims {
public:
    struct Row {
        std::string title, address, result;  // GBK
    };

    void record(ClaimEvaluator& evaluator) {
        QObject::connect(&evaluator, &ClaimEvaluator::claimed, [this](const ClaimResult& claim) {
            rows.push_back({claim.title, claim.address, claim.result});
            feedPages.append(claim.feedPage);
        });
        QObject::connect(&evaluator, &ClaimEvaluator::succeeded, [this] { ++playbacks; });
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
    QStringList feedPages;  // of each row
    int recordsByHand = 0;
    int playbacks = 0;
};

}  // namespace lc::testing
