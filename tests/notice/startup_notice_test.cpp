#include "notice/startup_notice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <map>

#include "support/file_size_limit.h"
#include "support/hostile_servers.h"
#include "support/recording_server.h"
#include "text/encoding.h"

namespace {

using lc::testing::RecordingServer;
using namespace std::chrono_literals;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeStaleFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("stale") == 5;
}

QByteArray alertSoundAsset() {
    return readFile(QStringLiteral(LC_SOURCE_DIR "/assets/bg.mp3"));
}

std::string answer(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

// Answers requests for the three notice files from a table of whole responses; anything else is a 404.
RecordingServer::Responder noticeAnswers(std::map<std::string, std::string> responses) {
    return [responses](const std::string& request) {
        for (const auto& [path, response] : responses)
            if (request.rfind("GET /others/quenmar/" + path + " ", 0) == 0) return response;
        return answer("404 Not Found", "not found");
    };
}

// Serves the three notice files from a table with status 200.
RecordingServer::Responder noticeFiles(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> responses;
    for (const auto& [path, body] : files) responses[path] = lc::testing::okResponse(body);
    return noticeAnswers(std::move(responses));
}

struct Observed {
    QStringList messages;
    QStringList opened;
};

struct NoticeRun {
    bool goesOn;
    Observed observed;
};

NoticeRun runNotice(const std::string& baseUrl, const QString& runDirectory, lc::NoticeBounds bounds = {}) {
    NoticeRun run{};
    lc::NoticeHooks hooks{[&](const QString& text) { run.observed.messages.append(text); },
                          [&](const QString& url) { run.observed.opened.append(url); },
                          {}};
    run.goesOn = lc::StartupNotice(baseUrl, runDirectory, hooks, bounds).check();
    return run;
}

std::chrono::milliseconds millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(StartupNotice, OpenShowsTheMessageOpensThePageAndStops) {
    QTemporaryDir runDir;
    RecordingServer server(noticeFiles({{"1.txt", "open"},
                                        {"2.txt", lc::utf8ToGbk("新版本已发布，请更新")},
                                        {"3.txt", "https://example.com/new"}}));

    const NoticeRun run = runNotice(server.url(""), runDir.path());

    EXPECT_FALSE(run.goesOn);
    EXPECT_EQ(run.observed.messages, QStringList{QStringLiteral("新版本已发布，请更新")});
    EXPECT_EQ(run.observed.opened, QStringList{QStringLiteral("https://example.com/new")});
    EXPECT_FALSE(QFile::exists(lc::StartupNotice::alertSoundPath(runDir.path())));
    ASSERT_EQ(server.requests().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.requests()[i].rfind(
                      "GET /others/quenmar/" + std::to_string(i + 1) + ".txt HTTP/1.1\r\n", 0),
                  0u);
}

TEST(StartupNotice, EmptyMessageIsShownEmpty) {
    QTemporaryDir runDir;
    RecordingServer server(noticeFiles({{"1.txt", "open"}, {"2.txt", ""}, {"3.txt", "http://example.com/"}}));
    const NoticeRun run = runNotice(server.url(""), runDir.path());
    EXPECT_FALSE(run.goesOn);
    EXPECT_EQ(run.observed.messages, QStringList{QString()});
    EXPECT_EQ(run.observed.opened, QStringList{QStringLiteral("http://example.com/")});
}

TEST(StartupNotice, PageThatIsNoWebAddressIsNotOpened) {
    for (const std::string page : {"file:///etc/passwd", "javascript:alert(1)", "C:\\Windows\\calc.exe",
                                   "smb://host/share", "http://", ""}) {
        QTemporaryDir runDir;
        RecordingServer server(noticeFiles({{"1.txt", "open"}, {"2.txt", "bye"}, {"3.txt", page}}));
        const NoticeRun run = runNotice(server.url(""), runDir.path());
        EXPECT_FALSE(run.goesOn) << page;
        EXPECT_EQ(run.observed.messages, QStringList{QStringLiteral("bye")}) << page;
        EXPECT_TRUE(run.observed.opened.isEmpty()) << page;
    }
}

TEST(StartupNotice, AnythingButExactlyOpenGoesOnAndWritesTheAlertSound) {
    for (const std::string switchText : {"open\r\n", "open\n", " open", "OPEN", "close", ""}) {
        QTemporaryDir runDir;
        RecordingServer server(
            noticeFiles({{"1.txt", switchText}, {"2.txt", "bye"}, {"3.txt", "http://a.b/"}}));
        const NoticeRun run = runNotice(server.url(""), runDir.path());
        EXPECT_TRUE(run.goesOn) << switchText;
        EXPECT_TRUE(run.observed.messages.isEmpty()) << switchText;
        EXPECT_TRUE(run.observed.opened.isEmpty()) << switchText;
        EXPECT_EQ(readFile(lc::StartupNotice::alertSoundPath(runDir.path())), alertSoundAsset())
            << switchText;
    }
}

TEST(StartupNotice, AlertSoundIsAnId3v24Mp3OfAboutEightKilobytes) {
    const QByteArray sound = alertSoundAsset();
    EXPECT_TRUE(sound.startsWith(QByteArray("ID3\x04", 4)));
    EXPECT_GT(sound.size(), 6000);
    EXPECT_LT(sound.size(), 10000);
}

// Only a successful answer is the switch: an error page saying "open" is no notice.
TEST(StartupNotice, OpenInAnAnswerOtherThan200GoesOn) {
    for (const std::string status : {"404 Not Found", "500 Internal Server Error", "201 Created"}) {
        QTemporaryDir runDir;
        RecordingServer server(noticeAnswers({{"1.txt", answer(status, "open")},
                                              {"2.txt", answer(status, "bye")},
                                              {"3.txt", answer(status, "http://a.b/")}}));
        const NoticeRun run = runNotice(server.url(""), runDir.path());
        EXPECT_TRUE(run.goesOn) << status;
        EXPECT_TRUE(run.observed.messages.isEmpty()) << status;
        EXPECT_TRUE(run.observed.opened.isEmpty()) << status;
        EXPECT_EQ(readFile(lc::StartupNotice::alertSoundPath(runDir.path())), alertSoundAsset()) << status;
    }
}

TEST(StartupNotice, UnreachableOrMissingServerGoesOnAndReplacesTheSoundFile) {
    RecordingServer missingFiles(noticeFiles({}));
    const lc::testing::RefusedPort refused;
    for (const std::string& base : {missingFiles.url(""), refused.url(""), std::string()}) {
        QTemporaryDir runDir;
        const QString soundPath = lc::StartupNotice::alertSoundPath(runDir.path());
        ASSERT_TRUE(writeStaleFile(soundPath));

        const NoticeRun run = runNotice(base, runDir.path());
        EXPECT_TRUE(run.goesOn) << base;
        EXPECT_EQ(readFile(soundPath), alertSoundAsset()) << base;
    }
}

TEST(StartupNotice, UnwritableRunDirectoryIsNoError) {
    const NoticeRun run = runNotice("", QStringLiteral("/proc/no-such-dir"));
    EXPECT_TRUE(run.goesOn);
}

TEST(StartupNotice, AShortWriteOfTheSoundFileLeavesTheOldFile) {
    QTemporaryDir runDir;
    const QString soundPath = lc::StartupNotice::alertSoundPath(runDir.path());
    ASSERT_TRUE(writeStaleFile(soundPath));
    {
        const lc::testing::FileSizeLimit diskFull(4096);
        EXPECT_TRUE(runNotice("", runDir.path()).goesOn);
    }
    EXPECT_EQ(readFile(soundPath), QByteArray("stale"));
    EXPECT_EQ(QDir(runDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("bg.mp3")});
}

// A broken notice server delays start-up by at most the notice's bound, shared by the three files;
// then the program starts as it does without a server. The tests shorten the program's 30 s bound.
constexpr lc::NoticeBounds kShortBound{.total = 1500ms};
constexpr auto kScheduling = 1500ms;  // what the machine may add to the bound

struct BrokenServerCase {
    std::string name;
    RecordingServer::Handler handler;
};

class BrokenNoticeServerTest : public ::testing::TestWithParam<BrokenServerCase> {};

TEST_P(BrokenNoticeServerTest, DelaysStartUpOnlyByTheNoticeBound) {
    QTemporaryDir runDir;
    RecordingServer broken(GetParam().handler);
    const auto start = std::chrono::steady_clock::now();
    const NoticeRun run = runNotice(broken.url(""), runDir.path(), kShortBound);
    EXPECT_LT(millisecondsSince(start), kShortBound.total + kScheduling);
    EXPECT_TRUE(run.goesOn);
    EXPECT_EQ(readFile(lc::StartupNotice::alertSoundPath(runDir.path())), alertSoundAsset());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, BrokenNoticeServerTest,
    ::testing::Values(BrokenServerCase{"NeverAnswers",
                                       [](lc::testing::Connection& connection) {
                                           connection.waitForClose();
                                       }},
                      // "open" would stop the program, were a cut file taken for the switch.
                      BrokenServerCase{"FilesAtOneByteASecond", lc::testing::slowBody("open", 1s)}),
    [](const ::testing::TestParamInfo<BrokenServerCase>& testCase) { return testCase.param.name; });

// With the program's own bounds, endless files are read only up to the notice's file limit.
TEST(StartupNotice, EndlessNoticeFilesAreCutAtTheFileLimit) {
    QTemporaryDir runDir;
    std::atomic<std::size_t> sent = 0;
    RecordingServer endless(lc::testing::endlessBody(sent, std::size_t{256} << 20));
    const NoticeRun run = runNotice(endless.url(""), runDir.path());
    EXPECT_TRUE(run.goesOn);
    EXPECT_EQ(readFile(lc::StartupNotice::alertSoundPath(runDir.path())), alertSoundAsset());
    // What the server got out is the three file limits and what the sockets buffered: a few megabytes.
    EXPECT_LT(sent.load(), std::size_t{16} << 20);
}

}  // namespace
