// The run's record of handled links, one for the whole program: the seen-link file in the run
// directory, and the same digests in memory, so a link opens at most once per run even when the
// file cannot be written. Whatever watches for new links is given this one store.
//
// The file holds CR LF and a link digest per record, so it begins with CR LF and has none at its end.
#pragma once

#include <QString>
#include <string>
#include <unordered_set>

namespace lc {

class SeenLinkStore {
public:
    explicit SeenLinkStore(QString runDirectory) : runDirectory_(std::move(runDirectory)) {}

    // Names the run's file on the first call: six letters, lower and upper case by turns, and
    // ".txt". Every run makes a file of its own; those of earlier runs are neither read nor removed.
    void nameFile();
    // Empty until the file is named.
    QString filePath() const;

    // Every byte of the file; a missing or unreadable file reads as empty.
    std::string fileText() const;
    // The digests recorded in this run, whatever became of the file.
    const std::unordered_set<std::string>& handledDigests() const { return handled_; }

    // Records digest in memory, and in the file, which is replaced all at once by every byte it held,
    // CR LF and digest. False when the file could not be written.
    bool add(const std::string& digest);

private:
    QString runDirectory_;
    QString fileName_;
    std::unordered_set<std::string> handled_;
};

}  // namespace lc
