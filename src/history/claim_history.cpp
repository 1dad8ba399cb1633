#include "history/claim_history.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "history/csv.h"

namespace lc {

namespace {

// Another copy of the program writing its row holds the file for microseconds; a program that
// holds it longer must not hold up a claim.
constexpr int kBusyTimeoutMs = 10;
// At the end of the program no claim waits: the held rows wait this long for a lock.
constexpr int kExitBusyTimeoutMs = 1000;

// The log is copied into the file once it holds this many pages (SQLite's own default).
constexpr int kCheckpointPages = 1000;
// A checkpoint gives way to writers; it waits only for another checkpoint.
constexpr int kCheckpointBusyTimeoutMs = 1000;

// The result code migrate() gives for a file made by a newer program (SQLite's codes are positive).
constexpr int kNewerSchema = -1;

// The step from each version to the next: a database of version n runs the steps from n on.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE claims ("
    " id INTEGER PRIMARY KEY,"
    " claimed_at TEXT NOT NULL,"  // UTC, 'YYYY-MM-DD HH:MM:SS.SSS'
    " feed_page TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " result TEXT NOT NULL);"
    "CREATE INDEX claims_by_time ON claims (claimed_at);",
    // 1 -> 2: the marketplace account of the claim, empty (NULL) while there is one account
    "ALTER TABLE claims ADD COLUMN account TEXT;",
};
static_assert(std::size(kMigrations) == ClaimHistory::kSchemaVersion);

constexpr const char* kInsert =
    "INSERT INTO claims (claimed_at, feed_page, title, address, result, account) VALUES (?1, ?2, ?3, ?4, ?5,"
    " nullif(?6, ''))";
constexpr const char* kExportColumns =
    "SELECT strftime('%Y-%m-%d %H:%M:%S', claimed_at, 'localtime'), feed_page, ifnull(account, ''), title,"
    " address, result FROM claims";
const std::vector<std::string> kExportHeader = {"时间", "监控源", "账号", "商品标题", "商品链接", "领取结果"};

int primary(int code) {
    return code & 0xff;
}

bool isUnreadable(int code) {
    return primary(code) == SQLITE_NOTADB || primary(code) == SQLITE_CORRUPT;
}

HistoryTrouble troubleOf(int code) {
    if (code == kNewerSchema) return HistoryTrouble::NewerSchema;
    switch (primary(code)) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return HistoryTrouble::Locked;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return HistoryTrouble::ReadOnly;
        case SQLITE_FULL:
            return HistoryTrouble::Full;
        default:
            return HistoryTrouble::Failed;
    }
}

// The time as SQLite's date functions read it: UTC, to the millisecond.
std::string sqliteTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(milliseconds));
    return text;
}

// The local time for a name: 20261213-050102.
std::string fileNameTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

int execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // Bound texts are stepped before they go, so SQLite need not copy them.
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), nullptr);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column))
                : std::string();
}

// A file whose header is fine can still be damaged further in.
int checkReadable(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &raw, nullptr);
    if (code != SQLITE_OK) return code;
    code = sqlite3_step(raw);
    const bool ok = code == SQLITE_ROW && columnText(raw, 0) == "ok";
    sqlite3_finalize(raw);
    if (code != SQLITE_ROW) return code;
    return ok ? SQLITE_OK : SQLITE_CORRUPT;
}

int schemaVersion(sqlite3* db, int& version) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &raw, nullptr);
    if (code != SQLITE_OK) return code;
    code = sqlite3_step(raw);
    if (code == SQLITE_ROW) version = sqlite3_column_int(raw, 0);
    sqlite3_finalize(raw);
    return code == SQLITE_ROW ? SQLITE_OK : code;
}

int runMigrations(sqlite3* db, int from) {
    for (int version = from; version < ClaimHistory::kSchemaVersion; ++version)
        if (const int code = execute(db, kMigrations[version]); code != SQLITE_OK) return code;
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(ClaimHistory::kSchemaVersion);
    return execute(db, setVersion.c_str());
}

// Runs the steps in one transaction, so another copy starting at the same moment cannot run a step
// twice.
int migrateInTransaction(sqlite3* db) {
    if (const int code = execute(db, "BEGIN IMMEDIATE"); code != SQLITE_OK) return code;
    int version = 0;
    int code = schemaVersion(db, version);
    if (code == SQLITE_OK && version > ClaimHistory::kSchemaVersion) code = kNewerSchema;
    if (code == SQLITE_OK && version < ClaimHistory::kSchemaVersion) code = runMigrations(db, version);
    if (code == SQLITE_OK) code = execute(db, "COMMIT");
    if (code != SQLITE_OK) execute(db, "ROLLBACK");
    return code;
}

// Brings the schema to the current version. A current one is only read, which needs no write lock.
int migrate(sqlite3* db) {
    int version = 0;
    if (const int code = schemaVersion(db, version); code != SQLITE_OK) return code;
    if (version > ClaimHistory::kSchemaVersion) return kNewerSchema;
    return version == ClaimHistory::kSchemaVersion ? SQLITE_OK : migrateInTransaction(db);
}

int removeRowsBefore(sqlite3* db, std::chrono::system_clock::time_point cutoff) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, "DELETE FROM claims WHERE claimed_at < ?1", -1, &raw, nullptr);
    if (code != SQLITE_OK) return code;
    const std::string cutoffText = sqliteTime(cutoff);
    bindText(raw, 1, cutoffText);
    code = sqlite3_step(raw);
    sqlite3_finalize(raw);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Renames from to to unless to exists. False when nothing was renamed.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool writeFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void checkpoint(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kCheckpointBusyTimeoutMs);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

}  // namespace

// Copies the log into the file when asked, on its own connection and thread.
class ClaimHistory::Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~Checkpointer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    void request() {
        {
            const std::lock_guard lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }

    // SQLite's commit hook: asks for a checkpoint once the log is long.
    static int onCommit(void* self, sqlite3*, const char*, int logPages) {
        if (logPages >= kCheckpointPages) static_cast<Checkpointer*>(self)->request();
        return SQLITE_OK;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) return;
            requested_ = false;
            lock.unlock();
            checkpoint(path_);
            lock.lock();
        }
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it runs on the members above
};

void ClaimHistory::DatabaseCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void ClaimHistory::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

ClaimHistory::ClaimHistory(std::string path, HistoryEvents events)
    : path_(std::move(path)),
      events_(std::move(events)),
      checkpointer_(std::make_unique<Checkpointer>(path_)),
      busyTimeoutMs_(kBusyTimeoutMs) {
    if (const int code = ensureOpen(); code != SQLITE_OK) reportOutage(code);
}

ClaimHistory::~ClaimHistory() {
    if (held_.empty()) return;
    events_ = {};  // its owner is going away
    busyTimeoutMs_ = kExitBusyTimeoutMs;
    close();
    writeHeld();
}

int ClaimHistory::ensureOpen() {
    if (db_) return SQLITE_OK;
    int code = open();
    if (isUnreadable(code) && moveAside()) code = open();
    return code;
}

int ClaimHistory::open() {
    Database db;
    int code = connect(db);
    if (code == SQLITE_OK) code = startUpDue_ ? startUp(db.get()) : migrate(db.get());
    sqlite3_stmt* insert = nullptr;
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v3(db.get(), kInsert, -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    if (code != SQLITE_OK) return code;
    insert_.reset(insert);
    db_ = std::move(db);
    return SQLITE_OK;
}

int ClaimHistory::connect(Database& db) const {
    std::error_code ignored;  // a directory that cannot be made shows as a file that cannot be opened
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.reset(raw);
    if (code != SQLITE_OK) return code;
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs_);
    sqlite3_wal_hook(raw, &Checkpointer::onCommit, checkpointer_.get());
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"})
        if (code = execute(raw, pragma); code != SQLITE_OK) return code;
    return SQLITE_OK;
}

// Once a run: reading every page takes a while on a long history, and the clean-up needs the write
// lock, which another copy of the program may hold; the old rows then wait for the next start.
int ClaimHistory::startUp(sqlite3* db) {
    int code = checkReadable(db);
    if (code == SQLITE_OK) code = migrate(db);
    if (code != SQLITE_OK) return code;
    code = removeRowsBefore(db, std::chrono::system_clock::now() - kKeptFor);
    if (code != SQLITE_OK && troubleOf(code) != HistoryTrouble::Locked) return code;
    startUpDue_ = false;
    return SQLITE_OK;
}

void ClaimHistory::close() {
    insert_.reset();
    db_.reset();
}

// The file and its log keep their names to each other, so sqlite3 opens the renamed one whole.
bool ClaimHistory::moveAside() {
    const std::string stem = path_ + ".unreadable-" + fileNameTime(std::chrono::system_clock::now());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(path_, aside)) {
            for (const char* companion : {"-wal", "-shm"})
                renameWithoutReplacing(path_ + companion, aside + companion);
            if (events_.movedAside) events_.movedAside(aside);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ClaimHistory::add(const HistoryRow& row) {
    held_.push_back(row);
    return held_.size() == 1 && saveHeld();
}

bool ClaimHistory::saveHeld() {
    if (held_.empty()) return true;
    if (const int code = writeHeld(); code != SQLITE_OK) {
        // Opened again next time: a lock may have gone, a permission changed.
        close();
        reportOutage(code);
        return false;
    }
    held_.clear();
    inOutage_ = false;
    return true;
}

int ClaimHistory::writeHeld() {
    int code = ensureOpen();
    if (code == SQLITE_OK) code = insertHeld();
    if (isUnreadable(code)) {
        // The file went bad while open: the check of the next opening moves it aside.
        close();
        startUpDue_ = true;
        code = ensureOpen();
        if (code == SQLITE_OK) code = insertHeld();
    }
    return code;
}

int ClaimHistory::insertHeld() {
    int code = execute(db_.get(), "BEGIN IMMEDIATE");
    if (code != SQLITE_OK) return code;
    for (const HistoryRow& row : held_)
        if (code = insert(row); code != SQLITE_OK) break;
    if (code == SQLITE_OK) code = execute(db_.get(), "COMMIT");
    if (code != SQLITE_OK) execute(db_.get(), "ROLLBACK");
    return code;
}

int ClaimHistory::insert(const HistoryRow& row) {
    sqlite3_stmt* statement = insert_.get();
    const std::string time = sqliteTime(row.time);
    bindText(statement, 1, time);
    bindText(statement, 2, row.feedPage);
    bindText(statement, 3, row.title);
    bindText(statement, 4, row.address);
    bindText(statement, 5, row.result);
    bindText(statement, 6, row.account);
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

void ClaimHistory::reportOutage(int code) {
    if (std::exchange(inOutage_, true)) return;
    if (events_.cannotSave) events_.cannotSave(troubleOf(code));
}

std::optional<std::size_t> ClaimHistory::exportCsv(const std::string& csvFile,
                                                   const std::optional<std::string>& onlyResult) {
    saveHeld();
    if (ensureOpen() != SQLITE_OK) return std::nullopt;
    const std::string sql =
        std::string(kExportColumns) + (onlyResult ? " WHERE result = ?1" : "") + " ORDER BY id";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;
    const Statement select(raw);
    if (onlyResult) bindText(raw, 1, *onlyResult);
    std::string csv = std::string(kUtf8ByteOrderMark) + csvRecord(kExportHeader);
    std::size_t rows = 0;
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        std::vector<std::string> fields;
        for (int column = 0; column < static_cast<int>(kExportHeader.size()); ++column)
            fields.push_back(columnText(raw, column));
        csv += csvRecord(fields);
        ++rows;
    }
    if (code != SQLITE_DONE || !writeFile(csvFile, csv)) return std::nullopt;
    return rows;
}

}  // namespace lc
