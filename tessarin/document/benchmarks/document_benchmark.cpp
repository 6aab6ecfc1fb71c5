// How long a flowchart of 1000 icons takes to save to and load from its .tsf
// file (goal: both together within 50 ms), and to become its C text.
#include "tessarin/document/document.h"

#include "platform/file.h"
#include "tessarin/document/requests.h"

#include <benchmark/benchmark.h>

namespace {

// Every kind of icon that can stand any number of times in a macro.
constexpr int kIconKinds[] = {ID_INSERT_INPUT,       ID_INSERT_OUTPUT,    ID_INSERT_DELAY,
                              ID_INSERT_DECISION,    ID_INSERT_LOOP,      ID_INSERT_MACRO_CALL,
                              ID_INSERT_CALCULATION, ID_INSERT_INTERRUPT, ID_INSERT_C_CODE};

std::unique_ptr<CKelvarDoc> large_flowchart(int icons) {
    auto doc = std::make_unique<CKelvarDoc>(ZEK_BIN_DIR);
    if (!doc->OnNewDocument()) return nullptr;
    KVFlowline& main = *doc->GetMainMacro();
    for (int i = 0; i < icons; ++i) {
        std::unique_ptr<KVCommand> icon = main.CreateIcon(kIconKinds[i % std::size(kIconKinds)]);
        if (!icon) return nullptr;
        main.InsertAtEnd(std::move(icon));
    }
    return doc;
}

void save_and_load1000_icons(benchmark::State& state) {
    auto doc = large_flowchart(1000);
    if (!doc) {
        state.SkipWithError("the icons cannot be made");
        return;
    }
    const std::string folder = platform::make_temporary_folder("tessarin-bench-");
    const std::string file = folder + "/large.tsf";
    for (auto _ : state) {
        bool ok = doc->OnSaveDocument(file);
        CKelvarDoc back(ZEK_BIN_DIR);
        ok = back.OnOpenDocument(file) && ok;
        if (!ok) state.SkipWithError("the flowchart did not survive");
    }
    platform::remove_folder_tree(folder);
}
BENCHMARK(save_and_load1000_icons)->Unit(benchmark::kMillisecond);

void generate_c1000_icons(benchmark::State& state) {
    auto doc = large_flowchart(1000);
    if (!doc) {
        state.SkipWithError("the icons cannot be made");
        return;
    }
    for (auto _ : state) {
        auto text = doc->generate_c_text();
        if (!text) state.SkipWithError("no C text");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(generate_c1000_icons)->Unit(benchmark::kMillisecond);

}  // namespace
