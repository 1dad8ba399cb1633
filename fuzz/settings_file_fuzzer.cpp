// The user's settings file, which a person may write by hand, over arbitrary bytes: its lists of
// feed pages and account names with their quoting ("...", \" and \\) and the notification choices.
// What is read must be what the program relies on, and the program's writing it back must read
// the same again, as the program rewrites the file with what it read (an account added, a choice
// changed).
// Input: the file's bytes. The files go to the temporary directory (TMPDIR): QSettings syncs each
// file it writes.
// QSettings decodes a value written as @Variant(...) with QDataStream, which asks for as much memory
// as the value says it holds before reading any of it (names=@Variant(\0\0\0\vzzzz) asks for 49 GB).
// AddressSanitizer reports that as out of memory; in the program the request is refused (or the
// memory never touched) and no names are read. No seed starts next to it, so that the smoke run
// stays on what the program itself does.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/user_settings.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// The same three files for every input: names of their own would grow QSettings' cache of files,
// and so the heap, input after input (libFuzzer then looks for leaks after each one).
QString file(int which) {
    static QTemporaryDir directory;
    return directory.filePath(QStringLiteral("settings-%1.ini").arg(which));
}

// QSettings reads a file it has read before again only when its size or time changed: each file
// written gets a time of its own.
void stamp(const QString& path) {
    static qint64 stamps = 0;
    QFile written(path);
    check(written.open(QIODevice::ReadWrite) &&
          written.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++stamps, Qt::UTC),
                              QFileDevice::FileModificationTime));
}

struct Read {
    std::optional<QStringList> pages;
    QStringList names;
    lc::NotificationSettings notifications;
    bool operator==(const Read&) const = default;
};

Read readFrom(const QString& file) {
    const lc::UserSettings settings(file);
    return {settings.feedPages(), settings.accountNames(), settings.notifications()};
}

void checkRead(const Read& read) {
    if (read.pages)
        for (const QString& page : *read.pages) check(!page.isEmpty() && page == page.trimmed());
    check(!read.names.isEmpty());
    for (qsizetype i = 0; i < read.names.size(); ++i)
        check(lc::accountNameProblem(read.names[i], read.names.first(i)).isEmpty());
    check(lc::notificationAddressProblem(read.notifications.address).isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString byHand = file(0);
    {
        QFile written(byHand);
        check(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(written.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
              static_cast<qint64>(size));
    }
    stamp(byHand);
    const Read read = readFrom(byHand);
    checkRead(read);

    const QString rewritten = file(1);
    QFile::remove(rewritten);
    {
        lc::UserSettings settings(rewritten);
        if (read.pages) settings.setFeedPages(*read.pages);
        settings.setAccountNames(read.names);
        settings.setNotifications(read.notifications);
    }
    // Read from a copy: QSettings would answer from what it wrote.
    const QString copy = file(2);
    QFile::remove(copy);
    check(QFile::copy(rewritten, copy));
    stamp(copy);
    check(readFrom(copy) == read);
    return 0;
}
