// RunSummaryBench.cpp: the run summary of a large JSON array body against one bare
// simdjson validation pass of the same bytes, with the peak memory of each.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include "actions/RunResultSummary.h"
#include "json/JSONFormatter.h"
#include "json/JSONScan.h"

#include "BenchData.h"
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Resident-set figures of this process in MB from /proc ("VmRSS", "VmHWM").
double statusMB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Resets the peak resident set to the current one, so each benchmark reports its
// own peak above what was resident when it started.
double resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMB("VmRSS");
}

void reportPeak(benchmark::State& state, double startMB, std::size_t bodyBytes) {
    const double extraMB = statusMB("VmHWM") - startMB;
    state.counters["extraPeakMB"] = extraMB;
    state.counters["extraPeakPerBody"] = extraMB / (static_cast<double>(bodyBytes) / 1048576.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bodyBytes));
}

sablewick::HTTPResult jsonResult(const std::string& name, const char* mimeType) {
    sablewick::HTTPResult result;
    result.statusCode = 200;
    result.body = sablewick::bench::readBenchFile(name);
    result.duration = 0.25;
    if (mimeType != nullptr) {
        result.mimeType = mimeType;
    }
    return result;
}

void snippet(benchmark::State& state, const std::string& name, const char* mimeType) {
    const sablewick::HTTPResult result = jsonResult(name, mimeType);
    sablewick::RequestDraft draft;
    draft.url = "http://127.0.0.1/items";
    const double start = resetPeak();
    for (auto _ : state) {
        auto made = sablewick::makeRunResultSnippet("curl http://127.0.0.1/items", draft, result);
        if (!made.itemCount) {
            state.SkipWithError("no item count");
        }
        benchmark::DoNotOptimize(made);
    }
    reportPeak(state, start, result.body.size());
}

// A large body that is not JSON: only the previewed lines are read.
void textSnippet(benchmark::State& state, const std::string& name) {
    const sablewick::HTTPResult result = jsonResult(name, "text/plain");
    sablewick::RequestDraft draft;
    const double start = resetPeak();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sablewick::makeRunResultSnippet("curl x", draft, result));
    }
    reportPeak(state, start, result.body.size());
}

void scan(benchmark::State& state, const std::string& name) {
    const std::string body = sablewick::bench::readBenchFile(name);
    const double start = resetPeak();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sablewick::scanJSON(body));
    }
    reportPeak(state, start, body.size());
}

// The baseline: one simdjson validation of the body as it arrives (an unpadded
// string, so simdjson copies it into its own reused buffer), parser reused.
void bareValidation(benchmark::State& state, const std::string& name) {
    const std::string body = sablewick::bench::readBenchFile(name);
    simdjson::dom::parser parser;
    const double start = resetPeak();
    for (auto _ : state) {
        simdjson::dom::element root;
        const bool ok = parser.parse(body.data(), body.size()).get(root) == simdjson::SUCCESS;
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("invalid input");
        }
    }
    reportPeak(state, start, body.size());
}

// The formatter's validity check of the same body, for comparison.
void formatterValidation(benchmark::State& state, const std::string& name) {
    const std::string body = sablewick::bench::readBenchFile(name);
    const double start = resetPeak();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sablewick::isValidJSON(body));
    }
    reportPeak(state, start, body.size());
}

// Memory-hungry baselines run last, so their buffers do not inflate the others' peaks.
BENCHMARK_CAPTURE(snippet, json_100m_json_type, "json_100m.json", "application/json")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(snippet, json_100m_text_type, "json_100m.json", "text/plain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan, json_100m, "json_100m.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(textSnippet, cmd_10m, "cmd_10m.txt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(snippet, json_1m, "json_1m.json", "application/json")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareValidation, json_1m, "json_1m.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareValidation, json_100m, "json_100m.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatterValidation, json_100m, "json_100m.json")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
