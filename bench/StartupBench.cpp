// Start-up of the real binary on a private Xvfb display: the time until every
// stored task's window is mapped, and the resident memory with ten windows.
#include "E2eSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

void writeTasks(const QString &folder, int count)
{
    QDir(folder).mkpath(QStringLiteral("vomelta"));
    QJsonObject tasks;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("202612010900%1").arg(i, 5, 10, QLatin1Char('0'));
        tasks.insert(id, QJsonObject{{QStringLiteral("X"), (i % 10) * 60}, {QStringLiteral("Y"), (i / 10) * 20},
                                     {QStringLiteral("Scale"), 0.35}, {QStringLiteral("Line2Text"), id}});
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
BENCHMARK(BM_StartToAllWindowsShown)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
