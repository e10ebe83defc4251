/*
 * Benchmarks the main task window through its test access helpers: a timer tick with nothing to
 * update, the same tick on the system clock, a time-zone offset lookup, and one paint into a
 * scale-2 image. TTaskWindow builds and shows a TMainForm for each benchmark and tears it down at
 * the end. main sets the offscreen platform and scale factor 2 before the QApplication exists, so
 * each window's buffer is doubled.
 */
#include "../tests/app/MainFormAccess.h"
#include "TestEnvironment.h"

#include "app/UDummyForm.h"
#include "app/UMainForm.h"
#include "platform/base/DateUtils.h"
#include "platform/gui/Application.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// One shown task window of 600 x 400 (two sub texts) on a display of backing scale 2.
struct TTaskWindow
{
    TTaskWindow()
    {
        Application().SetMainForm(Application().CreateForm<TDummyForm>());
        TConfig Config;
        Config.Load(QStringLiteral("20261212103000250"));
        Config.SubText1 = QStringLiteral("サブタスク１");
        Config.SubText2 = QStringLiteral("サブタスク２");
        Form = Application().CreateForm<TMainForm>(Config, *DummyForm);
        Form->Show();
    }
    ~TTaskWindow()
    {
        // DeleteConfig runs while Form still points at a live window, before DestroyForms removes
        // the forms.
        Form->DeleteConfig();
        Application().DestroyForms();
    }

    // Environment is the only member with a constructor, so it is built before the constructor
    // body runs and destroyed after the destructor body, spanning the form's whole life.
    TestEnvironment Environment;
    TMainForm *Form = nullptr;
};

void BM_TimerTickWithoutChange(benchmark::State &State)
{
    TTaskWindow Task;
    for (auto _ : State)
        TMainFormAccess::Tick(*Task.Form);
    // Checked after the timed loop, so the ticks are not slowed by it; 10 is the day count this
    // task is expected to show.
    if (TMainFormAccess::RemainDays(*Task.Form) != 10)
        State.SkipWithError("unexpected day count");
}
BENCHMARK(BM_TimerTickWithoutChange)->Repetitions(5)->ReportAggregatesOnly(true);

// The same tick on the system's clock and time zone, as the program runs it.
void BM_TimerTickOnTheSystemClock(benchmark::State &State)
{
    TTaskWindow Task;
    Clock::Reset();
    for (auto _ : State)
        TMainFormAccess::Tick(*Task.Form);
}
BENCHMARK(BM_TimerTickOnTheSystemClock)->Repetitions(5)->ReportAggregatesOnly(true);

// One lookup of the time zone's offset, which the system clock makes at most once a second.
void BM_TimeZoneLookup(benchmark::State &State)
{
    qint64 Now = QDateTime::currentMSecsSinceEpoch();
    for (auto _ : State)
        benchmark::DoNotOptimize(QDateTime::fromMSecsSinceEpoch(++Now).offsetFromUtc());
}
BENCHMARK(BM_TimeZoneLookup)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FormPaint600x400AtScale2(benchmark::State &State)
{
    TTaskWindow Task;
    const QImage &Buffer = TMainFormAccess::Buffer(*Task.Form);
    // At backing scale 2 the 600 x 400 window needs a 1200 x 800 buffer; any other size means the
    // run is not at the scale this benchmark measures.
    if (Buffer.size() != QSize(1200, 800)) {
        State.SkipWithError("the buffer is not 1200 x 800");
        return;
    }
    QImage Screen(1200, 800, QImage::Format_ARGB32_Premultiplied);
    // With ratio 2, the 600 x 400 logical rectangle passed to Paint covers the whole 1200 x 800
    // image.
    Screen.setDevicePixelRatio(2.0);
    for (auto _ : State) {
        // Clearing each iteration and opening a new painter makes every paint start on a blank
        // image; the painter ends with the loop body.
        Screen.fill(Qt::transparent);
        QPainter Canvas(&Screen);
        TMainFormAccess::Paint(*Task.Form, Canvas, QRectF(0, 0, 600, 400));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormPaint600x400AtScale2)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Both variables must be set before QApplication is constructed, because Qt reads them then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
