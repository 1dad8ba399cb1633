// The desktop services on Qt: message box, clipboard, default browser, media player and file dialog.
#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>

#include "app/desktop_services.h"

namespace lc {

class QtMessageBox : public MessageBox {
public:
    void show(const QString& text) override;
    int ask(const QString& text, const QStringList& answers) override;
};

class SystemClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
};

class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QString& url) override;
};

class QtFileDialog : public FileDialog {
public:
    QString chooseFileToSave(const QString& caption, const QString& suggestedName) override;
};

class FeedPagesDialogEditor : public FeedPagesEditor {
public:
    std::optional<QStringList> edit(const QStringList& pages) override;
};

class MediaSoundPlayer : public SoundPlayer {
public:
    MediaSoundPlayer();
    void play(const QString& filePath) override;
    const QMediaPlayer& player() const { return player_; }

private:
    QAudioOutput output_;
    QMediaPlayer player_;
};

// Owns one of each and hands them out as DesktopServices.
class QtDesktopServices {
public:
    DesktopServices services() { return {messages_, clipboard_, urls_, sound_, files_, feedPages_}; }

private:
    QtMessageBox messages_;
    SystemClipboard clipboard_;
    DesktopUrlOpener urls_;
    MediaSoundPlayer sound_;
    QtFileDialog files_;
    FeedPagesDialogEditor feedPages_;
};

}  // namespace lc
