// Start-up and quit of the real binary on a private Xvfb display: the time until
// every stored task's window is mapped, the resident memory, and the time from
// SIGTERM to the end of the process, once with positions that are already stored
// and once with every task lacking its position, so that each window must store it.
#include "E2eSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <benchmark/benchmark.h>

namespace {

// With positionsAsText, the positions are stored as texts: the windows stand where they
// would otherwise, and each has to store its position anew, as a number.
void writeTasks(const QString &folder, int count, bool positionsAsText = false)
{
    QDir(folder).mkpath(QStringLiteral("vomelta"));
    QJsonObject tasks;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("202612010900%1").arg(i, 5, 10, QLatin1Char('0'));
        QJsonObject task{{QStringLiteral("Scale"), 0.35}, {QStringLiteral("Line2Text"), id}};
        const int x = (i % 10) * 60;
        const int y = (i / 10) * 20;
        task.insert(QStringLiteral("X"), positionsAsText ? QJsonValue(QString::number(x)) : QJsonValue(x));
        task.insert(QStringLiteral("Y"), positionsAsText ? QJsonValue(QString::number(y)) : QJsonValue(y));
        tasks.insert(id, task);
    }
    QFile file(folder + QStringLiteral("/vomelta/vomelta.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(tasks).toJson());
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

void BM_StartToAllWindowsShown(benchmark::State &state)
{
    const int tasks = int(state.range(0));
    XServer server;
    XClient client(server.display());
    if (!server.isRunning() || !client.isConnected()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    qint64 rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        writeTasks(dir.path(), tasks);
        VomeltaRun run(server.display(), dir.path());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        run.start();
        const bool shown = waitUntil([&] { return int(client.windowsOf(run.pid()).size()) >= tasks; }, 60000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        if (!shown)
            state.SkipWithError("windows did not appear");
        rss = residentKiB(run.pid());
        run.terminate();
        state.ResumeTiming();
    }
    state.counters["rss_KiB"] = double(rss);
}
BENCHMARK(BM_StartToAllWindowsShown)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// From SIGTERM to the end of the process; arg 1 says whether every window has to store a new position.
void BM_QuitStoringPositions(benchmark::State &state)
{
    const int tasks = int(state.range(0));
    const bool newPositions = state.range(1) != 0;
    XServer server;
    XClient client(server.display());
    if (!server.isRunning() || !client.isConnected()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        writeTasks(dir.path(), tasks, newPositions);
        VomeltaRun run(server.display(), dir.path());
        run.start();
        if (!waitUntil([&] { return int(client.windowsOf(run.pid()).size()) >= tasks; }, 120000))
            state.SkipWithError("windows did not appear");
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const bool ended = run.terminate();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        QFile stored(dir.path() + QStringLiteral("/vomelta/vomelta.json"));
        stored.open(QIODevice::ReadOnly);
        const QJsonObject after = QJsonDocument::fromJson(stored.readAll()).object();
        if (!ended || after.size() != tasks || !after.begin()->toObject().value(QStringLiteral("X")).isDouble())
            state.SkipWithError("the quit did not store every task");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuitStoringPositions)->ArgsProduct({{1, 10, 100, 1000}, {0, 1}})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
