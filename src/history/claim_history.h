// The claim history: every row of the results list, kept in an SQLite database file that outlives
// the program, so that a user can still see which items to buy after it ended or crashed.
//
// SQLite's own C library rather than Qt SQL's driver: its result codes tell a locked, read-only,
// full or unreadable file apart exactly, which decides whether a file is moved aside; it needs no
// plugin loaded at run time, so the package depends on it like on any library; and it keeps this
// layer free of Qt, like the text and HTTP layers.
//
// The file is in write-ahead-log mode with synchronous=NORMAL: a row is in the log when add()
// returns, so a program that ends, crashes or is killed loses none; a power cut or a crash of the
// system can lose the last ones, which the disk had not been made to keep yet. The log is
// copied into the file, which waits for the disk, on a thread of its own, so that no claim waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lc {

// One row of the results list as it shows, with the feed page it came from. Texts are UTF-8.
struct HistoryRow {
    std::chrono::system_clock::time_point time;
    std::string feedPage;
    std::string account;  // empty: NULL, the claim of the one account there is
    std::string title;
    std::string address;
    std::string result;
};

// Why rows could not be written to the file.
enum class HistoryTrouble {
    Locked,       // another program holds the file
    ReadOnly,     // the file or its directory cannot be written
    Full,         // the disk is full
    NewerSchema,  // a newer version of the program made the file
    Failed,       // anything else
};

struct HistoryEvents {
    // The file stopped taking rows: told once per outage, which ends when held rows are written.
    std::function<void(HistoryTrouble)> cannotSave;
    // The file was not a database, or a damaged one: it was renamed to asidePath and a new file begun.
    std::function<void(const std::string& asidePath)> movedAside;
};

class ClaimHistory {
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr std::chrono::days kKeptFor{90};

    // Opens the database at path, creating it and its directory. The first opening that succeeds
    // also checks the whole file, brings its schema to kSchemaVersion and removes rows older than
    // kKeptFor (unless another program is writing then); an opening after a failure only connects.
    ClaimHistory(std::string path, HistoryEvents events);
    // Writes the rows still held, waiting a while for another program's lock.
    ~ClaimHistory();
    ClaimHistory(const ClaimHistory&) = delete;
    ClaimHistory& operator=(const ClaimHistory&) = delete;

    const std::string& path() const { return path_; }

    // Writes row and commits it; true when it is in the file. While earlier rows are held, row is
    // held after them without touching the file, so that no claim waits through an outage.
    bool add(const HistoryRow& row);
    // Writes the held rows in one commit, in the order they came; true when none is held any more.
    bool saveHeld();
    // Rows added but not yet in the file.
    std::size_t heldCount() const { return held_.size(); }

    // Writes every row of the file (only those whose result is onlyResult, when given) to csvFile in
    // insertion order: UTF-8 with a byte-order mark, a header of Chinese column names, local times.
    // The number of rows written, or none when the database could not be read or the file written.
    std::optional<std::size_t> exportCsv(const std::string& csvFile,
                                         const std::optional<std::string>& onlyResult);

private:
    class Checkpointer;
    struct DatabaseCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    int ensureOpen();
    int open();
    int connect(Database& db) const;
    int startUp(sqlite3* db);
    void close();
    bool moveAside();
    int writeHeld();
    int insertHeld();
    int insert(const HistoryRow& row);
    void reportOutage(int code);

    std::string path_;
    HistoryEvents events_;
    std::unique_ptr<Checkpointer> checkpointer_;  // outlives the connection that asks it
    Database db_;
    Statement insert_;
    std::vector<HistoryRow> held_;
    bool startUpDue_ = true;  // the whole-file check, the migration and the clean-up
    bool inOutage_ = false;
    int busyTimeoutMs_;
};

}  // namespace lc
