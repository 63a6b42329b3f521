// TerminalCardBench.cpp: renderTerminalCard for a 14-line JSON preview, in 24-bit
// colour with the hyperlink, in 256 colours and without colour.
// Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// and read the median.
#include "card/TerminalCard.h"

#include "BenchData.h"
#include "support/SampleSummaries.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The workload's 14-line preview, or a similar one when the data was not generated.
std::string previewText() {
    std::string text = sablewick::bench::readBenchFile("preview_14.txt");
    if (!text.empty()) {
        return text;
    }
    return "[\n  {\n    \"id\": 100000,\n    \"uuid\": \"68679c28-1469-df67-990c-511925…\n"
           "    \"name\": \"İsmail Kowalski\",\n    \"email\": \"user0@example.test\",\n"
           "    \"active\": true,\n    \"status\": \"deleted\",\n    \"score\": 29.99,\n"
           "    \"balance\": 15126.2,\n    \"ratio\": 6.760171505275388e-07,\n"
           "    \"big\": 7980671982017685.0,\n    \"count\": 9977,\n    \"tags\": [],";
}

void render(benchmark::State& state, sablewick::ColorMode mode, bool hyperlinks) {
    const sablewick::RunResultSnippet s = sablewick::test::userListSummary(previewText());
    const sablewick::TerminalCardOptions options{mode, sablewick::Appearance::dark, 80, hyperlinks};
    for (auto _ : state) {
        std::string card = sablewick::renderTerminalCard(s, options);
        benchmark::DoNotOptimize(card.data());
    }
}

void BM_TerminalCardTrueColor(benchmark::State& state) {
    render(state, sablewick::ColorMode::trueColor, true);
}
void BM_TerminalCard256(benchmark::State& state) {
    render(state, sablewick::ColorMode::ansi256, true);
}
void BM_TerminalCardNoColor(benchmark::State& state) {
    render(state, sablewick::ColorMode::none, false);
}

}  // namespace

BENCHMARK(BM_TerminalCardTrueColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalCard256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalCardNoColor)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
