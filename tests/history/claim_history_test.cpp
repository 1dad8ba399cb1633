#include "history/claim_history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_permissions_enforced.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Rows = std::vector<std::vector<std::string>>;

// 2026-01-02 03:04:05.678 UTC.
const Clock::time_point kMorning = Clock::from_time_t(1767323045) + 678ms;

HistoryRow row(std::string title, std::string result = "领取成功！", Clock::time_point time = kMorning,
               std::string account = {}) {
    return {time,
            "http://feed.example/",
            std::move(account),
            std::move(title),
            "https://uland.example/?e=1",
            std::move(result)};
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes, std::streamoff at = 0) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) out.open(path, std::ios::binary | std::ios::out);
    out.seekp(at);
    out << bytes;
}

// A connection of the test's own, as another program would open the file.
class Connection {
public:
    explicit Connection(const fs::path& path) { sqlite3_open(path.c_str(), &db_); }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int execute(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every row of the query as texts, NULL as "<NULL>"; one "<error>" row when it fails.
    Rows query(const std::string& sql) {
        Rows rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return {{"<error>"}};
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> fields;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                fields.emplace_back(text ? text : "<NULL>");
            }
            rows.push_back(std::move(fields));
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE) return {{"<error>"}};
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

Rows titlesIn(const fs::path& path) {
    return Connection(path).query("SELECT title FROM claims ORDER BY id");
}

class ClaimHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lc-history-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    HistoryEvents recordingEvents() {
        return {.cannotSave = [this](HistoryTrouble trouble) { troubles.push_back(trouble); },
                .movedAside = [this](const std::string& aside) { asides.push_back(aside); }};
    }

    fs::path dir;
    fs::path file() const { return dir / "claims.sqlite3"; }
    std::vector<HistoryTrouble> troubles;
    std::vector<std::string> asides;
};

// The program may be killed at any moment after a row showed: the row must already be committed.
TEST_F(ClaimHistoryTest, EveryRowAddedIsInTheFileWhenTheProgramIsKilledRightAfter) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ClaimHistory history(file(), {});
        const bool saved = history.add(row("纯棉T恤", "领取成功！")) && history.add(row("", "null")) &&
                           history.add(row("纯棉T恤", "领取成功！", kMorning, "妈妈"));
        if (saved) raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not save its rows";

    const Rows expected = {
        {"2026-01-02 03:04:05.678", "http://feed.example/", "<NULL>", "纯棉T恤", "https://uland.example/?e=1",
         "领取成功！"},
        {"2026-01-02 03:04:05.678", "http://feed.example/", "<NULL>", "", "https://uland.example/?e=1",
         "null"},
        {"2026-01-02 03:04:05.678", "http://feed.example/", "妈妈", "纯棉T恤", "https://uland.example/?e=1",
         "领取成功！"},
    };
    EXPECT_EQ(Connection(file()).query(
                  "SELECT claimed_at, feed_page, account, title, address, result FROM claims ORDER BY id"),
              expected);
}

TEST_F(ClaimHistoryTest, RowsOlderThanNinetyDaysAreRemovedAtStart) {
    const Clock::time_point now = Clock::now();
    {
        ClaimHistory history(file(), {});
        ASSERT_TRUE(history.add(row("91 days", "领取成功！", now - 24h * 91)));
        ASSERT_TRUE(history.add(row("89 days", "领取成功！", now - 24h * 89)));
        ASSERT_TRUE(history.add(row("today", "领取成功！", now)));
    }
    EXPECT_EQ(titlesIn(file()), (Rows{{"91 days"}, {"89 days"}, {"today"}})) << "removed only at start";
    ClaimHistory restarted(file(), {});
    EXPECT_EQ(titlesIn(file()), (Rows{{"89 days"}, {"today"}}));
}

// Another copy of the program writing as this one starts holds the clean-up's lock: the old rows
// wait for the next start, and the history works.
TEST_F(ClaimHistoryTest, AStartWhileAnotherProgramWritesSkipsTheCleanUp) {
    const Clock::time_point now = Clock::now();
    {
        ClaimHistory history(file(), {});
        ASSERT_TRUE(history.add(row("91 days", "领取成功！", now - 24h * 91)));
    }
    Connection other(file());
    ASSERT_EQ(other.execute("BEGIN IMMEDIATE"), SQLITE_OK);
    ClaimHistory history(file(), recordingEvents());
    EXPECT_TRUE(troubles.empty());
    other.execute("COMMIT");
    EXPECT_TRUE(history.add(row("today", "领取成功！", now)));
    EXPECT_EQ(titlesIn(file()), (Rows{{"91 days"}, {"today"}}));
}

// Two copies of the program (two processes, each with its own locks) write the same file at once,
// while a third program holds it for a moment: each commit waits for the others, rows a copy could
// not write are held and written on its next try, and none is lost or written twice.
TEST_F(ClaimHistoryTest, TwoProcessesWritingAtOnceLoseNoRow) {
    constexpr int kRowsEach = 300;
    { ClaimHistory created(file(), {}); }
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (const std::string name : {"a", "b"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            {
                ClaimHistory history(file(), {});
                char ignored;
                if (read(gate[0], &ignored, 1) < 0) _exit(2);  // returns when the parent closes the gate
                for (int i = 0; i < kRowsEach; ++i) {
                    history.saveHeld();  // as the program's retry timer does, only sooner
                    history.add(row(name + std::to_string(i), "领取成功！", Clock::now()));
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    // Opened after the forks: a process must not inherit another's SQLite connection.
    Connection third(file());
    EXPECT_EQ(third.execute("PRAGMA busy_timeout = 1000; BEGIN IMMEDIATE"), SQLITE_OK);
    close(gate[0]);
    close(gate[1]);
    std::this_thread::sleep_for(100ms);
    third.execute("COMMIT");
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    const Rows written = titlesIn(file());
    EXPECT_EQ(written.size(), 2u * kRowsEach);
    for (const std::string name : {"a", "b"}) {
        Rows expected, ofThisCopy;
        for (int i = 0; i < kRowsEach; ++i) expected.push_back({name + std::to_string(i)});
        for (const auto& title : written)
            if (title.at(0).rfind(name, 0) == 0) ofThisCopy.push_back(title);
        EXPECT_EQ(ofThisCopy, expected) << name;
    }
}

TEST_F(ClaimHistoryTest, AnUnreadableFileIsMovedAsideWholeAndANewOneBegun) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
    };
    const Case cases[] = {
        {"not a database", [](const fs::path& path) { writeBytes(path, "这不是数据库\n"); }},
        // Only a check of every page finds it: opening and removing old rows do not read that page.
        {"its last page damaged",
         [](const fs::path& path) {
             {
                 ClaimHistory history(path, {});
                 for (int i = 0; i < 200; ++i)
                     history.add(row("商品" + std::to_string(i), "领取成功！", Clock::now()));
             }
             writeBytes(path, std::string(4096, 'x'),
                        static_cast<std::streamoff>(fs::file_size(path)) - 4096);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        asides.clear();
        troubles.clear();
        c.spoil(file());
        const std::string spoiled = readBytes(file());

        ClaimHistory history(file(), recordingEvents());
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(asides[0].rfind(file().string() + ".unreadable-", 0), 0u) << asides[0];
        EXPECT_EQ(readBytes(asides[0]), spoiled);
        EXPECT_TRUE(history.add(row("新记录")));
        EXPECT_TRUE(troubles.empty());
        EXPECT_EQ(titlesIn(file()), (Rows{{"新记录"}}));
    }
}

// Rows the file does not take are held, in order, and go in when it takes them again. The trouble
// is told once per outage: after the file took rows again, a new failure is told again.
TEST_F(ClaimHistoryTest, AFileThatCannotBeWrittenHoldsItsRowsUntilItCan) {
    struct Case {
        const char* what;
        HistoryTrouble trouble;
        std::function<std::function<void()>(const fs::path&)> impose;  // returns what lifts it
        bool whileOpen = false;  // imposed once the program has the file open
    };
    const auto writeTransaction = [](const fs::path& path) -> std::function<void()> {
        auto other = std::make_shared<Connection>(path);
        other->execute("BEGIN IMMEDIATE");
        return [other] { other->execute("COMMIT"); };
    };
    const Case cases[] = {
        {"another program's write transaction", HistoryTrouble::Locked, writeTransaction},
        {"another program's write transaction, begun while the file is open", HistoryTrouble::Locked,
         writeTransaction, true},
        {"another program holding it exclusively", HistoryTrouble::Locked,
         [](const fs::path& path) -> std::function<void()> {
             auto other = std::make_shared<Connection>(path);
             other->execute("PRAGMA locking_mode = EXCLUSIVE; CREATE TABLE other (x);");
             return [other]() mutable { other.reset(); };
         }},
        {"a read-only directory", HistoryTrouble::ReadOnly,
         [](const fs::path& path) -> std::function<void()> {
             fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
             return [path] { fs::permissions(path.parent_path(), fs::perms::owner_all); };
         }},
    };
    const testing::FilePermissionsEnforced asForAUser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        troubles.clear();
        std::optional<ClaimHistory> history;
        if (c.whileOpen) history.emplace(file(), recordingEvents());
        std::function<void()> lift = c.impose(file());
        if (!c.whileOpen) history.emplace(file(), recordingEvents());
        EXPECT_FALSE(history->add(row("1")));
        EXPECT_FALSE(history->add(row("2")));
        EXPECT_FALSE(history->saveHeld());
        EXPECT_EQ(history->heldCount(), 2u);
        EXPECT_EQ(troubles, std::vector<HistoryTrouble>{c.trouble});
        lift();
        EXPECT_TRUE(history->saveHeld());
        EXPECT_EQ(history->heldCount(), 0u);
        EXPECT_EQ(titlesIn(file()), (Rows{{"1"}, {"2"}}));

        lift = writeTransaction(file());
        EXPECT_FALSE(history->add(row("3")));
        EXPECT_EQ(troubles, (std::vector<HistoryTrouble>{c.trouble, HistoryTrouble::Locked}))
            << "a new outage is told";
        lift();
        EXPECT_TRUE(history->saveHeld());
        EXPECT_TRUE(history->add(row("4")));
        EXPECT_EQ(titlesIn(file()), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
    }
}

// The first version, as it was made: no account column.
void makeFirstVersion(const fs::path& path) {
    Connection db(path);
    db.execute(
        "PRAGMA journal_mode = WAL;"
        "CREATE TABLE claims (id INTEGER PRIMARY KEY, claimed_at TEXT NOT NULL, feed_page TEXT NOT NULL,"
        " title TEXT NOT NULL, address TEXT NOT NULL, result TEXT NOT NULL);"
        "CREATE INDEX claims_by_time ON claims (claimed_at);"
        "PRAGMA user_version = 1;");
    db.execute(
        "INSERT INTO claims (claimed_at, feed_page, title, address, result) VALUES"
        " (strftime('%Y-%m-%d %H:%M:%f', 'now'), 'http://feed.example/', '旧记录', "
        "'https://uland.example/?e=0',"
        " '领取成功！')");
}

TEST_F(ClaimHistoryTest, TheFirstSchemaVersionIsMigratedForwardKeepingItsRows) {
    makeFirstVersion(file());
    ClaimHistory history(file(), recordingEvents());
    EXPECT_TRUE(history.add(row("新记录")));
    EXPECT_TRUE(troubles.empty());
    EXPECT_TRUE(asides.empty());
    Connection db(file());
    EXPECT_EQ(db.query("PRAGMA user_version"), (Rows{{"2"}}));
    EXPECT_EQ(db.query("SELECT title, account FROM claims ORDER BY id"),
              (Rows{{"旧记录", "<NULL>"}, {"新记录", "<NULL>"}}));
}

// A newer program's file is neither changed nor moved aside: that program can still read it.
TEST_F(ClaimHistoryTest, ANewerSchemaIsLeftAsItIs) {
    makeFirstVersion(file());
    Connection(file()).execute("PRAGMA user_version = 3");
    ClaimHistory history(file(), recordingEvents());
    EXPECT_FALSE(history.add(row("新记录")));
    EXPECT_TRUE(asides.empty());
    ASSERT_FALSE(troubles.empty());
    EXPECT_EQ(troubles[0], HistoryTrouble::NewerSchema);
    EXPECT_EQ(titlesIn(file()), (Rows{{"旧记录"}}));
}

class ClaimHistoryExportTest : public ClaimHistoryTest {
protected:
    // China Standard Time, eight hours ahead of UTC, without the time-zone database.
    static void SetUpTestSuite() {
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    static void TearDownTestSuite() {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(ClaimHistoryExportTest, WritesUtf8WithAByteOrderMarkAndQuotesAsRfc4180Does) {
    ClaimHistory history(file(), recordingEvents());
    ASSERT_TRUE(history.add(row("纯棉T恤")));
    ASSERT_TRUE(history.add(row("a,b \"c\"", "领取失败，原因：淘礼金已发完！")));
    ASSERT_TRUE(history.add(row("第一行\r\n第二行\n第三行", "领取成功！", kMorning, "妈妈")));
    const std::string bom = "\xEF\xBB\xBF";
    const std::string header = "时间,监控源,账号,商品标题,商品链接,领取结果\r\n";
    const std::string first =
        "2026-01-02 11:04:05,http://feed.example/,,纯棉T恤,https://uland.example/?e=1,领取成功！\r\n";
    const std::string second =
        "2026-01-02 11:04:05,http://feed.example/,,\"a,b \"\"c\"\"\",https://uland.example/?e=1,"
        "领取失败，原因：淘礼金已发完！\r\n";
    const std::string third =
        "2026-01-02 "
        "11:04:05,http://feed.example/,妈妈,\"第一行\r\n第二行\n第三行\",https://uland.example/?e=1,"
        "领取成功！\r\n";

    const fs::path all = dir / "all.csv";
    EXPECT_EQ(history.exportCsv(all, std::nullopt), 3u);
    EXPECT_EQ(readBytes(all), bom + header + first + second + third);
    const fs::path successful = dir / "successful.csv";
    EXPECT_EQ(history.exportCsv(successful, "领取成功！"), 2u);
    EXPECT_EQ(readBytes(successful), bom + header + first + third);
    EXPECT_EQ(history.exportCsv(dir / "missing" / "x.csv", std::nullopt), std::nullopt);
}

// Titles and addresses come from web pages: a cell that a spreadsheet program would run as a
// formula is written with a leading ' and otherwise byte for byte.
TEST_F(ClaimHistoryExportTest, ACellThatWouldRunAsAFormulaIsWrittenAsText) {
    struct Case {
        std::string text, written;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"http://x.example/\",\"领券\")",
         "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"领券\"\")\""},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(1,2)", "\"'@SUM(1,2)\""},
        {"\t=1+2", "'\t=1+2"},
        {"\r=1+2", "\"'\r=1+2\""},
        {"1+2=3", "1+2=3"},
    };
    ClaimHistory history(file(), recordingEvents());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(history.add({kMorning, "http://feed.example/", {}, c.text, c.text, "领取成功！"}));
        const fs::path csv = dir / "export.csv";
        ASSERT_TRUE(history.exportCsv(csv, std::nullopt));
        const std::string bytes = readBytes(csv);
        const std::string last =
            "2026-01-02 11:04:05,http://feed.example/,," + c.written + "," + c.written + ",领取成功！\r\n";
        ASSERT_GE(bytes.size(), last.size());
        EXPECT_EQ(bytes.substr(bytes.size() - last.size()), last);
    }
}

}  // namespace
}  // namespace lc
