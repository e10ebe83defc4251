// Start-up, idle and quit of the real binary on a private Xvfb display, bare and under
// openbox with picom, side by side with a plain Qt program that opens as many frameless
// windows (plain_windows), started the same way on the same display.
//
// For each program and number of tasks: the time from the start until every window is
// mapped (counted from MapNotify events on the root, without asking the server anything
// meanwhile), the CPU time until the program is idle (its CPU time stops growing), the
// CPU it then takes per second of idling, its resident memory, the time from SIGTERM to
// its end, and what it writes to the preferences file while it quits. Every figure is
// also given as a ratio to the plain program's in the same run.
#include "Desktop.h"
#include "E2eSupport.h"

#include "platform/base/DateUtils.h"
#include "platform/base/FontSubstitution.h"
#include "render/UCountdownImage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

enum class TProgram { Plain, Vomelta };
enum class TSession { Bare, OpenboxPicom };

// Where task i stands; plain_windows places its windows alike. Twenty columns and thirty-six
// rows of places on the 1280 x 800 screen, taken again and again: the program moves a window
// that would stand off the screen into it, and the plain program would not.
QPoint placeOf(int i)
{
    return QPoint((i % 20) * 60, (i / 20 % 36) * 20);
}

QString taskId(int i)
{
    return QStringLiteral("202612010900%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The positions are stored as texts: the windows stand where numbers would put them, and
// each stores its position anew at the quit, as after a session of moving them about.
void writeTasks(const QString &folder, int count)
{
    QDir(folder).mkpath(QStringLiteral("vomelta"));
    QJsonObject tasks;
    for (int i = 0; i < count; ++i) {
        const QJsonObject task{{QStringLiteral("Scale"), 0.35}, {QStringLiteral("Line2Text"), taskId(i)},
                               {QStringLiteral("X"), QString::number(placeOf(i).x())},
                               {QStringLiteral("Y"), QString::number(placeOf(i).y())}};
        tasks.insert(taskId(i), task);
    }
    QFile file(folder + QStringLiteral("/vomelta/vomelta.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(tasks).toJson());
}

// ---- What /proc tells about the process -------------------------------------------------

// User and system time of the whole process, exited threads included.
double cpuMsecs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command may hold blanks; the fields after it are counted from its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The run time of each live thread in nanoseconds: finer than the clock ticks of cpuMsecs.
std::map<QString, double> threadsCpuNsecs(qint64 pid)
{
    std::map<QString, double> result;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + thread + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            result[thread] = schedstat.readAll().split(' ').first().toDouble();
    }
    return result;
}

// What the threads alive at the end ran since before (a thread pool's thread may end between).
double cpuNsecsSince(const std::map<QString, double> &before, qint64 pid)
{
    double total = 0;
    for (const auto &[thread, now] : threadsCpuNsecs(pid)) {
        const auto then = before.find(thread);
        total += now - (then != before.end() ? then->second : 0.0);
    }
    return total;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Idle: over the last second the process ran for less than a hundredth of it and ten
// microseconds per window (a one-second timer per window takes a few). A bounded poll of
// /proc, which costs the display nothing.
bool waitUntilIdle(qint64 pid, int windows, int msecs)
{
    constexpr int Step = 50;
    constexpr int Span = 1000;
    constexpr std::size_t Steps = Span / Step;
    const double quiet = Span * 1e6 / 100 + windows * 10e3;
    std::vector<std::map<QString, double>> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
        if (seen.size() > Steps && cpuNsecsSince(seen[seen.size() - Steps], pid) < quiet)
            return true;
        seen.push_back(threadsCpuNsecs(pid));
        QThread::msleep(Step);
    }
    return false;
}

// ---- Map events -------------------------------------------------------------------------

// Counts the program's windows as they are mapped, from the events of the root's
// substructure alone. A window manager's frame (a child of the root that holds one of the
// program's windows) stands for the window it holds: openbox maps the client, then the frame.
// The program's windows are those of an X client that was not there when Arm was called.
class TMapWatch final
{
public:
    explicit TMapWatch(const QString &display)
        : FConnection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(FConnection))
            return;
        const xcb_setup_t *setup = xcb_get_setup(FConnection);
        FRoot = xcb_setup_roots_iterator(setup).data->root;
        FClientMask = ~setup->resource_id_mask;
        const quint32 events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &events);
        xcb_flush(FConnection);
    }
    ~TMapWatch() { xcb_disconnect(FConnection); }
    TMapWatch(const TMapWatch &) = delete;
    TMapWatch &operator=(const TMapWatch &) = delete;

    bool isConnected() const { return !xcb_connection_has_error(FConnection); }
    int Mapped() const { return int(FMapped.size()); }

    // Before the program starts: takes note of the clients already on the display.
    void Arm()
    {
        FKnownClients.clear();
        FFrames.clear();
        FMapped.clear();
        FKnownClients.insert(xcb_generate_id(FConnection) & FClientMask);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                FKnownClients.insert(children[i] & FClientMask);
            std::free(tree);
        }
        // What is still queued belongs to earlier runs.
        while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection))
            std::free(event);
    }

    // Waits on the connection until count windows of the program are mapped.
    bool WaitForMapped(int count, int msecs)
    {
        QElapsedTimer clock;
        clock.start();
        while (int(FMapped.size()) < count) {
            const qint64 left = msecs - clock.elapsed();
            if (left <= 0 || xcb_connection_has_error(FConnection))
                return false;
            pollfd descriptor{xcb_get_file_descriptor(FConnection), POLLIN, 0};
            ::poll(&descriptor, 1, int(left));
            while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
                Take(event);
                std::free(event);
            }
        }
        return true;
    }

private:
    bool IsProgram(xcb_window_t window) const { return !FKnownClients.contains(window & FClientMask); }

    void Take(const xcb_generic_event_t *event)
    {
        switch (event->response_type & 0x7F) {
        case XCB_REPARENT_NOTIFY: {
            const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
            if (reparent->parent != FRoot && IsProgram(reparent->window))
                FFrames.insert(reparent->parent, reparent->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (IsProgram(map->window))
                FMapped.insert(map->window);
            else if (const auto frame = FFrames.constFind(map->window); frame != FFrames.cend())
                FMapped.insert(*frame);
            break;
        }
        default:
            break;
        }
    }

    xcb_connection_t *FConnection;
    xcb_window_t FRoot = 0;
    quint32 FClientMask = 0;
    QSet<quint32> FKnownClients;
    QHash<xcb_window_t, xcb_window_t> FFrames;
    QSet<xcb_window_t> FMapped;
};

// What the process has written to files, in bytes (whole pages, as the page cache counts).
qint64 fileWriteBytes(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}

// Waits for the end of the process without reaping it: its accounts stay readable until
// the QProcess collects it.
bool waitForExit(qint64 pid, int msecs)
{
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (descriptor < 0)
        return false;
    pollfd exited{descriptor, POLLIN, 0};
    const bool ended = ::poll(&exited, 1, msecs) == 1;
    ::close(descriptor);
    return ended;
}

// ---- One run ----------------------------------------------------------------------------

struct TFigures
{
    double StartMs = 0;     // from the start until every window is mapped
    double CpuToIdleMs = 0; // CPU time until the program is idle
    double IdlePerMille = 0; // CPU per second of idling, in thousandths of one core
    double QuitMs = 0;      // from SIGTERM to the end of the process
    qint64 QuitBytes = 0;   // written to files during the quit, in whole pages
    qint64 FileBytes = 0;   // the preferences file after the quit
    qint64 RssKiB = 0;
};

constexpr int IdleSettleMs = 2000;
constexpr int IdleMeasureMs = 5000;

std::optional<TFigures> run(TProgram program, int tasks, const QString &display, TMapWatch &watch, QString &error)
{
    QTemporaryDir dir;
    VomeltaRun process(display, dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("vomelta"));
    if (program == TProgram::Vomelta) {
        writeTasks(dir.path(), tasks);
    } else {
        process.setProgram(QStringLiteral(PLAIN_WINDOWS_BINARY));
        process.setArguments({QString::number(tasks)});
    }
    TFigures figures;
    watch.Arm();
    QElapsedTimer clock;
    clock.start();
    if (!process.start()) {
        error = QStringLiteral("did not start");
        return std::nullopt;
    }
    const qint64 pid = process.pid();
    // A window manager takes its time: openbox maps a thousand windows in about a minute.
    if (!watch.WaitForMapped(tasks, 30000 + 200 * tasks)) {
        error = QStringLiteral("%1 of the windows were mapped").arg(watch.Mapped());
        return std::nullopt;
    }
    figures.StartMs = double(clock.nsecsElapsed()) / 1e6;
    if (!waitUntilIdle(pid, tasks, 60000 + 20 * tasks)) {
        error = QStringLiteral("never idle");
        return std::nullopt;
    }
    figures.CpuToIdleMs = cpuMsecs(pid);
    // What the start leaves to do (the last exposures, Qt's delayed work) dies down first.
    QThread::msleep(IdleSettleMs);
    const std::map<QString, double> before = threadsCpuNsecs(pid);
    QThread::msleep(IdleMeasureMs);
    figures.IdlePerMille = cpuNsecsSince(before, pid) / 1e6 / IdleMeasureMs * 1000.0;
    figures.RssKiB = residentKiB(pid);

    const qint64 writtenBefore = fileWriteBytes(pid);
    clock.restart();
    ::kill(pid_t(pid), SIGTERM);
    if (!waitForExit(pid, 60000 + 20 * tasks)) {
        error = QStringLiteral("did not end");
        return std::nullopt;
    }
    figures.QuitMs = double(clock.nsecsElapsed()) / 1e6;
    figures.QuitBytes = fileWriteBytes(pid) - writtenBefore;
    figures.FileBytes = QFileInfo(dir.path() + QStringLiteral("/vomelta/vomelta.json")).size();
    process.waitForEnd(10000);
    if (process.exitCode() != 0) {
        error = QStringLiteral("ended with %1").arg(process.exitCode());
        return std::nullopt;
    }
    return figures;
}

// ---- The picture, for what a task costs beyond it ---------------------------------------

// The thread's CPU time for one countdown picture of a benchmark task (scale 0.35, no sub text).
double pictureMs()
{
    constexpr int Count = 40;
    QImage buffer;
    timespec from{}, to{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
    for (int i = 0; i < Count; ++i) {
        TConfig config;
        config.Line1Text = QStringLiteral("納期");
        config.Line2Text = taskId(i);
        config.Line1Font = DefaultFontFamily;
        config.Line2Font = DefaultFontFamily;
        config.Color = 0xFFFE0000;
        config.SetScale(0.35f);
        DrawCountdown(config, 10, 209, 69, 1, buffer);
        benchmark::DoNotOptimize(buffer.constBits());
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
    return (double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6) / Count;
}

double PictureMs = 0;

struct TRow
{
    TSession Session;
    int Tasks;
    TFigures Plain;
    TFigures Vomelta;
};
std::vector<TRow> Rows;

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

void BM_StartIdleQuit(benchmark::State &state)
{
    const int tasks = int(state.range(0));
    const auto session = TSession(state.range(1));
    XServer server;
    XClient client(server.display());
    TMapWatch watch(server.display());
    if (!server.isRunning() || !client.isConnected() || !watch.isConnected()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    QTemporaryDir home;
    Desktop desktop(server.display(), home.path(), client);
    if (session == TSession::OpenboxPicom
        && (!desktop.startWindowManager(WindowManager::Openbox) || !desktop.startCompositor(Compositor::Picom))) {
        state.SkipWithError("openbox or picom did not start");
        return;
    }
    for (auto _ : state) {
        QString error;
        const auto plain = run(TProgram::Plain, tasks, server.display(), watch, error);
        const auto vomelta = plain ? run(TProgram::Vomelta, tasks, server.display(), watch, error)
                                   : std::optional<TFigures>();
        if (!vomelta) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 tasks: %2").arg(tasks).arg(error)));
            return;
        }
        state.SetIterationTime(vomelta->StartMs / 1e3);
        Rows.push_back(TRow{session, tasks, *plain, *vomelta});
        state.counters["start_ms"] = vomelta->StartMs;
        state.counters["start_x"] = ratio(vomelta->StartMs, plain->StartMs);
        state.counters["cpu_ms"] = vomelta->CpuToIdleMs;
        state.counters["cpu_x"] = ratio(vomelta->CpuToIdleMs, plain->CpuToIdleMs);
        state.counters["idle_permille"] = vomelta->IdlePerMille;
        state.counters["idle_x"] = ratio(vomelta->IdlePerMille, plain->IdlePerMille);
        state.counters["quit_ms"] = vomelta->QuitMs;
        state.counters["quit_x"] = ratio(vomelta->QuitMs, plain->QuitMs);
        state.counters["file_KiB"] = double(vomelta->FileBytes) / 1024.0;
        state.counters["quit_KiB"] = double(vomelta->QuitBytes) / 1024.0;
        state.counters["rss_KiB"] = double(vomelta->RssKiB);
    }
}
BENCHMARK(BM_StartIdleQuit)
    ->ArgsProduct({{1, 10, 100, 1000, 5000}, {int(TSession::Bare), int(TSession::OpenboxPicom)}})
    ->ArgNames({"tasks", "openbox_picom"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The figures side by side: the program's, the plain program's, and their ratio; per task,
// what start-up CPU and quit cost, and what a task costs beyond its picture.
void printTable()
{
    if (Rows.empty())
        return;
    std::printf("\none countdown picture (scale 0.35): %.2f ms of CPU\n\n", PictureMs);
    std::printf("%-14s %5s | %9s %9s %6s | %9s %9s %6s | %7s %7s %6s | %8s %8s %6s | %8s %8s | %8s %8s | %9s %9s\n",
                "session", "tasks", "start ms", "plain", "x", "cpu ms", "plain", "x", "idle‰", "plain", "x",
                "quit ms", "plain", "x", "quit KiB", "file KiB", "cpu/task", "quit/tsk", "beyond ms", "KiB/task");
    for (const TRow &row : Rows) {
        const TFigures &v = row.Vomelta;
        const TFigures &p = row.Plain;
        const double n = row.Tasks;
        std::printf("%-14s %5d | %9.0f %9.0f %6.2f | %9.0f %9.0f %6.2f | %7.2f %7.2f %6.2f | %8.0f %8.0f %6.2f | "
                    "%8.0f %8.1f | %8.2f %8.3f | %9.2f %9.1f\n",
                    row.Session == TSession::Bare ? "bare" : "openbox+picom", row.Tasks, v.StartMs, p.StartMs,
                    ratio(v.StartMs, p.StartMs), v.CpuToIdleMs, p.CpuToIdleMs, ratio(v.CpuToIdleMs, p.CpuToIdleMs),
                    v.IdlePerMille, p.IdlePerMille, ratio(v.IdlePerMille, p.IdlePerMille), v.QuitMs, p.QuitMs,
                    ratio(v.QuitMs, p.QuitMs), double(v.QuitBytes) / 1024.0, double(v.FileBytes) / 1024.0, v.CpuToIdleMs / n,
                    v.QuitMs / n, (v.CpuToIdleMs - p.CpuToIdleMs) / n - PictureMs,
                    double(v.RssKiB - p.RssKiB) / n);
    }
    std::printf("\nx: the program's figure over the plain program's; idle‰: CPU per second of idling in thousandths\n"
                "of a core; quit KiB: written to files during the quit (whole pages, the folder's\n"
                "included), beside the size of the preferences file; beyond ms: start-up\n"
                "CPU per task above the plain program's, less one picture; KiB/task: resident memory above it.\n");
}

} // namespace

int main(int argc, char **argv)
{
    // The picture is drawn here too, for what a task costs beyond it: fonts, no display.
    // The programs measured get their own platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    PictureMs = pictureMs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
