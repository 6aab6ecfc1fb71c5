// How long the archive takes to write and read back a flowline of 1000 icons
// (every tenth a box holding two icons), the bulk of saving and loading a
// large flowchart.
#include "tessarin/document/archive.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/tests/test_icons.h"

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<KVFlowline> large_flowline() {
    auto flowline = std::make_unique<KVFlowline>();
    flowline->InitMacro("Main");
    // The counter takes 334 values, 0 to 999 in steps of 3. The 34 multiples of 30 add a box with
    // two icons, the other 300 add three icons each: 34 + 68 + 900 = 1002 in all, 934 of them
    // directly in the flowline.
    for (int i = 0; i < 1000; i += 3) {
        if (i % 10 == 0) {
            auto box = std::make_unique<TestBox>("Main");
            box->branch().InsertAtEnd(std::make_unique<TestIcon>("inner " + std::to_string(i)));
            box->branch().InsertAtEnd(std::make_unique<TestIcon>("second " + std::to_string(i)));
            flowline->InsertAtEnd(std::move(box));
        } else {
            flowline->InsertAtEnd(std::make_unique<TestIcon>("icon " + std::to_string(i)));
            flowline->InsertAtEnd(std::make_unique<TestIcon>("next " + std::to_string(i)));
            flowline->InsertAtEnd(std::make_unique<TestIcon>("last " + std::to_string(i)));
        }
    }
    return flowline;
}

void write_and_read_flowline(benchmark::State& state) {
    // Reading refuses a class name that the registry lacks, so the test classes are registered
    // before the first pass.
    register_test_icon_classes();
    const std::unique_ptr<KVFlowline> flowline = large_flowline();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Each pass needs a new archive: one that had already written this flowline would write
        // just a short tag for it.
        Archive out = Archive::for_writing();
        out.WriteObject(flowline.get());
        // The size is taken before take_bytes moves the buffer away.
        bytes = out.bytes().size();
        Archive in = Archive::for_reading(out.take_bytes());
        std::unique_ptr<KVFlowline> read = in.read_object_as<KVFlowline>();
        benchmark::DoNotOptimize(read.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["icons"] = static_cast<double>(flowline->icons().size());
}
BENCHMARK(write_and_read_flowline)->Unit(benchmark::kMicrosecond);

}  // namespace
