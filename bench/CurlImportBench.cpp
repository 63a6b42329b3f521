// CurlImportBench.cpp: parseCurlCommand on a 10 MB command and on hostile inputs at
// two sizes each, so that doubling the input shows whether the time stays linear.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include "curl_import/CurlImport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace {

std::string benchDir() {
    const char* dir = std::getenv("SABLEWICK_BENCH_DIR");
    return dir != nullptr ? dir : "/tmp/sablewick-bench";
}

std::string readFile(const std::string& name) {
    std::ifstream in(benchDir() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double peakRSSBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void importCommand(benchmark::State& state, const std::string& command) {
    const double peakBefore = peakRSSBytes();
    for (auto _ : state) {
        auto parsed = sablewick::parseCurlCommand(command);
        if (!parsed) {
            state.SkipWithError("import failed");
            break;
        }
        benchmark::DoNotOptimize(parsed->draft.rawBody.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
    // How far the process's high-water mark rose while importing, per input byte.
    state.counters["peakGrowthPerInputByte"] = (peakRSSBytes() - peakBefore) / command.size();
}

void largeCommand(benchmark::State& state) {
    const std::string command = readFile("cmd_10m.txt");
    if (command.empty()) {
        state.SkipWithError("run gen_data.py to create cmd_10m.txt");
        return;
    }
    importCommand(state, command);
}
BENCHMARK(largeCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void smallCommand(benchmark::State& state) {
    const std::string command = readFile("cmd_small.txt");
    if (command.empty()) {
        state.SkipWithError("run gen_data.py to create cmd_small.txt");
        return;
    }
    importCommand(state, command);
}
BENCHMARK(smallCommand)->Unit(benchmark::kMicrosecond);

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.append(piece);
    }
    return out;
}

constexpr std::int64_t smallSize = 1 << 20;
constexpr std::int64_t largeSize = 2 << 20;

// A body made of one-character quoted sections, alternating quote kinds, and one
// made of sections in typographic quotes, with no straight quote after them.
void manyQuotes(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importCommand(state, "curl h.test -d " + repeated("'\"'\"'\"", n / 12) + " -d " +
                             repeated("\u2018a\u2019\u201Cb\u201D", n / 14));
}
BENCHMARK(manyQuotes)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// Backslash escapes outside quotes and inside double quotes.
void manyBackslashes(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importCommand(state, "curl h.test -d " + repeated("\\\\", n / 4) + " -d \"" +
                             repeated("\\\\", n / 4) + "\"");
}
BENCHMARK(manyBackslashes)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// One unquoted word: the URL.
void longWord(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importCommand(state, "curl h.test/" + std::string(n, 'a'));
}
BENCHMARK(longWord)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// One group of short flags, walked character by character.
void longFlagGroup(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importCommand(state, "curl h.test -" + std::string(n, 'v'));
}
BENCHMARK(longFlagGroup)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// Deeply nested arrays as a body declared JSON, and as one whose type is inferred.
void deepJSON(benchmark::State& state, std::string_view options) {
    const auto depth = static_cast<std::size_t>(state.range(0)) / 2;
    importCommand(state, "curl h.test " + std::string(options) + " '" + std::string(depth, '[') +
                             std::string(depth, ']') + "'");
}
void deepJSONDeclared(benchmark::State& state) {
    deepJSON(state, "-H 'Content-Type: application/json' --data-raw");
}
void deepJSONInferred(benchmark::State& state) {
    deepJSON(state, "-d");
}
BENCHMARK(deepJSONDeclared)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);
BENCHMARK(deepJSONInferred)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
