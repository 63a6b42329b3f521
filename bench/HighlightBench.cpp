// HighlightBench.cpp: token colouring in both flavours, and the ICU reference
// matches for comparison.
// Run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.
#include "presentation/Highlighting.h"

#include "BenchData.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the file's bytes through plainCodeText and keeps only its text, because the colouring
// functions below take UTF-16 views. The colour helper calls this before its loop, so neither the
// reading nor the conversion is timed.
std::u16string readUTF16(const std::string& name) {
    const std::string bytes = sablewick::bench::readBenchFile(name);
    return sablewick::plainCodeText(std::string_view(bytes)).text;
}

// Colour is a template parameter, so each lambda is called directly, without the cost of a
// type-erased wrapper. The result is a temporary, so each timed pass includes building and
// destroying it.
template <typename Colour>
void colour(benchmark::State& state, const std::string& name, Colour&& colourText) {
    const std::u16string text = readUTF16(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(colourText(std::u16string_view(text)));
    }
    // Counts UTF-16 code units, not file bytes: a character outside the basic plane adds two.
    state.counters["units"] = static_cast<double>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    using sablewick::highlightedJSON;
    using sablewick::highlightedPreview;
    using sablewick::tokenMatchesICU;
    using sablewick::tokenRuns;
    for (const char* name : {"hl_300k.json", "hl_1_5m.json"}) {
        const std::string file = name;
        // The lambda copies file because the body runs later, inside RunSpecifiedBenchmarks, when
        // this loop's string no longer exists.
        benchmark::RegisterBenchmark(("highlightedJSON/" + file).c_str(), [file](
                                                                              benchmark::State& s) {
            colour(s, file, [](std::u16string_view t) { return highlightedJSON(t); });
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("tokenRuns/" + file).c_str(), [file](benchmark::State& s) {
            colour(s, file, [](std::u16string_view t) { return tokenRuns(t); });
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("tokenMatchesICU/" + file).c_str(), [file](
                                                                              benchmark::State& s) {
            colour(s, file, [](std::u16string_view t) { return tokenMatchesICU(t); });
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("highlightedPreview/preview_14.txt", [](benchmark::State& s) {
        colour(s, "preview_14.txt", [](std::u16string_view t) { return highlightedPreview(t); });
    })->Unit(benchmark::kMicrosecond);
    // Initialize takes the benchmark flags out of argv and must come before the run, which covers
    // only what has been registered by then.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
