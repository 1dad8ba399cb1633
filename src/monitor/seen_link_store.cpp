#include "monitor/seen_link_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "text/random_letters.h"

namespace lc {

void SeenLinkStore::nameFile() {
    if (fileName_.isEmpty()) fileName_ = QString::fromLatin1(randomLetters(6, 2)) + QStringLiteral(".txt");
}

QString SeenLinkStore::filePath() const {
    return fileName_.isEmpty() ? QString() : QDir(runDirectory_).filePath(fileName_);
}

std::string SeenLinkStore::fileText() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

bool SeenLinkStore::add(const std::string& digest) {
    handled_.insert(digest);
    const std::string text = fileText() + "\r\n" + digest;
    // A crash or a full disk mid-write must not cost the earlier records: write a temporary
    // file and rename it over the old one. QSaveFile commits a short write (a full disk) as
    // success, so the write goes unbuffered and its count is checked here.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace lc
