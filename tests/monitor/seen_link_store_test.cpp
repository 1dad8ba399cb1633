#include "monitor/seen_link_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "text/encoding.h"

namespace lc {
namespace {

const std::string kDigest = "08fd3a4bed6259b465b72a8d505a69b4";
const std::string kUpper = "08FD3A4BED6259B465B72A8D505A69B4";

TEST(DigestsIn, FindsWhatASearchByCharactersIgnoringCaseFinds) {
    struct Case {
        const char* what;
        std::string text;
        std::unordered_set<std::string> digests;
    };
    const Case cases[] = {
        {"records",
         "\r\n" + kDigest + "\r\nffffffffffffffffffffffffffffffff",
         {kDigest, "ffffffffffffffffffffffffffffffff"}},
        {"upper case", "\r\n" + kUpper, {kDigest}},
        {"31 digits", "\r\n" + kDigest.substr(1), {}},
        {"33 digits in a row hold two", "0" + kDigest, {"0" + kDigest.substr(0, 31), kDigest}},
        {"after a zero byte", std::string("\r\n\0\r\n", 5) + kDigest, {kDigest}},
        // 0xB0 begins a two-byte character: the byte after it is its second byte, whatever it is.
        {"a first digit taken by the character before it", "\xB0" + kDigest, {}},
        {"two bytes of 0x80 and up make one character", "\xB0\xB0" + kUpper, {kDigest}},
        {"a broken character at the end", kDigest + "\xB0", {kDigest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(digestsIn(c.text), c.digests);
    }
}

class SeenLinkStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.nameFile();
    }
    void writeFile(const std::string& text) {
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QTemporaryDir dir;
    SeenLinkStore store{dir.path()};
};

TEST_F(SeenLinkStoreTest, AnswersFromTheFileAsItIsNow) {
    EXPECT_FALSE(store.isSeen(kDigest));
    writeFile("\r\n" + kUpper);
    EXPECT_TRUE(store.isSeen(kDigest));
    // The same size, written anew.
    writeFile("\r\n" + std::string(32, 'e'));
    EXPECT_FALSE(store.isSeen(kDigest));
    QFile::remove(store.filePath());
    EXPECT_FALSE(store.isSeen(std::string(32, 'e')));
}

TEST_F(SeenLinkStoreTest, AddedDigestsAreSeenAndAppendedToWhatTheFileHolds) {
    writeFile("\r\n" + kUpper);
    ASSERT_TRUE(store.isSeen(kDigest));
    ASSERT_TRUE(store.add(std::string(32, 'a')));
    EXPECT_TRUE(store.isSeen(std::string(32, 'a')));
    writeFile("\r\n" + kDigest + "\r\n" + std::string(32, 'a') + "\r\n" + std::string(32, 'b'));
    ASSERT_TRUE(store.add(std::string(32, 'c')));
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "\r\n" + kDigest + "\r\n" + std::string(32, 'a') + "\r\n" +
                                                std::string(32, 'b') + "\r\n" + std::string(32, 'c'));
    EXPECT_TRUE(store.isSeen(std::string(32, 'b')));
}

}  // namespace
}  // namespace lc
