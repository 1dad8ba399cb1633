// The claim history: every row of the results list, kept in an SQLite database file that outlives
// the program, so that a user can still see which items to buy after it ended or crashed.
//
// SQLite's own C library rather than Qt SQL's driver: its result codes tell a locked, read-only,
// full or unreadable file apart exactly, which decides whether a file is moved aside; it needs no
// plugin loaded at run time, so the package depends on it like on any library; and it keeps this
// layer free of Qt, like the text and HTTP layers.
//
// The file is in write-ahead-log mode with synchronous=NORMAL: a row is in the log when add()
// returns, so a killed program loses none; only a power cut can lose the last ones. The log is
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
    // Rows could not be written; they stay in memory and are written by the next add() that can.
    std::function<void(HistoryTrouble)> cannotSave;
    // The file was not a database, or a damaged one: it was renamed to asidePath and a new file begun.
    std::function<void(const std::string& asidePath)> movedAside;
};

class ClaimHistory {
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr std::chrono::days kKeptFor{90};

    // Opens the database at path, creating it and its directory, and brings its schema to kSchemaVersion;
    // rows older than kKeptFor are removed. A file that cannot be opened is tried again by each add().
    ClaimHistory(std::string path, HistoryEvents events);
    ~ClaimHistory();
    ClaimHistory(const ClaimHistory&) = delete;
    ClaimHistory& operator=(const ClaimHistory&) = delete;

    const std::string& path() const { return path_; }

    // Writes row, after the rows earlier calls could not write, and commits them. False when the
    // file takes none of them: they stay in memory.
    bool add(const HistoryRow& row);
    // Rows added but not yet in the file.
    std::size_t unsavedCount() const { return unsaved_.size(); }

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

    bool ensureOpen();
    int open();
    void close();
    bool moveAside();
    bool saveUnsaved();
    int insertUnsaved();
    int insert(const HistoryRow& row);
    void report(int code);

    std::string path_;
    HistoryEvents events_;
    std::unique_ptr<Checkpointer> checkpointer_;  // outlives the connection that asks it
    Database db_;
    Statement insert_;
    std::vector<HistoryRow> unsaved_;
};

}  // namespace lc
