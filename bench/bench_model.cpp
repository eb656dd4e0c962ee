/*
 * Times how fast PlaybackModel takes in player events, without opening a file. One benchmark
 * replays a prepared mix of property changes, the other sends a single rising position per
 * iteration. Each builds its own Fixture outside the timed loop and terminates the engine before
 * the fixture goes.
 */
#include "DefaultsStore.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// What libmpv reports while a file plays: mostly positions, now and then counters, the
// estimated frame rate and the cache state.
std::vector<MpvEvent> playbackStream(std::size_t count)
{
    using MpvEvents::Property;
    std::vector<MpvEvent> events;
    events.reserve(count);
    double position = 0;
    // The size is tested only between steps, and a step adds one, three or four events, so the
    // result can exceed count by up to three.
    for (std::size_t i = 0; events.size() < count; ++i) {
        position += 1.0 / 60.0;
        events.emplace_back(Property{MpvProperty::timePos, MpvValue::number(position)});
        if (i % 30 == 0) {
            events.emplace_back(Property{MpvProperty::estimatedFps, MpvValue::number(59.94)});
            // Integer division raises the counter once per 600 steps: 0 up to i = 599, then 1.
            events.emplace_back(Property{MpvProperty::outputDrops,
                                         MpvValue::integer(static_cast<std::int64_t>(i / 600))});
        }
        if (i % 240 == 0) {
            events.emplace_back(Property{MpvProperty::pausedForCache, MpvValue::flag(false)});
        }
    }
    return events;
}

struct Fixture {
    // Declared first, so the directory outlives the store and model that use its path.
    QTemporaryDir home;
    DefaultsStore defaults{home.filePath(QStringLiteral("Brontel.json"))};
    PlaybackModel model{{.defaults = &defaults, .diagnosticsDirectory = home.path()}};
};

void BM_propertyChanges(benchmark::State& state)
{
    Fixture fixture;
    const auto events = playbackStream(4096);
    for (auto _ : state) {
        for (const MpvEvent& event : events) {
            fixture.model.handle(event);
        }
        // Start over so the position keeps moving forward from zero.
        fixture.model.handle(MpvEvents::StartFile{});
    }
    // Counts the real stream length; the StartFile in each pass is timed but not counted.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
    fixture.model.engine().terminate({});
}
BENCHMARK(BM_propertyChanges)->Unit(benchmark::kMicrosecond);

void BM_timePosChange(benchmark::State& state)
{
    Fixture fixture;
    double position = 0;
    for (auto _ : state) {
        // Never reset, so no position repeats the one before.
        position += 1.0 / 60.0;
        fixture.model.handle(MpvEvents::Property{MpvProperty::timePos, MpvValue::number(position)});
    }
    state.SetItemsProcessed(state.iterations());
    fixture.model.engine().terminate({});
}
BENCHMARK(BM_timePosChange);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
