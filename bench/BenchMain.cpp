#include "output/viewer/TextViewOutputController.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char **argv)
{
    // First, as the program does: the allocator's thresholds decide whether a big text's buffer
    // grows by remapping or by copying on the main thread.
    ulvo::TextViewOutputController::settleAllocator();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
