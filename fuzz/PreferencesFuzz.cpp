// libFuzzer target over the whole preferences file: each input is the file as
// found at start-up, then the store is used as a run uses it (list, load every
// task, move one or two, close one, store) and checked against what the input held.
// Meanwhile an "editor" may write the file at the worst moment, between a save's
// read and its rename: a hand edit in place, or a truncation written again (or not)
// while the store waits for the file to settle.
//
// Set VOMELTA_FUZZ_VERBOSE=1 to see the store's own messages, silenced by default.
#include "platform/base/DateUtils.h"
#include "platform/base/UserDefaults.h"
#include "settings/UAppConfig.h"
#include "settings/UConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Where the fuzzer's own verdicts go; the store's messages go to stderr.
FILE *g_report = nullptr;
std::unique_ptr<QTemporaryDir> g_dir;

[[noreturn]] void fail(const char *what, const QString &detail, const QByteArray &input)
{
    std::fprintf(g_report, "\nPreferencesFuzz: %s\n  %s\n  input (%lld bytes): %s\n", what,
                 qUtf8Printable(detail), static_cast<long long>(input.size()),
                 input.left(400).toPercentEncoding(" {}[]\":,.-_/\n").constData());
    std::fflush(g_report);
    std::abort();
}

#define CHECK(condition, detail)                                                                                  \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            fail("check failed: " #condition, (detail), input);                                                     \
    } while (false)

QString folder()
{
    return g_dir->filePath(QStringLiteral("home/vomelta"));
}

QString preferencesFile()
{
    return folder() + QStringLiteral("/vomelta.json");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QJsonObject> parsedObject(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QStringList asideFiles(const QString &pattern)
{
    return QDir(folder()).entryList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

QString shown(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("(absent)");
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), value}}).toJson(QJsonDocument::Compact));
}

// A move the window system could have made: away from the stored spot, never past the integer limits.
std::int32_t moved(std::int32_t value, int step)
{
    if (step > 0)
        return value == std::numeric_limits<std::int32_t>::max() ? value - 1 : value + 1;
    return value == std::numeric_limits<std::int32_t>::min() ? value + 1 : value - 1;
}

// What the editor does, chosen by the input.
enum class EditorMove { None, HandEdit, TruncateThenWrite, HalfThenRest, TruncateAndLeave, Count };

// Plays a user's editor that writes in place (truncate, then write) through its own descriptor.
class Editor
{
public:
    static inline const QString HandKey = QStringLiteral("hand edit");
    static inline const QJsonObject HandValue{{QStringLiteral("Line2Text"), QStringLiteral("手で書いた")}};

    explicit Editor(EditorMove move)
        : m_move(move)
    {
    }

    // Between the store's read and its rename: the first save meets the editor.
    void beforeRename()
    {
        if (m_done || m_move == EditorMove::None)
            return;
        m_done = true;
        const std::optional<QJsonObject> current = parsedObject(readFile(preferencesFile()));
        QJsonObject edited = current.value_or(QJsonObject());
        edited.insert(HandKey, HandValue);
        m_content = QJsonDocument(edited).toJson();
        switch (m_move) {
        case EditorMove::HandEdit:
            overwrite(m_content);
            break;
        case EditorMove::TruncateThenWrite:
        case EditorMove::TruncateAndLeave:
            overwrite(QByteArray());
            m_pending = m_move == EditorMove::TruncateThenWrite ? m_content : QByteArray();
            break;
        case EditorMove::HalfThenRest:
            overwrite(m_content.left(m_content.size() / 2));
            m_pending = m_content.mid(m_content.size() / 2);
            break;
        case EditorMove::None:
        case EditorMove::Count:
            break;
        }
    }

    // While the store waits for a half-written file to settle, the editor finishes.
    void settleWait()
    {
        if (m_pending.isEmpty())
            return;
        QFile file(preferencesFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(m_pending);
        m_pending.clear();
    }

    // Whether the file ends up with the editor's whole write.
    bool wrote() const { return m_done && m_move != EditorMove::TruncateAndLeave; }

private:
    static void overwrite(const QByteArray &data)
    {
        QFile file(preferencesFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(data);
    }

    EditorMove m_move;
    bool m_done = false;
    QByteArray m_content;
    QByteArray m_pending;
};

void savePosition(TConfig &config, QJsonObject &expected, const QJsonValue &before)
{
    config.X = moved(config.X, +1);
    config.Y = moved(config.Y, -1);
    config.Save(true);
    // A dictionary keeps every other key; an absent task is stored by its position.
    QJsonObject section = before.isObject() ? before.toObject() : QJsonObject();
    section.insert(QStringLiteral("X"), config.X);
    section.insert(QStringLiteral("Y"), config.Y);
    expected.insert(config.ID(), section);
}

void compareSections(const QJsonObject &expected, const QJsonObject &after, const QByteArray &input)
{
    QStringList keys = expected.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString &key : keys) {
        CHECK(after.value(key) == expected.value(key),
              QStringLiteral("section \"%1\": expected %2, stored %3")
                  .arg(key.left(80), shown(expected.value(key)).left(300), shown(after.value(key)).left(300)));
    }
}

// A top-level "X" marks the older single-task layout: every entry gives way to that one task.
void migrate(const QByteArray &input)
{
    TConfig config;
    {
        TAppConfig top{QString()};
        config.Load(QString());
        config.CreateNew();
        top.DeleteAll();
        config.Save(false);
    }
    CHECK(UserDefaults::standardUserDefaults().synchronize(), QStringLiteral("synchronize failed"));

    const QStringList copies = asideFiles(QStringLiteral("vomelta.json.before-removal*"));
    CHECK(copies.size() == 1, copies.join(u' '));
    CHECK(readFile(folder() + u'/' + copies.first()) == input, QStringLiteral("the copy differs from the input"));

    const std::optional<QJsonObject> after = parsedObject(readFile(preferencesFile()));
    CHECK(after.has_value(), QStringLiteral("the stored file is no JSON object"));
    CHECK(after->keys() == QStringList{config.ID()}, after->keys().join(u' ').left(300));
    const QJsonObject task = after->value(config.ID()).toObject();
    CHECK(task.value(QStringLiteral("X")) == QJsonValue(config.X), shown(task.value(QStringLiteral("X"))));
    CHECK(task.value(QStringLiteral("Y")) == QJsonValue(config.Y), shown(task.value(QStringLiteral("Y"))));
}

void useAndCheck(const QByteArray &input)
{
    // A file of blanks only holds no preferences, so it is read as an empty dictionary.
    const bool blank = input.trimmed().isEmpty();
    const std::optional<QJsonObject> before = blank ? std::optional(QJsonObject()) : parsedObject(input);

    const QStringList keys = TAppConfig(QString()).GetKeys();
    if (before) {
        QStringList expectedKeys = before->keys();
        QStringList listed = keys;
        expectedKeys.sort();
        listed.sort();
        CHECK(listed == expectedKeys, QStringLiteral("listed %1 keys, the file holds %2")
                                          .arg(listed.size())
                                          .arg(expectedKeys.size()));
    } else {
        CHECK(keys.isEmpty(), QStringLiteral("an unreadable file listed %1 keys").arg(keys.size()));
    }

    if (keys.contains(QStringLiteral("X"))) {
        migrate(input);
        return;
    }

    // A task without a name, or an entry that is no dictionary, stays as it is, never opened.
    std::vector<TConfig> tasks;
    for (const QString &key : keys) {
        if (key.isEmpty() || !UserDefaults::standardUserDefaults().dictionaryForKey(key))
            continue;
        tasks.emplace_back();
        tasks.back().Load(key);
    }

    QJsonObject expected = before.value_or(QJsonObject());
    const std::size_t seed = qHash(input);
    const std::size_t n = tasks.size();
    Editor editor(EditorMove((seed >> 25) % std::size_t(EditorMove::Count)));
    UserDefaults::SetBeforeRename([&editor] { editor.beforeRename(); });
    UserDefaults::SetSettleWait([&editor] { editor.settleWait(); });
    {
        // Half the runs store everything at the end, as the end of a run does.
        std::optional<UserDefaults::DeferredSynchronize> deferred;
        if (seed & 1)
            deferred.emplace(std::chrono::hours(1));
        if (n == 0) {
            TConfig fresh;
            fresh.CreateNew();
            savePosition(fresh, expected, QJsonValue());
        } else {
            const std::size_t first = (seed >> 1) % n;
            const std::size_t second = (seed >> 9) % n;
            const std::size_t closed = (first + 1 + (seed >> 17) % n) % n;
            savePosition(tasks[first], expected, before->value(tasks[first].ID()));
            if (second != first)
                savePosition(tasks[second], expected, before->value(tasks[second].ID()));
            if (closed != first && closed != second) {
                tasks[closed].Delete();
                expected.remove(tasks[closed].ID());
            }
        }
    }
    CHECK(UserDefaults::standardUserDefaults().synchronize(), QStringLiteral("synchronize failed"));
    UserDefaults::SetBeforeRename({});
    UserDefaults::SetSettleWait([] {});
    // The editor's write is merged, never lost; a truncation it never wrote again loses nothing either.
    if (editor.wrote())
        expected.insert(Editor::HandKey, Editor::HandValue);

    const QStringList corrupt = asideFiles(QStringLiteral("vomelta.json.corrupt*"));
    if (before) {
        CHECK(corrupt.isEmpty(), QStringLiteral("a readable file was kept aside"));
    } else {
        CHECK(corrupt.size() == 1, corrupt.join(u' '));
        CHECK(readFile(folder() + u'/' + corrupt.first()) == input,
              QStringLiteral("the file kept aside differs from the input"));
    }

    const std::optional<QJsonObject> after = parsedObject(readFile(preferencesFile()));
    CHECK(after.has_value(), QStringLiteral("the stored file is no JSON object"));
    compareSections(expected, *after, input);

    // What was stored reads back as stored, and a truncated file nobody wrote into is gone.
    UserDefaults::ResetStandardUserDefaults();
    CHECK(asideFiles(QStringLiteral("vomelta.json.truncated*")).isEmpty(), QStringLiteral("a blank file kept aside"));
    QStringList reread = TAppConfig(QString()).GetKeys();
    QStringList stored = after->keys();
    reread.sort();
    stored.sort();
    CHECK(reread == stored, QStringLiteral("read back %1 keys of %2").arg(reread.size()).arg(stored.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "Asia/Tokyo");
    g_report = stderr;
    if (qEnvironmentVariableIsEmpty("VOMELTA_FUZZ_VERBOSE")) {
        // The store says why it keeps a file aside, once per input; thousands of lines a second
        // would bury the fuzzer's report. libFuzzer and the sanitizers keep the real stderr:
        // the former took the FILE before this, the latter write to the descriptor.
        if (FILE *null = std::fopen("/dev/null", "w"))
            stderr = null;
    }
    // A memory file system where there is one: every save syncs to disk.
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                            : QDir::tempPath();
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/vomelta-fuzz-XXXXXX"));
    if (!g_dir->isValid()) {
        std::fprintf(g_report, "PreferencesFuzz: cannot make a folder in %s\n", qUtf8Printable(base));
        std::exit(1);
    }
    QDir(g_dir->path()).mkpath(QStringLiteral("system"));
    qputenv("XDG_CONFIG_HOME", g_dir->filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", g_dir->filePath(QStringLiteral("system")).toLocal8Bit());
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 30, 0, 250));
    Clock::SetSource([now] { return now; });
    // A file that looks half-written is read again at once: no sleeping between inputs.
    UserDefaults::SetSettleWait([] {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    {
        QFile file(preferencesFile());
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            fail("cannot write the input", preferencesFile(), input);
    }
    UserDefaults::ResetStandardUserDefaults();
    useAndCheck(input);
    UserDefaults::ResetStandardUserDefaults();
    return 0;
}
