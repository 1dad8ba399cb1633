#include "monitor/seen_link_store.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "text/random_letters.h"

namespace lc {

namespace {

constexpr std::size_t kDigestLength = 32;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::unordered_set<std::string> digestsIn(std::string_view text) {
    std::unordered_set<std::string> digests;
    digests.reserve(text.size() / (kDigestLength + 2));
    std::size_t digits = 0;  // hexadecimal digits in a row up to pos
    // A byte of 0x80 and up begins a two-byte character: its second byte is never a boundary.
    for (std::size_t pos = 0; pos < text.size();
         pos += static_cast<unsigned char>(text[pos]) >= 0x80 ? 2 : 1) {
        digits = isHexDigit(text[pos]) ? digits + 1 : 0;
        if (digits >= kDigestLength)
            digests.insert(lowercase(text.substr(pos + 1 - kDigestLength, kDigestLength)));
    }
    return digests;
}

void SeenLinkStore::nameFile() {
    if (fileName_.isEmpty()) fileName_ = QString::fromLatin1(randomLetters(6, 2)) + QStringLiteral(".txt");
}

QString SeenLinkStore::filePath() const {
    return fileName_.isEmpty() ? QString() : QDir(runDirectory_).filePath(fileName_);
}

SeenLinkStore::FileVersion SeenLinkStore::fileVersion() const {
    struct stat state {};
    if (fileName_.isEmpty() || ::stat(QFile::encodeName(filePath()).constData(), &state) != 0) return {};
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {state.st_dev, state.st_ino, static_cast<std::uint64_t>(state.st_size), nanoseconds(state.st_mtim),
            nanoseconds(state.st_ctim)};
}

void SeenLinkStore::readFileIfChanged() {
    const FileVersion version = fileVersion();
    if (version == fileTextVersion_) return;
    QFile file(filePath());
    fileText_ = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    inFile_ = digestsIn(fileText_);
    fileTextVersion_ = version;
}

bool SeenLinkStore::isSeen(const std::string& digest) {
    if (handled_.contains(digest)) return true;
    readFileIfChanged();
    return inFile_.contains(digest);
}

bool SeenLinkStore::add(const std::string& digest) {
    handled_.insert(digest);
    readFileIfChanged();
    std::string text = fileText_ + "\r\n" + digest;
    // A crash or a full disk mid-write must not cost the earlier records: write a temporary
    // file and rename it over the old one. QSaveFile commits a short write (a full disk) as
    // success, so the write goes unbuffered and its count is checked here.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return false;
    // The record begins after a line break: the digest is the only one it adds.
    fileText_ = std::move(text);
    inFile_.insert(digest);
    fileTextVersion_ = fileVersion();
    return true;
}

}  // namespace lc
