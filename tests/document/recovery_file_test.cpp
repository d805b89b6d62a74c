/*
 * Checks the recovery file's form on byte strings in memory: a record is turned into file bytes,
 * parsed back and compared field by field, while bytes that are cut short, extended or altered
 * must give no record at all. Record builds the input of these cases. The naming test stands apart
 * and checks that a file name gives its owner only when its whole shape fits. The tests share no
 * state and can run in any order.
 */
#include "document/recovery_file.h"

#include <gtest/gtest.h>

namespace {

RecoveryRecord Record(std::string path, std::string title, bool unixForm, std::string text, bool withIdentity)
{
    RecoveryRecord record;
    record.path = std::move(path);
    record.title = std::move(title);
    record.unixForm = unixForm;
    record.text = std::move(text);
    if (withIdentity) {
        FileIdentity identity;
        // The inode and the size both pass 32 bits and the nanoseconds are the largest valid
        // value, so a narrowed field or a bound set one too low fails the round trip.
        identity.device = 2049;
        identity.inode = 1234567890123ULL;
        identity.size = 5000000000LL;
        identity.modified.tv_sec = 1766300000;
        identity.modified.tv_nsec = 999999999;
        record.identity = identity;
    }
    return record;
}

TEST(RecoveryFile, EveryFieldComesBackByteForByte)
{
    // The explicit lengths keep the bytes from the embedded NUL onward, where a plain literal
    // would end.
    const RecoveryRecord cases[] = {
        Record("/home/u/cgi/index.pl", "index.pl", true, "print \"\x95\\\";\r\n#\r\n", true),
        // Names and texts that hold the form's own separators, NUL and lone line ends.
        Record(std::string("/tmp/a\nb \x81\x40\0c.pl", 17), "a\nb", false, std::string("\r\nend\n\0\r", 8), true),
        Record("", "Tavix3", true, "", false),
        Record("/x.pl", "x.pl", false, "text 99\n", false),
    };
    for (const RecoveryRecord& record : cases) {
        const std::optional<RecoveryRecord> read = ParseRecoveryFile(RecoveryFileBytes(record));
        ASSERT_TRUE(read) << record.path;
        EXPECT_EQ(read->path, record.path);
        EXPECT_EQ(read->title, record.title);
        EXPECT_EQ(read->unixForm, record.unixForm);
        EXPECT_EQ(read->text, record.text);
        // Both must agree before the identities are dereferenced below.
        ASSERT_EQ(read->identity.has_value(), record.identity.has_value());
        if (record.identity) {
            EXPECT_TRUE(*read->identity == *record.identity);
        }
    }
}

TEST(RecoveryFile, HeaderAndTrailerAroundTheTextMakeTheWholeFile)
{
    const RecoveryRecord record = Record("/p.pl", "p.pl", true, "abc\r\n", true);
    EXPECT_EQ(RecoveryHeader(record, record.text.size()) + record.text + std::string(RecoveryTrailer()),
              RecoveryFileBytes(record));
}

TEST(RecoveryFile, AFileCutShortAnywhereIsNoRecord)
{
    // Each proper prefix is tried, the empty one included, and then one byte too many.
    const std::string whole = RecoveryFileBytes(Record("/p.pl", "p.pl", true, "line\r\nline 2\r\n", true));
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(ParseRecoveryFile(whole.substr(0, length))) << "cut at " << length;
    EXPECT_FALSE(ParseRecoveryFile(whole + "x"));
}

TEST(RecoveryFile, DamagedFieldsAreNoRecord)
{
    const std::string whole = RecoveryFileBytes(Record("/p.pl", "p.pl", true, "abc", true));
    // The text is 3 bytes and the path 5. A length of 4 asks for a byte that is not there,
    // 18446744073709551615 is the largest 64-bit value and would wrap if an offset were added to
    // it, and 1000000000 nanoseconds is one past the range.
    const std::pair<std::string, std::string> damages[] = {
        {"Tavix recovery 1", "Tavix recovery 2"},
        {"form unix", "form mac"},
        {"0003\n", "0004\n"},
        {"00000000000000000003", "18446744073709551615"},
        {"text 0", "text -"},
        {"path 5", "path 99999999999999999999999"},
        {"identity 2049", "identity x2049"},
        {"999999999\n", "1000000000\n"},
    };
    for (const auto& [from, to] : damages) {
        std::string damaged = whole;
        const size_t at = damaged.find(from);
        // A pattern that is not found would leave the bytes whole and test nothing.
        ASSERT_NE(at, std::string::npos) << from;
        damaged.replace(at, from.size(), to);
        EXPECT_FALSE(ParseRecoveryFile(damaged)) << to;
    }
}

TEST(RecoveryFile, NamesTellTheirOwner)
{
    EXPECT_EQ(RecoveryFileName("1a2-ff", 3), "1a2-ff.3.recovery");
    EXPECT_EQ(RecoveryLockName("1a2-ff"), "1a2-ff.lock");
    EXPECT_EQ(RecoveryOwnerOf("1a2-ff.3.recovery"), "1a2-ff");
    EXPECT_EQ(RecoveryTempOwnerOf(".1a2-ff.3.recovery.tmp"), "1a2-ff");
    EXPECT_EQ(RecoveryLockOwnerOf("1a2-ff.lock"), "1a2-ff");
    EXPECT_FALSE(RecoveryLockOwnerOf("../1a2-ff.lock"));
    for (const char* other : {"1a2-ff.lock", ".1a2-ff.3.recovery.tmp", "1a2-ff.recovery", "1a2-ff.x.recovery",
                              "../x.1.recovery", "1a2-ff.3.recovery~", ".recovery", "A.1.recovery"})
        EXPECT_FALSE(RecoveryOwnerOf(other)) << other;
    EXPECT_FALSE(RecoveryTempOwnerOf("1a2-ff.3.recovery"));
}

}  // namespace
