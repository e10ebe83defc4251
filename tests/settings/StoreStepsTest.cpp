// The steps of one save, each on its own: read and settle, keep aside, merge, and
// the check before the rename.
#include "platform/base/StoreSteps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh temporary directory, and every step under test works on the one file that
// path() names inside it.
class StoreStepsTest : public testing::Test
{
protected:
    QString path() const { return FDir.filePath(QStringLiteral("vomelta.json")); }
    // Truncates first, so a shorter later content fully replaces a longer earlier one, as the
    // settling cases need when they step from one read to the next.
    void write(const QByteArray &data) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    // Gives empty bytes when the file can't be opened, so a missing copy compares unequal to any
    // non-empty expectation.
    QByteArray read(const QString &at) const
    {
        QFile file(at);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
};

// What the file holds at each read; the wait between two reads puts the next one in place.
struct Settling
{
    const char *name;
    std::vector<QByteArray> reads;
    // Whether ReadSettled should end with a Domain.
    bool readable;
    bool blank;
    // How many times the wait callback is expected to run before the read counts as settled or is
    // given up.
    int waits;
    // A piece the Error text must contain. Cases that expect no particular error use an empty
    // string, which any QString contains.
    const char *error;
};

TEST_F(StoreStepsTest, AFileThatLooksHalfWrittenIsReadAgainUntilItSettles)
{
    // Gives SettleRounds + 1 contents that all differ, so no two reads match. The case expects
    // exactly SettleRounds waits, and its last read is changing[SettleRounds].
    std::vector<QByteArray> changing;
    for (int i = 0; i <= SettleRounds; ++i)
        changing.push_back("{ \"a\": " + QByteArray::number(i));
    const Settling cases[] = {
        {"a dictionary at once", {R"({"a": {}})"}, true, false, 0, ""},
        {"blank and still blank", {"", ""}, true, true, 1, ""},
        {"white space and still so", {" \n", " \n"}, true, true, 1, ""},
        {"blank, then written", {"", R"({"a": {}})"}, true, false, 1, ""},
        {"half-written, then whole", {R"({"a": )", R"({"a": {}})"}, true, false, 1, ""},
        {"half-written, more, then whole", {R"({"a)", R"({"a": )", R"({"a": {}})"}, true, false, 2, ""},
        {"a typo that stays", {"{ oops", "{ oops"}, false, false, 1, "at byte"},
        {"blank, then a typo that stays", {"", "{ oops", "{ oops"}, false, false, 2, "at byte"},
        {"a list that stays", {"[1]", "[1]"}, false, false, 1, "not an object"},
        {"changing at every read", changing, false, false, SettleRounds, "kept changing"},
    };
    for (const Settling &settling : cases) {
        SCOPED_TRACE(settling.name);
        std::size_t next = 0;
        // The first content is in place before ReadSettled starts, and next counts the reads
        // placed so far.
        write(settling.reads[next++]);
        int waits = 0;
        // Each wait counts itself and writes the next content while any remain. After that the
        // file stays put, so a repeated read sees the same bytes. That is why "blank and still
        // blank" and "a typo that stays" each end after one wait.
        const TDiskContent disk = ReadSettled(path(), [&] {
            ++waits;
            if (next < settling.reads.size())
                write(settling.reads[next++]);
        });
        EXPECT_EQ(waits, settling.waits);
        EXPECT_EQ(disk.Domain.has_value(), settling.readable) << disk.Error.toStdString();
        EXPECT_EQ(disk.Blank, settling.blank);
        if (settling.blank) {
            EXPECT_TRUE(disk.Domain->isEmpty());
        }
        EXPECT_TRUE(disk.Error.contains(QLatin1String(settling.error))) << disk.Error.toStdString();
        ASSERT_TRUE(disk.Bytes.has_value());
        // reads[next - 1] is the last content written, so Bytes must come from the final read and
        // not from the first.
        EXPECT_EQ(*disk.Bytes, settling.reads[next - 1]) << "the bytes of the last read";
    }
}

TEST_F(StoreStepsTest, KnownBytesAreNotParsedAgainAndNothingIsNoFile)
{
    write("what the store wrote last");
    const TKnownContent known{"what the store wrote last", QVariantMap{{QStringLiteral("k"), 1}}};
    // The file holds exactly the known bytes, so the known Domain is returned without any wait.
    const TDiskContent disk = ReadSettled(path(), [] { ADD_FAILURE() << "no wait for known bytes"; }, known);
    ASSERT_TRUE(disk.Domain.has_value());
    EXPECT_EQ(*disk.Domain, known.Domain);

    QFile::remove(path());
    // With no file there is nothing to settle: no wait, Kind is Absent and Bytes is empty.
    const TDiskContent none = ReadSettled(path(), [] { ADD_FAILURE() << "no wait for no file"; });
    EXPECT_EQ(none.Probe.Kind, TFileKind::Absent);
    EXPECT_FALSE(none.Bytes.has_value());
}

TEST_F(StoreStepsTest, OnlyWhatTheFileStillHoldsPassesTheCheckBeforeTheRename)
{
    // nullopt asks for no file at all, while given bytes ask for exactly those bytes.
    EXPECT_TRUE(StillHolds(path(), std::nullopt)) << "still no file";
    write("{\"a\": 1}");
    EXPECT_FALSE(StillHolds(path(), std::nullopt)) << "a file came";
    EXPECT_TRUE(StillHolds(path(), QByteArray("{\"a\": 1}")));
    // Both contents are the same length, so this passes only if the bytes themselves are compared.
    EXPECT_FALSE(StillHolds(path(), QByteArray("{\"a\": 2}"))) << "same size, other content";
    EXPECT_FALSE(StillHolds(path(), QByteArray())) << "emptied";
}

TEST_F(StoreStepsTest, UnreadableBytesAreCopiedAsideAndAFifoIsMoved)
{
    write("{ oops");
    QString error;
    TDiskContent disk = ReadSettled(path(), [] {});
    QString aside;
    bool moved = true;
    // For a regular file the bytes are copied to ".corrupt" and moved stays false.
    ASSERT_TRUE(KeepAside(disk, path(), aside, moved, error)) << error.toStdString();
    EXPECT_FALSE(moved);
    EXPECT_EQ(aside, path() + QStringLiteral(".corrupt"));
    // The original is changed after the copy, and the aside file must still hold the old bytes.
    write("{ oops, written on");
    EXPECT_EQ(read(aside), "{ oops") << "a copy, not a second name of the same file";

    QFile::remove(path());
    // A named pipe is moved aside instead of copied. It gets ".corrupt.1" because ".corrupt" is
    // still taken from the first half.
    ASSERT_EQ(::mkfifo(qPrintable(path()), 0600), 0);
    disk = ReadSettled(path(), [] {});
    ASSERT_TRUE(KeepAside(disk, path(), aside, moved, error)) << error.toStdString();
    EXPECT_TRUE(moved);
    EXPECT_EQ(aside, path() + QStringLiteral(".corrupt.1"));
    EXPECT_FALSE(QFileInfo::exists(path()));
}

struct Merge
{
    const char *name;
    // The file's map, this process's map, and which keys of which sections this process changed.
    QVariantMap disk;
    QVariantMap memory;
    TChanges changes;
    QVariantMap expected;
};

TEST_F(StoreStepsTest, OnlyTheChangesOfThisProcessAreCarriedIntoTheFile)
{
    const QVariantMap task{{u"X"_s, 1}, {u"Y"_s, 2}, {u"Line2Text"_s, u"a"_s}};
    const QVariantMap edited{{u"X"_s, 1}, {u"Y"_s, 2}, {u"Line2Text"_s, u"hand"_s}};
    const QVariantMap moved{{u"X"_s, 9}, {u"Y"_s, 2}, {u"Line2Text"_s, u"a"_s}};
    const QVariantMap both{{u"X"_s, 9}, {u"Y"_s, 2}, {u"Line2Text"_s, u"hand"_s}};
    // Going by the cases, x marks only key X of a section as changed, and whole marks the full
    // section as written.
    const TChange x{false, {u"X"_s}};
    const TChange whole{true, {}};
    // In the first case the disk holds Line2Text "hand" and memory moved X to 9. Only X is listed,
    // so X = 9 comes from memory and "hand" stays, which gives both. In the third case "t" is
    // whole but missing from memory, so it drops out.
    const Merge cases[] = {
        {"a moved task keeps a hand edit of its text", {{u"t"_s, edited}}, {{u"t"_s, moved}}, {{u"t"_s, x}},
         {{u"t"_s, both}}},
        {"a whole write replaces the section", {{u"t"_s, edited}}, {{u"t"_s, moved}}, {{u"t"_s, whole}},
         {{u"t"_s, moved}}},
        {"a removal removes", {{u"t"_s, edited}, {u"u"_s, task}}, {{u"u"_s, task}}, {{u"t"_s, whole}},
         {{u"u"_s, task}}},
        {"a section gone from the file comes back whole", {}, {{u"t"_s, moved}}, {{u"t"_s, x}}, {{u"t"_s, moved}}},
        {"a value that is no dictionary gives way to the section", {{u"t"_s, 5}}, {{u"t"_s, moved}}, {{u"t"_s, x}},
         {{u"t"_s, moved}}},
        {"untouched keys follow the file", {{u"t"_s, edited}, {u"new"_s, 5}}, {{u"t"_s, task}}, {},
         {{u"t"_s, edited}, {u"new"_s, 5}}},
    };
    for (const Merge &merge : cases) {
        SCOPED_TRACE(merge.name);
        // In the last case there are no changes, so the result equals the disk, including "new",
        // which memory never had.
        EXPECT_EQ(MergeChanges(merge.disk, merge.memory, merge.changes), merge.expected);
    }
}

} // namespace
