// The colour edit control's model alone, on a fake host that draws nothing
// (no widget, no Qt, no screen), on a large C file: opening and colouring
// it, and one typed character with its recolouring and the model's paint
// calls at the start, middle and end (a comment opener typed at the top,
// which recolours everything, is measured apart). A key typed into the IDE
// on screen is timed by zek_ide_windows_benchmarks'
// BM_IdeTypingOnScreenBesidePlainEditor.
#include "compiler/ide/editor/benchmarks/c_file_text.h"
#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/syntax_colouring.h"
#include "compiler/ide/editor/tests/c_editor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kLines = 100000;

const std::string& c_file() {
    static const std::string text = zek_bench::generated_c_file(kLines);
    return text;
}


void BM_OpenAndColour100kLines(benchmark::State& state) {
    for (auto _ : state) {
        FakeEdit e(0, 40, 100);
        e.host.recording = false;
        e.set(c_file());
        give_text_format(e, kTestFormats);
        colorize_range(e.edit, kTestFormats, 0, -1);
        e.host.paint();
        benchmark::DoNotOptimize(e.edit.view()->line_count());
    }
    zek_bench::report_peak_memory(state);
}
BENCHMARK(BM_OpenAndColour100kLines)->Unit(benchmark::kMillisecond);

// One character typed where the caret stands and taken back again, each with
// its recolouring and the model's paint of what it invalidated into the fake
// host's surface.
void type_and_take_back(benchmark::State& state, CEditor& editor, std::int32_t line, char ch) {
    const auto start = static_cast<std::int32_t>(editor.e.send(EM_LINEINDEX, static_cast<WPARAM>(line)));
    for (auto _ : state) {
        set_selection(editor.e.edit, start + 8, start + 8);
        editor.type(ch);
        editor.e.host.paint();
        editor.backspace();
        editor.e.host.paint();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// An editor of the file, its records of the opening dropped.
CEditor& quiet(CEditor& editor) {
    editor.e.host.recording = false;
    editor.e.host.sent.clear();
    editor.e.host.draws.clear();
    editor.e.host.paint();
    return editor;
}

CEditor& open_editor() {
    static CEditor editor(c_file());
    return quiet(editor);
}

// A key in the model alone on the fake host: not what a user waits for.
void BM_ModelOnFakeHostTypeRecolour(benchmark::State& state) {
    CEditor& editor = open_editor();
    const auto line = static_cast<std::int32_t>(state.range(0));
    editor.e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, line)));
    type_and_take_back(state, editor, line + 4, 'x');
}
BENCHMARK(BM_ModelOnFakeHostTypeRecolour)->Arg(0)->Arg(kLines / 2)->Arg(kLines - 20)->Unit(benchmark::kMillisecond);

// '*' typed after the '/' of "x / y" at the top: the opened comment runs to
// the next closer (the end of the text in a file without block comments),
// and deleting it recolours the same stretch back.
void BM_CommentOpenerAtTheTop(benchmark::State& state) {
    static CEditor with_blocks("int x = a / b;\r\n" + c_file());
    static CEditor without_blocks("int x = a / b;\r\n" + zek_bench::generated_c_file(kLines, false));
    CEditor& opened = state.range(0) != 0 ? with_blocks : without_blocks;
    CEditor& editor = quiet(opened);
    editor.e.send(WM_VSCROLL, static_cast<WPARAM>(make_long64(SB_THUMBTRACK, 0)));
    for (auto _ : state) {
        set_selection(editor.e.edit, 11, 11);
        editor.type('*');
        editor.e.host.paint();
        editor.backspace();
        editor.e.host.paint();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CommentOpenerAtTheTop)->ArgName("block_comments")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole file as one line of 2.5 million characters (its breaks and line
// comments taken out, so that words are coloured all along): opened,
// coloured and painted.
void BM_OpenAndColourOneLongLine(benchmark::State& state) {
    std::string line = c_file();
    std::erase(line, '\r');
    std::replace(line.begin(), line.end(), '\n', ' ');
    for (std::size_t at = line.find("//"); at != std::string::npos; at = line.find("//", at)) {
        line.replace(at, 2, "  ");
    }
    for (auto _ : state) {
        FakeEdit e(0, 40, 100);
        e.host.recording = false;
        e.set(line);
        give_text_format(e, kTestFormats);
        colorize_range(e.edit, kTestFormats, 0, -1);
        e.host.paint();
        benchmark::DoNotOptimize(e.edit.view()->line_at(0)->runs().size());
    }
}
BENCHMARK(BM_OpenAndColourOneLongLine)->Unit(benchmark::kMillisecond);

// Large edits: the whole file pasted into the middle of itself, then the whole
// text selected and deleted; both move the line index once, not per line.
void BM_PasteAndDeleteAllOf100kLines(benchmark::State& state) {
    for (auto _ : state) {
        FakeEdit e(0, 40, 100);
        e.host.recording = false;
        e.set(c_file());
        e.host.clip.m_text = c_file();
        set_selection(e.edit, 100, 100);
        e.send(WM_PASTE);
        e.key('A', {VK_CONTROL});
        e.key(VK_DELETE);
        benchmark::DoNotOptimize(e.edit.view()->line_count());
    }
}
BENCHMARK(BM_PasteAndDeleteAllOf100kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
