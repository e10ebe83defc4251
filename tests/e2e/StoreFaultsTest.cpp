// The real binary against a hostile preferences folder: what only a whole run shows.
#include "E2eSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The fixture adds nothing of its own: start, dir, preferencesFile, storedPreferences and
// endCleanly all come from E2eTest.
class StoreFaultsE2eTest : public E2eTest
{
};

TEST_F(StoreFaultsE2eTest, AFifoInPlaceOfEitherPreferencesFileNeitherFreezesTheStartNorSurvivesAsTheFile)
{
    // Both the user's preferences file and the system-wide one under system/vomelta become named
    // pipes; opening a FIFO for reading blocks until a writer appears, so a start that simply
    // opened either would hang and waitForWindows would fail.
    ASSERT_EQ(::mkfifo(qPrintable(preferencesFile()), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("system/vomelta")));
    ASSERT_EQ(::mkfifo(qPrintable(dir.filePath(QStringLiteral("system/vomelta/vomelta.json"))), 0600), 0);
    auto run = start();
    ASSERT_EQ(waitForWindows(*run, 1).size(), 1u) << "the start froze";
    endCleanly(*run);
    const QByteArray said = run->standardError();
    // Each pipe must be reported: one message names the non-regular file, another mentions the
    // system-wide one.
    EXPECT_TRUE(said.contains("not a regular file")) << said.toStdString();
    EXPECT_TRUE(said.contains("system-wide")) << said.toStdString();

    // lstat examines the .corrupt entry itself: the pipe must have been moved aside unchanged,
    // while the preferences path now holds a regular file with the one new task.
    struct stat aside {};
    ASSERT_EQ(::lstat(qPrintable(preferencesFile() + QStringLiteral(".corrupt")), &aside), 0);
    EXPECT_TRUE(S_ISFIFO(aside.st_mode));
    EXPECT_EQ(storedPreferences().size(), 1) << "the new task's position is stored in a regular file";
}

TEST_F(StoreFaultsE2eTest, ATypoWrittenWhileRunningIsKeptAsideAndTheQuitLosesNoTask)
{
    // Five tasks with distinct places, X = 0, 100 … 400 and Y = 0, 50 … 200, and distinct texts,
    // deadlines and colours, so any field mixed between tasks would show in the comparison below.
    QJsonObject tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.insert(QStringLiteral("2026120109000000%1").arg(i),
                     QJsonObject{{QStringLiteral("X"), 100 * i}, {QStringLiteral("Y"), 50 * i},
                                 {QStringLiteral("Scale"), 0.35}, {QStringLiteral("Line2Text"), QStringLiteral("t%1").arg(i)},
                                 {QStringLiteral("Deadline"), QStringLiteral("2027/02/0%1").arg(i + 1)},
                                 {QStringLiteral("Color"), 255 + i}, {QStringLiteral("StayOnTop"), false}});
    }
    writePreferences(QJsonDocument(tasks).toJson());
    auto run = start();
    const std::vector<XWindow> windows = waitForWindows(*run, 5);
    ASSERT_EQ(windows.size(), 5u);

    QByteArray typo = QJsonDocument(tasks).toJson();
    // Turning every "X" key into "X",, makes the JSON unparseable, and it is written while the run
    // already holds all five tasks.
    typo.replace("\"X\"", "\"X\",,");
    writePreferences(typo);
    // One window moves, so the quit has to store something; without a window manager the
    // window moves itself.
    const XWindow moved = windows.front();
    // The press lands 60, 50 inside the window's top-left and moves by 40, 30, so the window must
    // end at its old top-left plus (40, 30).
    ASSERT_TRUE(drag(moved.geometry.topLeft() + QPoint(60, 50), QPoint(40, 30)));
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow &w : client->windowsOf(run->pid()))
            if (w.id == moved.id)
                return w.geometry.topLeft() == moved.geometry.topLeft() + QPoint(40, 30);
        return false;
    })) << "the window did not follow the drag";
    endCleanly(*run);

    // The unreadable file is kept aside byte for byte, not rewritten.
    QFile aside(preferencesFile() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), typo);
    EXPECT_TRUE(run->standardError().contains("kept the unreadable preferences file"));
    const QJsonObject after = storedPreferences();
    // Same keys after the quit: the typo cost no task and added none.
    ASSERT_EQ(after.keys(), tasks.keys());
    int changed = 0;
    for (const QString &id : tasks.keys()) {
        const QJsonObject now = after.value(id).toObject();
        QJsonObject expected = tasks.value(id).toObject();
        // Only the dragged task's position may differ; its stored X and Y are copied into the
        // expected object, so every other field must still match exactly, and exactly one task may
        // count as changed.
        if (now.value(QStringLiteral("X")) != expected.value(QStringLiteral("X"))) {
            ++changed;
            expected.insert(QStringLiteral("X"), now.value(QStringLiteral("X")));
            expected.insert(QStringLiteral("Y"), now.value(QStringLiteral("Y")));
        }
        EXPECT_EQ(now, expected) << id.toStdString();
    }
    EXPECT_EQ(changed, 1);
}

// What a hand edit or a killed save leaves: entries that are no task get no window and
// outlive the run as written; a dead save's temporary file goes at start.
TEST_F(StoreFaultsE2eTest, EntriesThatAreNoTaskOutliveTheRunAndAKilledSavesLeftoverGoes)
{
    // Three top-level entries that are no task: a number, an array and null.
    const QJsonObject noTasks{{QStringLiteral("number"), 5}, {QStringLiteral("list"), QJsonArray{1}},
                              {QStringLiteral("nothing"), QJsonValue::Null}};
    QJsonObject file = noTasks;
    file.insert(QStringLiteral("20261201090000000"),
                QJsonObject{{QStringLiteral("X"), 10}, {QStringLiteral("Y"), 20}});
    writePreferences(QJsonDocument(file).toJson());
    // The leftover is a hidden file in the preferences folder whose name begins with the
    // preferences file's name.
    const QString leftover = QFileInfo(preferencesFile()).path() + QStringLiteral("/.vomelta.json.k1LLed");
    {
        QFile temporary(leftover);
        ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
    }
    // Both timestamps are set to the same second far in the past, so the leftover is old when the
    // run starts.
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(leftover), longAgo, 0), 0);

    auto run = start();
    ASSERT_EQ(waitForWindows(*run, 1).size(), 1u);
    // Checked before the quit: the leftover goes at start, not when the run saves.
    EXPECT_FALSE(QFileInfo::exists(leftover));
    endCleanly(*run);
    const QByteArray said = run->standardError();
    EXPECT_TRUE(said.contains("\"number\" is no task")) << said.toStdString();
    EXPECT_TRUE(said.contains("left behind by a save that was cut short")) << said.toStdString();
    const QJsonObject after = storedPreferences();
    for (const QString &key : noTasks.keys())
        EXPECT_EQ(after.value(key), noTasks.value(key)) << key.toStdString();
    // Three entries that are no task plus the one task: the save adds nothing.
    EXPECT_EQ(after.size(), file.size());
}

TEST_F(StoreFaultsE2eTest, ALiveInstanceIsNamedAndAKilledOneLeavesNothingThatBlocks)
{
    // The second start must end on its own with a non-zero code, naming the first instance's
    // process id.
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20}})");
    auto first = start();
    ASSERT_EQ(waitForWindows(*first, 1).size(), 1u);
    auto second = start();
    ASSERT_TRUE(second->waitForEnd(15000));
    EXPECT_NE(second->exitCode(), 0);
    const QByteArray said = second->standardError();
    EXPECT_TRUE(said.contains("process " + QByteArray::number(first->pid()))) << said.toStdString();

    ::kill(pid_t(first->pid()), SIGKILL);
    ASSERT_TRUE(first->waitForEnd(15000));
    auto third = start();
    EXPECT_EQ(waitForWindows(*third, 1).size(), 1u) << third->standardError().toStdString();
    endCleanly(*third);
}

} // namespace
