// The run's record of handled links, one for the whole program: the seen-link file in the run
// directory, and the same digests in memory, so a link opens at most once per run even when the
// file cannot be written. Whatever watches for new links is given this one store.
//
// The file holds CR LF and a link digest per record, so it begins with CR LF and has none at its end.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace lc {

// Every digest a search of text ignoring case finds, as the search compares characters (GBK): each
// 32 hexadecimal digits in a row that begin on a character boundary, in lowercase.
std::unordered_set<std::string> digestsIn(std::string_view text);

class SeenLinkStore {
public:
    explicit SeenLinkStore(QString runDirectory) : runDirectory_(std::move(runDirectory)) {}

    // Names the run's file on the first call: six letters, lower and upper case by turns, and
    // ".txt". Every run makes a file of its own; those of earlier runs are neither read nor removed.
    void nameFile();
    // Empty until the file is named.
    QString filePath() const;

    // Whether digest (32 lowercase hexadecimal digits) was recorded in this run, or the file holds it
    // in any case. The file is read again only when it has changed on disk.
    bool isSeen(const std::string& digest);

    // Records digest in memory, and in the file, which is replaced all at once by every byte it held,
    // CR LF and digest. False when the file could not be written.
    bool add(const std::string& digest);

private:
    // Reads every byte of the file, and its digests, unless the file is as it was when last read. A
    // missing or unreadable file reads as empty.
    void readFileIfChanged();

    // Which state of the file on disk was read: any write or replacement changes one of these.
    struct FileVersion {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(const FileVersion&) const = default;
    };
    FileVersion fileVersion() const;

    QString runDirectory_;
    QString fileName_;
    std::unordered_set<std::string> handled_;
    std::string fileText_;
    std::unordered_set<std::string> inFile_;  // digestsIn(fileText_)
    FileVersion fileTextVersion_;             // all zero for a missing file
};

}  // namespace lc
