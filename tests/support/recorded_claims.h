// What a claim evaluator's hooks were asked to do: rows written, periods set, alerts played.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "monitor/claim_evaluator.h"
#include "monitor/monitor_periods.h"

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
                [this] { ++playbacks; }, [this](int period) { periods.push_back(period); }};
    }

    // Exactly one row, as given, and the monitor back on its watching period.
    void expectOneRow(const std::string& title, const QString& address, const std::string& result) const {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, title);
        EXPECT_EQ(rows[0].address, address.toStdString());
        EXPECT_EQ(rows[0].result, result);
        EXPECT_EQ(periods, std::vector<int>{kWatchingPeriodMs});
    }

    std::vector<Row> rows;
    std::vector<int> periods;
    int playbacks = 0;
};

}  // namespace lc::testing
