// The preferences store against hostile files, hand edits and machines.
#include "platform/base/PreferencesFile.h"
#include "platform/base/UserDefaults.h"

#include "settings/UAppConfig.h"
#include "settings/UConfig.h"

#include "TestEnvironment.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Three task IDs in the new-ID pattern, one day apart.
const QString A = QStringLiteral("20261201090000000");
const QString B = QStringLiteral("20261202090000000");
const QString C = QStringLiteral("20261203090000000");

// A section with eight keys, fewer than a full save writes. The deadline text works only for a
// one-digit n.
QJsonObject fullTask(int n)
{
    return QJsonObject{{QStringLiteral("X"), 10 * n},
                       {QStringLiteral("Y"), 20 * n},
                       {QStringLiteral("Deadline"), QStringLiteral("2027/01/0%1").arg(n)},
                       {QStringLiteral("Color"), 255 * n},
                       {QStringLiteral("Line1Text"), QStringLiteral("期限%1").arg(n)},
                       {QStringLiteral("Line2Text"), QStringLiteral("仕事%1").arg(n)},
                       {QStringLiteral("SubText1"), QStringLiteral("sub")},
                       {QStringLiteral("Scale"), 0.5}};
}

// The three tasks as a preferences file.
QByteArray threeTasks()
{
    return QJsonDocument(QJsonObject{{A, fullTask(1)}, {B, fullTask(2)}, {C, fullTask(3)}}).toJson();
}

// Gives an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates or creates the file and writes the bytes.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

// Fixture with helpers for the shared store, the preferences file and its folder.
class StoreFaultsTest : public VomeltaTest
{
protected:
    // The process-wide store that TConfig and TAppConfig use.
    UserDefaults &store() { return UserDefaults::standardUserDefaults(); }
    QString file() const { return env->preferencesFile(); }
    QString folder() const { return QFileInfo(env->preferencesFile()).path(); }
    QJsonObject stored() const { return QJsonDocument::fromJson(env->readPreferences()).object(); }
    void makeFolder() { QDir().mkpath(folder()); }
    // Destroys the old environment before building a new one, so each case starts from a fresh
    // store and folder.
    void freshEnvironment()
    {
        env.reset();
        env = std::make_unique<TestEnvironment>();
    }

    // The position-only save a task window makes when it goes.
    bool savePosition(const QString &id, int x, int y)
    {
        // Load first, so that the save writes into the task's existing section.
        TConfig config;
        config.Load(id);
        config.X = x;
        config.Y = y;
        config.Save(true);
        // True when the store has written at least once, which need not be this save.
        return store().WriteCount() > 0;
    }
};

// What stands at the preferences path when the store opens, and what must come of it.
enum class Outcome {
    MovedAside,  // the very entry is kept aside, and a save succeeds
    CopiedAside, // its bytes are kept aside, and a save succeeds
    NotSaved,    // nothing moves and nothing is written
    Read,        // the file is read and a save merges into it
};

// One thing standing at the preferences path, how to make it, and what the store must do with it.
struct HostileFile
{
    const char *name;
    std::function<void(const QString &path)> make;
    Outcome outcome;
    // Compared with S_ISLNK of the entry found at the aside path.
    bool isLink;    // MovedAside: what is kept aside is the link itself, not its target
    // Text that stderr must contain.
    const char *said;
    // Where the bytes are kept, when not beside the path (beside a link's target).
    std::function<QString(const QString &path)> asideOf = {};
    // What else must hold afterwards.
    std::function<void(const QString &path)> check = {};
};

// Where a dotfiles manager keeps the real file; the preferences path is a link to it.
QString dotfile(const QString &path)
{
    // The folder's sibling dotfiles/vomelta.json, with the .. resolved.
    return QDir::cleanPath(QFileInfo(path).path() + QStringLiteral("/../dotfiles/vomelta.json"));
}

// Top-level values of every JSON kind but object, so none of them is a task section.
const QByteArray NoTasks = R"({"number": 5, "text": "s", "list": [1], "nothing": null, "yes": true})";

// Creates an empty file in the preferences folder and dates it the given number of seconds before
// or after the process started.
void writeTemporary(const QString &path, const char *name, qint64 secondsFromStart)
{
    // Named as the case describes: a dot, the file name, a dot, then a suffix.
    const QString temporary = QFileInfo(path).path() + u'/' + QLatin1String(name);
    writeFile(temporary, QByteArray());
    // Nanoseconds; a negative offset dates the file before this run.
    const std::int64_t when = ProcessStartNs() + secondsFromStart * 1000000000;
    // The same time for both access and modification, split into seconds and nanoseconds.
    const struct timespec times[2] = {{when / 1000000000, when % 1000000000}, {when / 1000000000, when % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(temporary), times, 0), 0);
}

TEST_F(StoreFaultsTest, WhatIsNoRegularFileOfASaneSizeIsNeverReadAndKeptAsideOnlyWhereSafe)
{
    // Each case builds one entry at the path; the loop below checks the outcome its row names.
    const HostileFile cases[] = {
        {"link to /dev/zero", [](const QString &p) { ASSERT_EQ(::symlink("/dev/zero", qPrintable(p)), 0); },
         Outcome::MovedAside, true, "not a regular file"},
        {"link to /dev/urandom", [](const QString &p) { ASSERT_EQ(::symlink("/dev/urandom", qPrintable(p)), 0); },
         Outcome::MovedAside, true, "not a regular file"},
        {"FIFO", [](const QString &p) { ASSERT_EQ(::mkfifo(qPrintable(p), 0600), 0); }, Outcome::MovedAside, false,
         "not a regular file"},
        {"link to a FIFO",
         [](const QString &p) {
             const QString fifo = QFileInfo(p).path() + QStringLiteral("/elsewhere.fifo");
             ASSERT_EQ(::mkfifo(qPrintable(fifo), 0600), 0);
             ASSERT_EQ(::symlink(qPrintable(fifo), qPrintable(p)), 0);
         },
         Outcome::MovedAside, true, "not a regular file"},
        {"17 MiB file",
         [](const QString &p) {
             QFile big(p);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             ASSERT_TRUE(big.resize(17 * 1024 * 1024));
         },
         Outcome::MovedAside, false, "larger than 16 MiB"},
        {"typo", [](const QString &p) { writeFile(p, "{\"a\": {\"X\": 1,, oops"); }, Outcome::CopiedAside, false,
         "cannot be read"},
        {"array", [](const QString &p) { writeFile(p, "[1, 2]"); }, Outcome::CopiedAside, false, "not an object"},
        {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }, Outcome::NotSaved, false,
         "a folder stands"},
        {"dangling link",
         [](const QString &p) {
             ASSERT_EQ(::symlink(qPrintable(QFileInfo(p).path() + QStringLiteral("/gone/vomelta.json")), qPrintable(p)),
                       0);
         },
         Outcome::NotSaved, true, "which does not exist"},
        // A dotfiles manager's link to a file with a typo: the link stays, the bytes are kept beside the target.
        {"link to a dotfile with a typo",
         [](const QString &p) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(dotfile(p)).path()));
             writeFile(dotfile(p), "{\"a\": {\"X\": 1,, oops");
             ASSERT_EQ(::symlink(qPrintable(dotfile(p)), qPrintable(p)), 0);
         },
         Outcome::CopiedAside, true, "the link",
         [](const QString &p) { return dotfile(p) + QStringLiteral(".corrupt"); },
         [](const QString &p) {
             struct stat link {};
             ASSERT_EQ(::lstat(qPrintable(p), &link), 0);
             EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
             EXPECT_EQ(QJsonDocument::fromJson(readFile(dotfile(p))).object().keys(), QStringList{A});
             EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral(".corrupt")));
         }},
        // Values that are no task are no one's to replace.
        {"entries that are no dictionary", [](const QString &p) { writeFile(p, NoTasks); }, Outcome::Read, false, "",
         {},
         [](const QString &p) {
             QJsonObject expected = QJsonDocument::fromJson(NoTasks).object();
             const QJsonObject stored = QJsonDocument::fromJson(readFile(p)).object();
             expected.insert(A, stored.value(A));
             EXPECT_EQ(stored, expected);
         }},
        // A kill during a save leaves its temporary file; only ours, and only a dead process's, go.
        {"temporary files of a killed save",
         [](const QString &p) {
             writeFile(p, NoTasks);
             writeTemporary(p, ".vomelta.json.Ab3dE9", -3600);
             writeTemporary(p, ".vomelta.json.Zz0000", 3600);
             writeTemporary(p, ".vomelta.json.toolong1", -3600);
             writeTemporary(p, ".vomelta.json.ab-d_f", -3600);
             writeTemporary(p, ".other.json.Ab3dE9", -3600);
         },
         Outcome::Read, false, "left behind by a save that was cut short", {},
         [](const QString &p) {
             const QDir folder = QFileInfo(p).dir();
             EXPECT_FALSE(folder.exists(QStringLiteral(".vomelta.json.Ab3dE9")));
             for (const char *kept : {".vomelta.json.Zz0000", ".vomelta.json.toolong1", ".vomelta.json.ab-d_f",
                                      ".other.json.Ab3dE9"})
                 EXPECT_TRUE(folder.exists(QLatin1String(kept))) << kept;
         }},
    };
    // Each case gets a fresh environment, folder and store, so that write counts and files from
    // one case do not carry over into the next.
    for (const HostileFile &hostile : cases) {
        SCOPED_TRACE(hostile.name);
        freshEnvironment();
        makeFolder();
        hostile.make(file());
        struct stat before {};
        // lstat records the entry itself, a link included; its inode tells later whether the very
        // entry was moved.
        ASSERT_EQ(::lstat(qPrintable(file()), &before), 0);
        const QFileInfo made(file());
        // canonicalFilePath follows a link, so for the dotfile case the bytes are the target's.
        const QByteArray bytes =
            hostile.outcome == Outcome::CopiedAside ? readFile(made.canonicalFilePath()) : QByteArray();

        // Everything the store reports from here on goes to stderr and is checked below.
        CaptureStderr();
        {
            // Opening the top level reads the file; the scope ends before the task save starts.
            TAppConfig top{QString()};
            // Only a file that can be read yields keys.
            EXPECT_EQ(top.GetKeys().isEmpty(), hostile.outcome != Outcome::Read);
        }
        TConfig task;
        task.Load(A);
        task.X = 5;
        // The position-only save that must either write or refuse, as the case says.
        task.Save(true);
        const std::string said = GetCapturedStderr();
        EXPECT_THAT(said, HasSubstr(hostile.said));
        if (hostile.outcome != Outcome::Read) {
            // Every outcome except Read names the path in its message.
            EXPECT_THAT(said, HasSubstr(file().toStdString()));
        }

        // By default the bytes go beside the path, with .corrupt added.
        const QString aside = hostile.asideOf ? hostile.asideOf(file()) : file() + QStringLiteral(".corrupt");
        struct stat now {};
        switch (hostile.outcome) {
        // Both outcomes write once and leave a regular file holding only A at the path.
        case Outcome::MovedAside:
        case Outcome::CopiedAside: {
            EXPECT_EQ(store().WriteCount(), 1);
            EXPECT_THAT(said, HasSubstr("kept the unreadable preferences file as " + aside.toStdString()));
            struct stat kept {};
            ASSERT_EQ(::lstat(qPrintable(aside), &kept), 0);
            if (hostile.outcome == Outcome::MovedAside) {
                // Same inode: the entry was renamed, not copied.
                EXPECT_EQ(kept.st_ino, before.st_ino) << "the very entry is kept aside";
                EXPECT_EQ(S_ISLNK(kept.st_mode), hostile.isLink);
            } else {
                // A copy: a regular file holding the bytes as they were before the store opened.
                EXPECT_TRUE(S_ISREG(kept.st_mode));
                EXPECT_EQ(readFile(aside), bytes) << "the bytes as they were are kept aside";
            }
            // stat follows a link, so in the dotfile case this checks the target.
            ASSERT_EQ(::stat(qPrintable(file()), &now), 0);
            EXPECT_TRUE(S_ISREG(now.st_mode));
            // Only the saved task is stored; nothing was read from the bad file.
            EXPECT_EQ(stored().keys(), QStringList{A});
            break;
        }
        // The store refuses the save, writes nothing, and moves nothing.
        case Outcome::NotSaved:
            EXPECT_EQ(store().WriteCount(), 0);
            EXPECT_THAT(said, HasSubstr("cannot store the preferences in"));
            // Nothing is kept aside.
            EXPECT_FALSE(QFileInfo::exists(aside));
            ASSERT_EQ(::lstat(qPrintable(file()), &now), 0);
            // Same inode: the folder or link still stands where it was.
            EXPECT_EQ(now.st_ino, before.st_ino) << "nothing moved";
            EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/gone"))) << "nothing written through the link";
            break;
        // A readable file: the save merges into it and keeps it in place.
        case Outcome::Read:
            EXPECT_EQ(store().WriteCount(), 1);
            EXPECT_FALSE(QFileInfo::exists(aside));
            EXPECT_EQ(stored().value(A).toObject().value(QStringLiteral("X")).toInt(), 5);
            break;
        }
        // The case's own checks run last, on the state the save left.
        if (hostile.check)
            hostile.check(file());
    }
}

TEST_F(StoreFaultsTest, AHostileSystemWideFileIsReportedAndIgnored)
{
    // A FIFO, a link to an endless device and an unfinished JSON object, each placed at the
    // system-wide path.
    const std::function<void(const QString &)> makers[] = {
        [](const QString &p) { ASSERT_EQ(::mkfifo(qPrintable(p), 0600), 0); },
        [](const QString &p) { ASSERT_EQ(::symlink("/dev/zero", qPrintable(p)), 0); },
        [](const QString &p) { writeFile(p, "{\"X\": "); },
    };
    for (const auto &make : makers) {
        freshEnvironment();
        env->writePreferences(R"({"mine": {"X": 2}})");
        QDir().mkpath(QFileInfo(env->systemPreferencesFile()).path());
        // The user's file stays readable; only the system-wide one is hostile.
        make(env->systemPreferencesFile());
        CaptureStderr();
        // The keys come from the user's file alone.
        TAppConfig top{QString()};
        EXPECT_EQ(top.GetKeys(), QStringList{QStringLiteral("mine")});
        std::int32_t x = 0;
        // X sits only in the hostile file's text, so it must not be readable at the top level.
        EXPECT_FALSE(top.TryReadInteger(QStringLiteral("X"), x));
        EXPECT_THAT(GetCapturedStderr(), HasSubstr("system-wide preferences file"));
    }
}

// What someone does to the file between the start and a save, and what the file must hold afterwards.
TEST_F(StoreFaultsTest, AHandEditWhileRunningIsMergedAndATypoIsKeptAsideWithoutLosingATask)
{
    // One hand edit, a function of the original and edited JSON giving what the file must hold
    // after the save, and whether the edit is kept aside.
    struct Edit
    {
        const char *name;
        std::function<QByteArray(QJsonObject file)> edit;
        std::function<QJsonObject(QJsonObject original, QJsonObject edited)> expected;
        bool keptAside;
    };
    // What the save itself adds: task A's X set to 999.
    const auto withMove = [](QJsonObject tasks) {
        QJsonObject a = tasks.value(A).toObject();
        a.insert(QStringLiteral("X"), 999);
        tasks.insert(A, a);
        return tasks;
    };
    // In order: a typo, a valid edit of several tasks, an empty file, and an empty object.
    const Edit edits[] = {
        {"typo",
         [](QJsonObject file) { return QJsonDocument(file).toJson().replace("\"Y\"", "\"Y\",,"); },
         [&](QJsonObject original, QJsonObject) { return withMove(original); }, true},
        {"other keys and tasks edited",
         [](QJsonObject file) {
             QJsonObject a = file.value(A).toObject();
             a.insert(QStringLiteral("Line2Text"), QStringLiteral("hand"));
             a.insert(QStringLiteral("Y"), 321);
             file.insert(A, a);
             QJsonObject b = file.value(B).toObject();
             b.remove(QStringLiteral("SubText1"));
             file.insert(B, b);
             file.remove(C);
             file.insert(QStringLiteral("new"), QJsonObject{{QStringLiteral("X"), 1}});
             return QJsonDocument(file).toJson();
         },
         [&](QJsonObject, QJsonObject edited) { return withMove(edited); }, false},
        {"emptied", [](QJsonObject) { return QByteArray(); },
         [&](QJsonObject original, QJsonObject) {
             // An empty file is no sign that the user removed every task: memory is stored whole.
             return withMove(original);
         },
         false},
        {"every task removed by hand", [](QJsonObject) { return QByteArray("{}"); },
         [&](QJsonObject, QJsonObject) {
             // A section the file no longer has comes back whole from memory.
             return withMove(QJsonObject{{A, fullTask(1)}});
         },
         false},
    };
    // Each edit starts from a fresh environment with the three tasks on disk.
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        freshEnvironment();
        env->writePreferences(threeTasks());
        const QJsonObject original = stored();
        {
            TAppConfig top{QString()};
            ASSERT_EQ(top.GetKeys().size(), 3);
        }
        // The edit goes to disk behind the store's back.
        const QByteArray handWritten = edit.edit(original);
        writeFile(file(), handWritten);
        const QJsonObject edited = QJsonDocument::fromJson(handWritten).object();

        CaptureStderr();
        TConfig a;
        a.Load(A);
        a.X = 999;
        a.Save(true);
        const std::string said = GetCapturedStderr();

        // A typo or an empty file leaves memory's version; a valid edit, even one that removes
        // tasks, is taken over, and A's move goes on top.
        EXPECT_EQ(stored(), edit.expected(original, edited));
        // Only the typo is kept aside, as the exact bytes written by hand.
        if (edit.keptAside) {
            EXPECT_EQ(readFile(file() + QStringLiteral(".corrupt")), handWritten);
            EXPECT_THAT(said, HasSubstr("was changed on disk and cannot be read"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".corrupt")));
            EXPECT_EQ(said, "");
        }
        // Whatever the save took from the file is what the store now reads.
        TConfig again;
        again.Load(A);
        EXPECT_EQ(again.Line2Text, edit.expected(original, edited).value(A).toObject().value(
                                       QStringLiteral("Line2Text")).toString(QStringLiteral("おしごとたのしいな")));
    }
}

// A typo while running is left on disk until a save actually changes something.
TEST_F(StoreFaultsTest, ATypoWhileRunningIsLeftAloneUntilASaveThenKeptAside)
{
    env->writePreferences(threeTasks());
    const QJsonObject original = stored();
    { TAppConfig top{QString()}; top.GetKeys(); }
    // A typo while running: a save that changes nothing leaves the file alone, the next
    // one keeps it aside and stores every task from memory.
    writeFile(file(), "{ oops");
    // Loading and saving B unchanged finds nothing to write.
    TConfig b;
    b.Load(B);
    b.Save(true);
    // writePreferences writes outside the store, so no write has been counted yet.
    EXPECT_EQ(store().WriteCount(), 0);
    EXPECT_EQ(readFile(file()), "{ oops");
    b.X = 1;
    CaptureStderr();
    // A real change: the file is kept aside and memory is stored whole.
    b.Save(true);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("kept the unreadable preferences file"));
    QJsonObject expected = original;
    QJsonObject sectionB = expected.value(B).toObject();
    sectionB.insert(QStringLiteral("X"), 1);
    expected.insert(B, sectionB);
    // Every original task is back, with only B's X changed.
    EXPECT_EQ(stored(), expected);
}

// Saves that change nothing write nothing, but each save still synchronizes; a deferral gathers
// writes into one.
TEST_F(StoreFaultsTest, SavesThatChangeNothingWriteNothingAndTheEndOfTheRunWritesTogether)
{
    env->writePreferences(threeTasks());
    // The first full saves write the keys that fullTask lacks, one write per task.
    for (const QString &id : {A, B, C}) {
        TConfig config;
        config.Load(id);
        // A changing save, hence the three writes checked below.
        config.Save(false); // the keys the hand-written file lacks
    }
    ASSERT_EQ(store().WriteCount(), 3);
    const QByteArray before = env->readPreferences();
    // Two saves per task that change nothing.
    for (const QString &id : {A, B, C}) {
        TConfig config;
        config.Load(id);
        config.Save(true);
        config.Save(false);
    }
    EXPECT_EQ(store().WriteCount(), 3);
    // Each save synchronizes once: three from the first loop and six from the second make nine.
    EXPECT_EQ(store().SynchronizeCount(), 9);
    EXPECT_EQ(env->readPreferences(), before);

    // Moves twenty new tasks task00 to task19, each by a position-only save.
    const auto moveAll = [&](int by) {
        for (int i = 0; i < 20; ++i) {
            TConfig config;
            // Two digits, zero-padded: task00 to task19.
            config.Load(QStringLiteral("task%1").arg(i, 2, 10, QLatin1Char('0')));
            config.X = by + i;
            config.Save(true);
        }
    };
    {
        // Defers writing for up to an hour, so none of the twenty saves writes inside this scope.
        const UserDefaults::DeferredSynchronize together(std::chrono::hours(1));
        moveAll(100);
        EXPECT_EQ(store().WriteCount(), 3);
    }
    // Leaving the scope writes all twenty tasks at once.
    EXPECT_EQ(store().WriteCount(), 4);
    // The three tasks plus the twenty new ones.
    EXPECT_EQ(stored().size(), 23);
    EXPECT_EQ(stored().value(QStringLiteral("task19")).toObject().value(QStringLiteral("X")).toInt(), 119);
    {
        // A zero delay: each save inside the scope writes at once.
        const UserDefaults::DeferredSynchronize atOnce(std::chrono::milliseconds(0));
        moveAll(200);
    }
    // Four earlier writes plus one write for each of the twenty saves.
    EXPECT_EQ(store().WriteCount(), 24);
    EXPECT_EQ(stored().value(QStringLiteral("task19")).toObject().value(QStringLiteral("X")).toInt(), 219);
}

TEST_F(StoreFaultsTest, RemovingEverythingKeepsACopyOfTheFileFirst)
{
    // An old file whose keys sit at the top level, with no task sections.
    const QByteArray older = R"({"X": 120, "Y": 80, "Line2Text": "旧"})";
    for (int round = 0; round < 2; ++round) {
        env->writePreferences(older);
        CaptureStderr();
        {
            TAppConfig top{QString()};
            top.DeleteAll();
            TConfig migrated;
            migrated.Load(A);
            migrated.Save(false);
        }
        // The message names the copy made before removal.
        EXPECT_THAT(GetCapturedStderr(), HasSubstr("kept as"));
        EXPECT_EQ(stored().keys(), QStringList{A});
    }
    // The first round's copy.
    EXPECT_EQ(readFile(file() + QStringLiteral(".before-removal")), older);
    // The name of the first copy is taken, so the second round gets a numbered copy.
    EXPECT_EQ(readFile(file() + QStringLiteral(".before-removal.1")), older);
}

TEST_F(StoreFaultsTest, ALockLeftByADeadSaverNeverBlocksAndALiveOneIsWaitedForBriefly)
{
    // What an older build's lock file or a kill during a save leaves: a file nobody holds.
    for (const QByteArray &left : {QByteArray(), QByteArray("424242\nvomelta\nother-host\n")}) {
        freshEnvironment();
        makeFolder();
        writeFile(file() + QStringLiteral(".lock"), left);
        CaptureStderr();
        EXPECT_TRUE(savePosition(A, 1, 2));
        EXPECT_EQ(GetCapturedStderr(), "");
    }
    // The test itself holds a live exclusive lock on the lock file.
    const int holder = ::open(qPrintable(file() + QStringLiteral(".lock")), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // A zero wait, so the save does not pause for the held lock.
    store().SetLockWait(0);
    CaptureStderr();
    EXPECT_TRUE(savePosition(A, 3, 4));
    // The save goes ahead anyway and says so.
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("saving without it"));
    ::close(holder);
    EXPECT_EQ(stored().value(A).toObject().value(QStringLiteral("X")).toInt(), 3);
}

// A failed write says which file and why, once per cause, and keeps the changes for the next try.
TEST_F(StoreFaultsTest, AFullDiskFailsTheSaveLoudlyAndLeavesTheFileAsItWas)
{
    // Three tasks on disk; the file's size sets the limit below.
    env->writePreferences(threeTasks());
    const QByteArray before = env->readPreferences();
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Room for the messages that the test captures in a file, not for the preferences.
    struct rlimit tiny = old;
    // Half the file's size: too small for the preferences file, large enough for the test's
    // captured messages.
    tiny.rlim_cur = rlim_t(before.size() / 2);
    // Keeps the limit large enough for the message that is checked.
    ASSERT_GT(tiny.rlim_cur, 300u);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    CaptureStderr();
    bool first = true;
    bool second = true;
    {
        // A store-level change to task A's X, then two synchronizes that must both fail.
        TAppConfig config(A);
        config.WriteInteger(QStringLiteral("X"), 7);
        // Both tries hit the size limit.
        first = store().synchronize();
        second = store().synchronize();
    }
    const std::string said = GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_THAT(said, HasSubstr(file().toStdString()));
    EXPECT_THAT(said, HasSubstr(std::strerror(EFBIG)));
    // The first and last match are the same, so the failure is reported once, not once per try.
    EXPECT_EQ(said.find("cannot store"), said.rfind("cannot store")) << "said once: " << said;
    EXPECT_EQ(env->readPreferences(), before);
    // Temporary files are named after the preferences file with a dot in front and a suffix
    // behind; none may remain after a failure.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".vomelta.json.")),
              QStringList()) << "no temporary file left behind";
    // With the limit restored, the change that was kept in memory is written.
    EXPECT_TRUE(store().synchronize()) << "the change is kept for the next try";
    EXPECT_EQ(stored().value(A).toObject().value(QStringLiteral("X")).toInt(), 7);
}

// Runs the check as an ordinary user: root writes wherever it likes.
bool asOrdinaryUser(const QString &tree, const std::function<bool()> &check)
{
    // A non-root user runs the check in this process.
    if (::geteuid() != 0)
        return check();
    // The uid and gid the child takes on.
    const uid_t nobody = 65534;
    // The child changes owner and drops root; the parent only learns the exit status. Expectations
    // set in the child do not reach the parent, so the check returns a bool.
    const pid_t child = ::fork();
    if (child == 0) {
        // Gives the whole test tree to the ordinary user, so that user can write there and take
        // the rights away.
        const QByteArray command = "chown -R 65534:65534 " + QFile::encodeName(tree);
        // setgid must run before setuid, as only root may change its group. Exit 2 marks a setup
        // failure.
        if (std::system(command.constData()) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    // 0 means the check held; any other status or a signal means it did not.
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StoreFaultsTest, EveryPlaceThatCannotBeWrittenIsNamedWithItsReason)
{
    // How to take write access away (run as the ordinary user) and what the report must contain.
    struct Place
    {
        const char *name;
        std::function<void(TestEnvironment &)> make; // run as the ordinary user
        const char *said;
    };
    // A read-only folder, a read-only file, a file with mode 000, a config root that is a file,
    // and no home at all.
    const Place places[] = {
        {"read-only folder",
         [](TestEnvironment &e) { ::chmod(qPrintable(QFileInfo(e.preferencesFile()).path()), 0555); },
         "Permission denied"},
        {"read-only file", [](TestEnvironment &e) { ::chmod(qPrintable(e.preferencesFile()), 0444); }, "read-only"},
        {"mode 000", [](TestEnvironment &e) { ::chmod(qPrintable(e.preferencesFile()), 0); }, "read-only"},
        {"XDG_CONFIG_HOME is a file",
         [](TestEnvironment &e) {
             const QString plain = e.configHome() + QStringLiteral("/plain");
             writeFile(plain, "x");
             qputenv("XDG_CONFIG_HOME", plain.toLocal8Bit());
         },
         "Not a directory"},
        {"no HOME",
         [](TestEnvironment &) {
             qunsetenv("XDG_CONFIG_HOME");
             qunsetenv("HOME");
         },
         "neither HOME nor XDG_CONFIG_HOME"},
    };
    // HOME is restored after each case, since the last case removes it.
    const QByteArray home = qgetenv("HOME");
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        freshEnvironment();
        env->writePreferences(threeTasks());
        // The five characters removed leave the test's folder, per the inline comment.
        QString tree = env->configHome();
        tree.chop(5); // the test's whole folder
        // Runs as the ordinary user, since root could write despite any mode.
        const bool held = asOrdinaryUser(tree, [&] {
            place.make(*env);
            // A fresh store, so it looks up the path again under the changed environment.
            UserDefaults::ResetStandardUserDefaults();
            CaptureStderr();
            TConfig config;
            config.Load(A);
            config.X = 1;
            config.Save(true);
            // A second save with the same cause must not report again.
            config.Save(true); // the same cause again
            const std::string said = GetCapturedStderr();
            // Nothing written, the cause named, and "cannot store" reported exactly once.
            const bool ok = store().WriteCount() == 0 && said.find(place.said) != std::string::npos
                && said.find("cannot store") == said.rfind("cannot store");
            if (!ok)
                std::fprintf(stderr, "said: %s\n", said.c_str());
            return ok;
        });
        // Puts HOME back in this process for the next case.
        qputenv("HOME", home);
        EXPECT_TRUE(held);
        // Gives the owner back access to the folder, which the read-only folder case took away.
        if (::geteuid() != 0)
            ::chmod(qPrintable(QFileInfo(env->preferencesFile()).path()), 0700);
    }
}

} // namespace

namespace {

// A user's editor that writes the file in place: it truncates through its own
// descriptor and writes on it later, as `cat >` and many editors do.
class InPlaceEditor
{
public:
    // The editor writes into an existing file and never creates one.
    explicit InPlaceEditor(QString path)
        : m_path(std::move(path))
    {
    }
    ~InPlaceEditor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Opens without O_CREAT and truncates to empty. The descriptor keeps pointing to this inode
    // even if another file is renamed over the path.
    void truncate()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Any earlier descriptor has been closed just above, so only one stays open.
        m_fd = ::open(qPrintable(m_path), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(m_fd, 0);
    }
    // Appends on the descriptor truncate opened.
    void write(const QByteArray &data)
    {
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(::write(m_fd, data.constData(), std::size_t(data.size())), data.size());
    }

private:
    // The path opened by each truncate.
    QString m_path;
    // -1 until truncate has opened the file.
    int m_fd = -1;
};

// What the editor does at one moment of a save.
enum class Step { None, Truncate, TruncateAndHalf, Rest, TruncateAndAll };

// What is kept aside: nothing, the half-written file, or the edit written into the
// file that the store replaced after finding it truncated.
enum class Kept { Nothing, Half, EditAfterTheRename };

// One race: which step the editor takes at each point of a save, and what must hold at the end.
struct Interleaving
{
    const char *name;
    Step beforeSave;   // before the store reads the file
    Step beforeRename; // after the store read the file, before its rename
    Step whileSettling; // while the store waits for a blank or half-written file to settle
    Step afterSave;    // after the rename: the editor opens the file as it is then
    bool editLands;    // the user's edit is in the file at the end
    Kept kept;         // what is kept aside
};

enum class Moment { AtQuit, DuringClose };

// Builds a test name: each non-alphanumeric character becomes _, runs of _ shrink to one, and the
// moment is appended. "truncated, written while the store waits" becomes
// truncated_written_while_the_store_waits_at_quit.
std::string interleavingName(const testing::TestParamInfo<std::tuple<Interleaving, Moment>> &info)
{
    std::string name = std::get<0>(info.param).name;
    // The cast keeps isalnum defined for bytes above 127.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == '_' && b == '_'; }),
               name.end());
    // The suffix tells the two moments apart.
    return name + (std::get<1>(info.param) == Moment::AtQuit ? "_at_quit" : "_during_close");
}

// The store fixture, parameterised by race and moment.
class EditorRaceTest : public StoreFaultsTest, public testing::WithParamInterface<std::tuple<Interleaving, Moment>>
{
};

// The user's hand edit: a changed text and a new task.
QJsonObject handEdited(QJsonObject file)
{
    QJsonObject b = file.value(B).toObject();
    b.insert(QStringLiteral("Line2Text"), QStringLiteral("手で書いた"));
    file.insert(B, b);
    file.insert(QStringLiteral("hand"), QJsonObject{{QStringLiteral("X"), 1}});
    return file;
}

// Every race, at quit and during a close, must keep both the user's edit (when it lands) and every
// in-memory change.
TEST_P(EditorRaceTest, NothingTheUserWroteAndNothingInMemoryIsLost)
{
    const auto &[race, moment] = GetParam();
    env->writePreferences(threeTasks());
    const QJsonObject original = stored();
    // Three loaded tasks, one per section.
    std::vector<TConfig> tasks(3);
    for (std::size_t i = 0; i < tasks.size(); ++i)
        tasks[i].Load(std::vector<QString>{A, B, C}[i]);

    InPlaceEditor editor(file());
    QByteArray edit = QJsonDocument(handEdited(original)).toJson();
    // The first half of the edit's bytes, for the half-written steps.
    const QByteArray half = edit.left(edit.size() / 2);
    bool halfWritten = false;
    // Runs one editor step; Rest writes the remainder after a half, or all of the edit after a
    // bare truncate.
    const auto play = [&](Step step) {
        switch (step) {
        case Step::None:
            break;
        case Step::Truncate:
            editor.truncate();
            break;
        case Step::TruncateAndHalf:
            editor.truncate();
            editor.write(half);
            halfWritten = true;
            break;
        case Step::Rest:
            editor.write(halfWritten ? edit.mid(half.size()) : edit);
            break;
        case Step::TruncateAndAll:
            editor.truncate();
            editor.write(edit);
            break;
        }
    };
    // The local copies are cleared by std::exchange after the first call, so a hook that runs
    // again during retries plays nothing.
    Step settling = race.whileSettling;
    Step renaming = race.beforeRename;
    // Called while the store waits for a blank or half-written file to settle.
    UserDefaults::SetSettleWait([&] { play(std::exchange(settling, Step::None)); });
    // Called after the store read the file and before its rename.
    UserDefaults::SetBeforeRename([&] { play(std::exchange(renaming, Step::None)); });

    QJsonObject mine = original;
    // At quit: three moves gathered under one deferred write, with the editor's step taken before
    // the scope's end writes them.
    if (moment == Moment::AtQuit) {
        // The write happens when this scope ends, after the beforeSave step.
        const UserDefaults::DeferredSynchronize together(std::chrono::hours(1));
        for (TConfig &task : tasks) {
            task.X += 100;
            task.Y += 100;
            task.Save(true);
            QJsonObject section = mine.value(task.ID()).toObject();
            section.insert(QStringLiteral("X"), task.X);
            section.insert(QStringLiteral("Y"), task.Y);
            mine.insert(task.ID(), section);
        }
        // The edit happens after the moves were made in memory but before they are written.
        play(race.beforeSave);
    } else {
        // During close: the editor acts first, then deleting C writes at once.
        play(race.beforeSave);
        tasks[2].Delete();
        mine.remove(C);
    }
    // Each path makes exactly one write.
    ASSERT_EQ(store().WriteCount(), 1);
    // The editor reads the file after the rename, so the edit is built on what the store just
    // wrote.
    if (race.afterSave == Step::TruncateAndAll)
        edit = QJsonDocument(handEdited(stored())).toJson(); // the editor opens the file as it is now
    // Later reports, including the one about the truncated file, are captured for the checks
    // below.
    CaptureStderr();
    play(race.afterSave);
    // Hooks back to doing nothing, so the later save runs without the editor.
    UserDefaults::SetSettleWait([] {});
    UserDefaults::SetBeforeRename({});

    // Memory's changes, with the hand edit on top when it landed.
    QJsonObject expected = race.editLands ? handEdited(mine) : mine;
    EXPECT_EQ(stored(), expected);
    const QString corrupt = file() + QStringLiteral(".corrupt");
    const QString truncated = file() + QStringLiteral(".truncated");
    // Only a half-written file left so is kept as .corrupt, holding exactly the half.
    if (race.kept == Kept::Half) {
        EXPECT_EQ(readFile(corrupt), half);
    } else {
        EXPECT_FALSE(QFileInfo::exists(corrupt));
    }
    // What was stored is what the store now holds: a later save loses neither side.
    TConfig later;
    // A later save from a fresh load must keep everything the store now holds.
    later.Load(A);
    later.X = -1;
    later.Save(true);
    const std::string said = GetCapturedStderr();
    QJsonObject a = expected.value(A).toObject();
    a.insert(QStringLiteral("X"), -1);
    expected.insert(A, a);
    EXPECT_EQ(stored(), expected);
    // The editor's descriptor still points to the file the store replaced, so a write after the
    // rename goes there; the test expects it kept as .truncated.
    if (race.kept == Kept::EditAfterTheRename) {
        EXPECT_EQ(readFile(truncated), edit);
        EXPECT_THAT(said, HasSubstr("what it wrote is kept as " + truncated.toStdString()));
    } else {
        EXPECT_FALSE(QFileInfo::exists(truncated)) << "a truncated file nobody wrote into goes";
    }
}

// Each row: the editor's steps before the save, before the rename, while the store settles and
// after the rename, then whether the edit lands and what is kept aside.
const Interleaving Interleavings[] = {
    {"truncated, written while the store waits", Step::Truncate, Step::None, Step::Rest, Step::None, true,
     Kept::Nothing},
    {"truncated and never written", Step::Truncate, Step::None, Step::None, Step::None, false, Kept::Nothing},
    {"truncated, written after the rename", Step::Truncate, Step::None, Step::None, Step::Rest, false,
     Kept::EditAfterTheRename},
    {"half-written, finished while the store waits", Step::TruncateAndHalf, Step::None, Step::Rest, Step::None,
     true, Kept::Nothing},
    {"half-written and left so", Step::TruncateAndHalf, Step::None, Step::None, Step::None, false, Kept::Half},
    {"written in place before the rename", Step::None, Step::TruncateAndAll, Step::None, Step::None, true,
     Kept::Nothing},
    {"truncated before the rename, written while the store waits", Step::None, Step::Truncate, Step::Rest,
     Step::None, true, Kept::Nothing},
    {"truncated before the rename, written after it", Step::None, Step::Truncate, Step::None, Step::Rest, false,
     Kept::EditAfterTheRename},
    {"half-written before the rename, finished while the store waits", Step::None, Step::TruncateAndHalf, Step::Rest,
     Step::None, true, Kept::Nothing},
    {"written in place after the rename", Step::None, Step::None, Step::None, Step::TruncateAndAll, true,
     Kept::Nothing},
};

// Each race is run at quit and during a close.
INSTANTIATE_TEST_SUITE_P(Editors, EditorRaceTest,
                         testing::Combine(testing::ValuesIn(Interleavings),
                                          testing::Values(Moment::AtQuit, Moment::DuringClose)),
                         interleavingName);

// An editor that writes again between every read and rename: the save gives up with a
// word and writes nothing over it; the next save stores the changes into the editor's file.
TEST_F(StoreFaultsTest, AFileWrittenAtEveryTryIsLeftAsWrittenAndTheChangesWait)
{
    // The store reads the file once before the hook is set.
    env->writePreferences(threeTasks());
    { TAppConfig top{QString()}; top.GetKeys(); }
    int round = 0;
    QByteArray last;
    // Before every rename the hook adds a new round number and rewrites the file.
    UserDefaults::SetBeforeRename([&] {
        QJsonObject edited = QJsonDocument::fromJson(readFile(file())).object();
        edited.insert(QStringLiteral("round"), ++round);
        last = QJsonDocument(edited).toJson();
        writeFile(file(), last);
    });
    CaptureStderr();
    // The store retries and then gives up without writing.
    EXPECT_FALSE(savePosition(A, 7, 8));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("was written by another program at every try"));
    // More than one round shows that the store retried.
    EXPECT_GT(round, 1);
    EXPECT_EQ(readFile(file()), last);

    // Removing the hook lets the next synchronize succeed.
    UserDefaults::SetBeforeRename({});
    // The kept change goes into the editor's last file.
    EXPECT_TRUE(store().synchronize());
    // The editor's last round survives alongside A's move.
    EXPECT_EQ(stored().value(QStringLiteral("round")).toInt(), round);
    EXPECT_EQ(stored().value(A).toObject().value(QStringLiteral("X")).toInt(), 7);
}

// Whole-second file times: an edit of the same size in the same second, on the same
// inode, shows nothing but its content. Setting the times back plays that clock.
TEST_F(StoreFaultsTest, AnEditOfTheSameSizeAndTimeIsSeenByItsContent)
{
    // Three tasks on disk, read once by the store.
    env->writePreferences(threeTasks());
    { TAppConfig top{QString()}; top.GetKeys(); }
    // After this save, the store knows the file's size, inode and time as it wrote them.
    ASSERT_TRUE(savePosition(A, 1, 2)); // the store now knows the file as it wrote it
    struct stat before {};
    ASSERT_EQ(::stat(qPrintable(file()), &before), 0);

    // Changes B's Line1Text by one character of equal byte length, so the size stays the same.
    QByteArray edited = readFile(file());
    const qsizetype at = edited.indexOf("期限2");
    ASSERT_GE(at, 0);
    // "期限2" occurs only in B's section.
    edited.replace(at, QByteArray("期限2").size(), "期限9");
    // Written in place, so the inode stays.
    InPlaceEditor editor(file());
    editor.truncate();
    editor.write(edited);
    // Sets the times back to what they were, so size, inode and time all match.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(file()), times, 0), 0);
    struct stat after {};
    // Checks that nothing but the content differs.
    ASSERT_EQ(::stat(qPrintable(file()), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A save of another task must notice the edit by its content and merge it.
    ASSERT_TRUE(savePosition(C, 3, 4));
    // B's hand edit survives the save of C.
    EXPECT_EQ(stored().value(B).toObject().value(QStringLiteral("Line1Text")).toString(), QStringLiteral("期限9"));
    EXPECT_EQ(stored().value(C).toObject().value(QStringLiteral("X")).toInt(), 3);
}

// A read-only folder: the lock cannot be made, and the message says why.
TEST_F(StoreFaultsTest, TheLockMessageGivesTheRealReason)
{
    // The folder must exist with the file before its mode is taken away.
    env->writePreferences(threeTasks());
    QString tree = env->configHome();
    tree.chop(5);
    // Run as the ordinary user, so the read-only folder actually refuses the lock file.
    const bool held = asOrdinaryUser(tree, [&] {
        ::chmod(qPrintable(folder()), 0555);
        UserDefaults::ResetStandardUserDefaults();
        CaptureStderr();
        savePosition(A, 1, 1);
        const std::string said = GetCapturedStderr();
        // Only the line that reports the lock is examined.
        const std::size_t at = said.find("could not lock");
        // That line up to its newline, or the rest of the text if none follows; empty if there is
        // no such report.
        const std::string line = at == std::string::npos ? std::string() : said.substr(at, said.find('\n', at) - at);
        // The reason must be the permission error.
        const bool ok = line.find(std::strerror(EACCES)) != std::string::npos;
        if (!ok)
            std::fprintf(stderr, "said: %s\n", said.c_str());
        return ok;
    });
    if (::geteuid() != 0)
        ::chmod(qPrintable(folder()), 0700);
    EXPECT_TRUE(held);
}

} // namespace
