// JSONFormatterBench.cpp: prettyJSON and isValidJSON against a bare simdjson
// validation pass of the same bytes, the bounded head, and deep nesting.
// Run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true (interleaving evens out a busy machine).
#include "json/JSONFormatter.h"

#include "BenchData.h"
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The output string lives outside the loop, so its capacity can carry over from one pass to the
// next and later passes need not pay for growing it again.
void pretty(benchmark::State& state, const std::string& name) {
    const std::string input = sablewick::bench::readBenchFile(name);
    std::string out;
    for (auto _ : state) {
        const bool ok = sablewick::prettyJSON(input, 2, out);
        benchmark::DoNotOptimize(out.data());
        if (!ok) {
            state.SkipWithError("invalid input");
        }
    }
    // Throughput is measured in input bytes, which keeps the rate comparable with the validators
    // on the same file; the indentation that formatting adds does not raise it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    // Size of the last pass's output in decimal megabytes, so 2,500,000 bytes shows as 2.5.
    state.counters["outMB"] = static_cast<double>(out.size()) / 1e6;
}

void isValid(benchmark::State& state, const std::string& name) {
    const std::string input = sablewick::bench::readBenchFile(name);
    for (auto _ : state) {
        const bool ok = sablewick::isValidJSON(input);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("invalid input");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Sets no byte rate, since the head is bounded and a rate over the whole input would say little;
// only the time per call is reported.
void head(benchmark::State& state, const std::string& name) {
    const std::string input = sablewick::bench::readBenchFile(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sablewick::prettyJSONHead(input, 2, 15));
    }
}

// Depth d of arrays, each level also holding a short object, so that the input
// grows with the depth. Indent width 0 keeps the output linear in the input too.
void deep(benchmark::State& state, int indentWidth) {
    // The depth comes from the Range given at registration, and the input is built from it before
    // timing starts.
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::string input;
    for (std::size_t i = 0; i < depth; ++i) {
        // Each level adds 9 bytes here and one closing bracket later, so depth d gives 10d + 1
        // bytes. Depth 2 gives [{"k":1},[{"k":1},0]], which is 21 bytes.
        input += "[{\"k\":1},";
    }
    // Fills the place after the innermost comma; without a value there the arrays would not be
    // valid JSON.
    input += "0";
    input.append(depth, ']');
    std::string out;
    for (auto _ : state) {
        sablewick::prettyJSON(input, indentWidth, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["outMB"] = static_cast<double>(out.size()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* name : {"json_1m.json", "json_100m.json"}) {
        // Compares through std::string because == on two const char pointers would compare
        // addresses, not characters.
        const bool big = std::string(name) == "json_100m.json";
        // Capturing the bare pointer is enough here: name points to a string literal, which lasts
        // for the whole program, so it is still good when the lambda runs.
        auto* v = benchmark::RegisterBenchmark(
            (std::string("simdjsonValidate/") + name).c_str(),
            [name](benchmark::State& s) { sablewick::bench::simdjsonParse(s, name); });
        auto* p = benchmark::RegisterBenchmark((std::string("prettyJSON/") + name).c_str(),
                                               [name](benchmark::State& s) { pretty(s, name); });
        auto* i = benchmark::RegisterBenchmark((std::string("isValidJSON/") + name).c_str(),
                                               [name](benchmark::State& s) { isValid(s, name); });
        for (auto* b : {v, p, i}) {
            b->Unit(benchmark::kMillisecond);
            if (big) {
                // A fixed count replaces the library's own choice, which repeats a benchmark until
                // a minimum time is reached.
                b->Iterations(5);
            }
        }
    }
    benchmark::RegisterBenchmark("prettyJSONHead15/json_100m.json", [](benchmark::State& s) {
        head(s, "json_100m.json");
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("prettyJSONDeep/indent0", [](benchmark::State& s) { deep(s, 0); })
        ->RangeMultiplier(2)
        ->Range(1 << 12, 1 << 16)
        ->Unit(benchmark::kMicrosecond);
    // With a width of 2 the indentation deepens with every level, so output grows roughly with the
    // square of the depth. The range therefore stops at 4096, where the indent0 range begins.
    benchmark::RegisterBenchmark("prettyJSONDeep/indent2", [](benchmark::State& s) { deep(s, 2); })
        ->RangeMultiplier(2)
        ->Range(1 << 9, 1 << 12)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
