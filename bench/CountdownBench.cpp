/*
 * Times DrawCountdown as it composes a 600-pixel-wide countdown picture for the default task and
 * three variants: two sub texts at height 400, a seven-digit day count, and backing scale 2. Every
 * case goes through Compose, which redraws into one QImage held across iterations. main prepares
 * an offscreen Qt application with font substitutions before any benchmark runs.
 */
#include "DefaultTask.h"

#include "platform/base/FontSubstitution.h"
#include "render/UCountdownImage.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void Compose(benchmark::State &State, const TConfig &Config, int Days, int Height, float BackingScale)
{
    QImage Buffer;
    for (auto _ : State) {
        DrawCountdown(Config, Days, 600, Height, BackingScale, Buffer);
        // Buffer is declared outside the loop and filled by reference each time; DoNotOptimize on
        // its bits keeps the drawing from being dropped.
        benchmark::DoNotOptimize(Buffer.constBits());
    }
}

void BM_DefaultTask(benchmark::State &State)
{
    Compose(State, DefaultTask(), 10, 200, 1);
}

void BM_TwoSubTexts(benchmark::State &State)
{
    TConfig Config = DefaultTask();
    Config.SubText1 = QStringLiteral("資料をまとめる");
    Config.SubText2 = QStringLiteral("見積もりを送る");
    Compose(State, Config, 10, 400, 1);
}

void BM_SevenDigits(benchmark::State &State)
{
    Compose(State, DefaultTask(), 1234567, 200, 1);
}

void BM_BackingScale2(benchmark::State &State)
{
    Compose(State, DefaultTask(), 10, 200, 2);
}

} // namespace

BENCHMARK(BM_DefaultTask)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_TwoSubTexts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SevenDigits)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_BackingScale2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char **argv)
{
    // The picture needs fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    // Installed before any benchmark, so every case draws with the same font setup.
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the run with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
