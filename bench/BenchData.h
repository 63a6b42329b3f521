// BenchData.h: where the benchmark programs find the shared workload files.
#pragma once

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace sablewick::bench {

/// $SABLEWICK_BENCH_DATA (what scripts/bench sets), else /tmp/sablewick-bench.
inline std::string benchDataDir() {
    const char* dir = std::getenv("SABLEWICK_BENCH_DATA");
    return dir != nullptr ? dir : "/tmp/sablewick-bench";
}

/// The bytes of the workload file `name`; empty when it is missing.
inline std::string readBenchFile(const std::string& name) {
    std::ifstream in(benchDataDir() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The anchor of the JSON benchmarks: simdjson's parser on a padded copy of the
/// workload made once, the parser reused (its validation at its best, without the
/// copy into its own buffer).
inline void simdjsonParse(benchmark::State& state, const std::string& name) {
    const simdjson::padded_string input(readBenchFile(name));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        const bool ok = parser.parse(input).get(root) == simdjson::SUCCESS;
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("invalid input");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

}  // namespace sablewick::bench
