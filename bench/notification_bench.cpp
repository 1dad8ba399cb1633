// What telling of a claim costs the window's thread: the time to write a 领取成功 row and run what
// it sets off (the history, the desktop notification, the robot message), with notifications off
// and with a notification address whose server answers at once, answers 500, holds every request
// to the end of its bound, or is down. Also how long the program takes to end afterwards, with the
// tries in flight aborted. Offscreen, with fake browser views and a fake desktop notifier;
// prints the median and the slowest and asserts nothing.
//
//   notification_bench [--rows N]
#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_test_support.h"
#include "app/program.h"
#include "support/fake_desktop_services.h"
#include "support/recording_server.h"
#include "support/refused_port.h"
#include "text/encoding.h"

namespace {

using Clock = std::chrono::steady_clock;
using lc::testing::RecordingServer;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Robot {
    const char* name;
    // The server, or none for notifications off; address is set to where it listens.
    std::function<std::unique_ptr<RecordingServer>()> start;
    bool down = false;
};

void measure(const Robot& robot, int rows) {
    std::unique_ptr<RecordingServer> server = robot.start ? robot.start() : nullptr;
    lc::testing::RefusedPort refused;
    QTemporaryDir runDirectory;
    lc::NotificationSettings settings;
    if (server) settings.address = QString::fromStdString(server->url("/robot"));
    if (robot.down) settings.address = QString::fromStdString(refused.url("/robot"));
    lc::UserSettings(runDirectory.filePath(QStringLiteral("settings.ini"))).setNotifications(settings);
    lc::testing::FakeDesktopServices desktop;
    const lc::AppConfig config{QStringLiteral("https://account.example/my_taobao.htm"),
                               QStringLiteral("http://127.0.0.1:1/feed"),
                               QStringLiteral("http://127.0.0.1:1/guide.html"),
                               {"https://uland", "https://uland.example"},
                               {}};
    auto program = std::make_unique<lc::Program>(config, desktop.services(), lc::testing::fakeViewFactory(),
                                                 runDirectory.path(),
                                                 runDirectory.filePath(QStringLiteral("claims.sqlite3")));
    const std::string title = lc::utf8ToGbk("纯棉短袖T恤 男款宽松圆领 夏季新款");
    const std::string address = "https://uland.example/coupon?e=7";
    const std::string success = lc::utf8ToGbk("领取成功！");
    std::vector<double> perRow;
    for (int row = 0; row < rows; ++row) {
        const Clock::time_point start = Clock::now();
        program->results().addRow({title, address, success, QStringLiteral("http://feed.example/"), {}});
        QCoreApplication::processEvents();
        perRow.push_back(millisecondsSince(start));
    }
    std::sort(perRow.begin(), perRow.end());
    const Clock::time_point ending = Clock::now();
    program.reset();
    std::printf(
        "%-36s row and what it sets off: median %6.3f ms  max %7.3f ms  (%d rows)  end of program %7.0f ms\n",
        robot.name, perRow[perRow.size() / 2], perRow.back(), rows, millisecondsSince(ending));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows written in each setting."),
                      QStringLiteral("N"), QStringLiteral("100")});
    parser.process(app);
    const int rows = std::max(1, parser.value(QStringLiteral("rows")).toInt());

    const Robot robots[] = {
        {"notifications off (desktop only)", nullptr},
        {"robot answering at once",
         [] {
             return std::make_unique<RecordingServer>(
                 [](const std::string&) { return lc::testing::okResponse(R"({"errcode":0})"); });
         }},
        {"robot answering 500",
         [] {
             return std::make_unique<RecordingServer>([](const std::string&) {
                 return std::string("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
             });
         }},
        {"robot holding every request",
         [] {
             return std::make_unique<RecordingServer>([](lc::testing::Connection& connection) {
                 if (connection.readRequest()) connection.waitForClose();
             });
         }},
        {"robot down", nullptr, true},
    };
    for (const Robot& robot : robots) measure(robot, rows);
    return 0;
}
