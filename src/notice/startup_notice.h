// The publisher's remote stop switch, read once at start-up, and the alert sound file.
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace lc {

struct NoticeHooks {
    std::function<void(const QString& text)> showMessage;  // returns when the user closed it
    std::function<void(const QString& url)> openUrl;       // system browser
    std::function<void()> processEvents;                   // lets pending events run between fetches
};

// How long the three notice fetches may take together and how much of each file is read. The files
// are a few bytes, so a broken notice server delays start-up by at most `total`, and the program
// then starts as it does when the server cannot be reached.
struct NoticeBounds {
    std::chrono::milliseconds total = std::chrono::seconds(30);
    std::size_t fileLimit = 64 * 1024;
};

class StartupNotice {
public:
    static constexpr const char* kSwitchPath = "/others/quenmar/1.txt";
    static constexpr const char* kMessagePath = "/others/quenmar/2.txt";
    static constexpr const char* kPagePath = "/others/quenmar/3.txt";

    StartupNotice(std::string baseUrl, QString runDirectory, NoticeHooks hooks, NoticeBounds bounds = {});

    // False when the notice server answers the switch file with status 200 and exactly "open": its
    // message was shown and its page opened, and the program must end with exit code 0. Otherwise
    // writes bg.mp3 and returns true.
    bool check();

    static QString alertSoundPath(const QString& runDirectory);

private:
    using Clock = std::chrono::steady_clock;
    struct NoticeFile {
        std::string text;
        bool answeredOk = false;  // status 200 with the whole body
    };

    NoticeFile fetch(const char* path, Clock::time_point deadline) const;
    void writeAlertSound() const;

    std::string baseUrl_;
    QString runDirectory_;
    NoticeHooks hooks_;
    NoticeBounds bounds_;
};

}  // namespace lc
