// Opening the Generator node's panel on a date generator, as the inspector does on a selection:
// the time-zone popup lists every known zone with its abbreviation now and the locale popup
// every locale dates can be formatted in. Goal: under 100 ms from making the panel to its first
// laid-out frame.

#include "graph/Project.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/ui/DateGeneratorController.h"
#include "nodes/transform/ui/GeneratorNodeProperties.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

using namespace ulvo;

namespace {

void BM_GeneratorPanelOpenOnDate(benchmark::State &state)
{
    auto project = std::make_shared<Project>();
    auto node = Node::make<GeneratorNode>();
    project->insert(node);
    int zones = 0;
    int locales = 0;
    for (auto _ : state) {
        GeneratorNodeProperties panel;
        panel.resize(480, 720);
        panel.inspect(node, project);
        panel.show();
        QApplication::processEvents();
        const auto *date = panel.findChild<DateGeneratorController *>();
        zones = date->timeZonePopUp()->count();
        locales = date->localePopUp()->count();
        benchmark::DoNotOptimize(zones);
    }
    state.counters["zones"] = zones;
    state.counters["locales"] = locales;
}
BENCHMARK(BM_GeneratorPanelOpenOnDate)->Unit(benchmark::kMillisecond);

} // namespace
