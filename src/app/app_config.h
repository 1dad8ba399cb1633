// The program's settings as one value, handed to the components that need them, and the
// directories it reads and writes.
#pragma once

#include <QString>
#include <string>

#include "monitor/landing.h"

namespace lc {

struct AppConfig {
    QString claimHomeUrl;       // the marketplace account page shown in the claim view
    QString sourceHomeUrl;      // the feed page watched while the user has chosen none; empty: ask
    QString tutorialUrl;        // the usage guide opened by the tutorial button and tab
    LandingConfig landing;      // the coupon landing host
    std::string noticeBaseUrl;  // the notice server; empty skips the start-up notice

    // The values built into the program at configure time. A relative tutorial address names a
    // file in dataDirectory, where the usage guide is.
    static AppConfig builtIn(const QString& dataDirectory);
};

struct ProgramDirectories {
    QString run;      // receives the seen-link files and the alert sound
    QString data;     // holds the usage guide
    QString history;  // the claim history's database file, in the user's data directory
};

// The directories of the program whose executable lies in executableDirectory. Run from a build
// tree, both are that directory. Installed (its data in ../share/lijin-claimer), or in a directory
// the user cannot write, it writes into the user's data directory, made here when missing, and an
// installed program reads its data from the share directory. The claim history is always in the
// user's data directory, made when the history is first written.
ProgramDirectories programDirectories(const QString& executableDirectory);

}  // namespace lc
