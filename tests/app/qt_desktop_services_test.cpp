#include "app/qt_desktop_services.h"

#include <gtest/gtest.h>

#include <QAudioOutput>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "support/wait_until.h"

namespace {

using lc::testing::waitUntil;
using namespace std::chrono_literals;

const QString kAlertSound = QStringLiteral(LC_ASSETS_DIR "/bg.mp3");

TEST(SystemClipboard, HoldsExactlyTheTextGiven) {
    lc::SystemClipboard clipboard;
    for (const QString& text :
         {QStringLiteral("https://uland.example/?e=1"), QStringLiteral("商品 标题"), QString()}) {
        clipboard.setText(text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    }
}

// A player that plays for real, silently: the tests must not sound on the desk they run at.
class MutedSoundPlayer : public lc::MediaSoundPlayer {
public:
    MutedSoundPlayer() { player().audioOutput()->setMuted(true); }
};

TEST(MediaSoundPlayer, PlaysTheFileToItsEnd) {
    ASSERT_TRUE(QFile::exists(kAlertSound));
    MutedSoundPlayer sound;
    sound.play(kAlertSound);
    EXPECT_EQ(sound.player().playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(waitUntil([&] { return sound.player().mediaStatus() == QMediaPlayer::EndOfMedia; }, 20s));
}

TEST(MediaSoundPlayer, AMissingFilePlaysNothingAndStopsTheRunningPlayback) {
    QTemporaryDir dir;
    MutedSoundPlayer sound;
    sound.play(kAlertSound);
    ASSERT_EQ(sound.player().playbackState(), QMediaPlayer::PlayingState);
    sound.play(dir.filePath(QStringLiteral("bg.mp3")));
    EXPECT_EQ(sound.player().playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(sound.player().source().isEmpty());
}

}  // namespace
