// EditorHighlightBench.cpp: restyling the Qt code editor at its 299,999-unit limit,
// split into colouring and applying, with a cursor-format batch as the alternative.
// Run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.
#include "BenchData.h"
#include "CodeEditor.h"
#include "JSONColoring.h"
#include "Palette.h"
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

QString readText(const std::string& name) {
    const std::string bytes = sablewick::bench::readBenchFile(name);
    return QString::fromStdString(bytes);
}

/// An editor holding the 299,999-unit workload, shown offscreen at a typical size.
struct Editor {
    Editor() : binding(readText("hl_300k.json")), view(sablewick::CodeEditorValue{&binding, true}) {
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
    bool atLimit() const {
        return view.textView()->document()->characterCount() - 1 == sablewick::editorHighlightLimit;
    }
    sablewick::TextBinding binding;
    sablewick::CodeEditor view;
};

void applyHighlighting(benchmark::State& state) {
    Editor editor;
    if (!editor.atLimit())
        return state.SkipWithError("hl_300k.json missing or not 299,999 units");
    for (auto _ : state) sablewick::applyHighlighting(editor.view.textView(), true);
}

// Colouring a text that is plain at the start of each pass: every block's
// format list is replaced, the worst case of one restyle.
void restyleFromPlain(benchmark::State& state) {
    Editor editor;
    if (!editor.atLimit())
        return state.SkipWithError("hl_300k.json missing or not 299,999 units");
    for (auto _ : state) {
        state.PauseTiming();
        sablewick::applyHighlighting(editor.view.textView(), false);
        state.ResumeTiming();
        sablewick::applyHighlighting(editor.view.textView(), true);
    }
}

// The same restyle followed by drawing the visible part, which lays out the
// blocks on screen again.
void applyHighlightingAndPaint(benchmark::State& state) {
    Editor editor;
    if (!editor.atLimit())
        return state.SkipWithError("hl_300k.json missing or not 299,999 units");
    for (auto _ : state) {
        sablewick::applyHighlighting(editor.view.textView(), true);
        editor.view.textView()->viewport()->repaint();
    }
}

// One typed character: the edit, the binding write and the full restyle.
void keystroke(benchmark::State& state) {
    Editor editor;
    if (!editor.atLimit())
        return state.SkipWithError("hl_300k.json missing or not 299,999 units");
    QPlainTextEdit* textView = editor.view.textView();
    QTextCursor cursor(textView->document());
    cursor.setPosition(1000);
    // Replacing one character keeps the text at the limit, so every key restyles.
    for (auto _ : state) {
        cursor.setPosition(1000);
        cursor.setPosition(1001, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral(" "));
    }
    if (editor.view.coordinator().restyleCount < int(state.iterations()))
        state.SkipWithError("keystrokes did not restyle");
}

void coloringOnly(benchmark::State& state) {
    const QString text = readText("hl_300k.json");
    for (auto _ : state) benchmark::DoNotOptimize(sablewick::editorColoring(text));
}

// The alternative batch: the same runs as document character formats through
// one cursor edit block (which also lands in the undo stack).
void cursorFormatBatch(benchmark::State& state) {
    Editor editor;
    if (!editor.atLimit())
        return state.SkipWithError("hl_300k.json missing or not 299,999 units");
    QPlainTextEdit* textView = editor.view.textView();
    textView->setUndoRedoEnabled(false);
    QTextDocument* document = textView->document();
    const auto appearance = sablewick::appearanceOf(textView->palette());
    for (auto _ : state) {
        const sablewick::StyledText colored =
            sablewick::editorColoring(sablewick::textViewString(textView));
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.setCharFormat(QTextCharFormat());
        for (const sablewick::StyleRun& run : colored.runs) {
            QTextCharFormat format;
            format.setForeground(sablewick::qColor(run.color, appearance));
            cursor.setPosition(int(run.start));
            cursor.setPosition(int(run.start + run.length), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
        cursor.endEditBlock();
    }
}

BENCHMARK(applyHighlighting)
    ->Name("EditorApplyHighlighting/hl_300k")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(restyleFromPlain)->Name("EditorRestyleFromPlain/hl_300k")->Unit(benchmark::kMillisecond);
BENCHMARK(applyHighlightingAndPaint)
    ->Name("EditorApplyHighlightingAndPaint/hl_300k")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->Name("EditorKeystroke/hl_300k")->Unit(benchmark::kMillisecond);
BENCHMARK(coloringOnly)->Name("EditorColoringOnly/hl_300k")->Unit(benchmark::kMillisecond);
BENCHMARK(cursorFormatBatch)
    ->Name("EditorCursorFormatBatch/hl_300k")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Drawing goes to the offscreen platform: no display needed, none used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
