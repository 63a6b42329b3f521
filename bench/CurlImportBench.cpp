// CurlImportBench.cpp: parseCurlCommand on a 10 MB command and on hostile inputs and
// Windows copies at two sizes each, so that doubling the input shows whether the time
// stays linear.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
// For peak memory, "/usr/bin/time -v CurlImportBench --import-once FILE" imports
// the command in FILE once and exits.
#include "curl_import/CurlImport.h"
#include "curl_import/ShellForm.h"

#include "BenchData.h"
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <string_view>

namespace {

void importCommand(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        auto parsed = sablewick::parseCurlCommand(command);
        if (!parsed) {
            state.SkipWithError("import failed");
            break;
        }
        benchmark::DoNotOptimize(parsed->draft.rawBody.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
}

void largeCommand(benchmark::State& state) {
    const std::string command = sablewick::bench::readBenchFile("cmd_10m.txt");
    if (command.empty()) {
        state.SkipWithError("run gen_data.py to create cmd_10m.txt");
        return;
    }
    importCommand(state, command);
}
BENCHMARK(largeCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void smallCommand(benchmark::State& state) {
    const std::string command = sablewick::bench::readBenchFile("cmd_small.txt");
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

// The input and its copy together outgrow the last-level cache (8 MiB here,
// shared) at both sizes, so that the ratio shows the algorithm, not the cache.
constexpr std::int64_t smallSize = 8 << 20;
constexpr std::int64_t largeSize = 16 << 20;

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

// Many "-H" rows, then as many options that set a header by name.
void manyHeaders(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importCommand(state,
                  "curl h.test" + repeated(" -H a:b", n / 14) + repeated(" -A agent", n / 18));
}
BENCHMARK(manyHeaders)->Arg(smallSize / 8)->Arg(largeSize / 8)->Unit(benchmark::kMillisecond);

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

// Pasted text that is no command, or not a whole one: the import fails, in time
// linear in the text all the same.
void importFailing(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        auto parsed = sablewick::parseCurlCommand(command);
        if (parsed) {
            state.SkipWithError("import should have failed");
            break;
        }
        benchmark::DoNotOptimize(parsed.error());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
}

// One character over and over: no command at all.
void oneCharacter(benchmark::State& state) {
    importFailing(state, std::string(static_cast<std::size_t>(state.range(0)), 'a'));
}
BENCHMARK(oneCharacter)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// A quote that is never closed, after a body full of escaped quotes.
void unclosedQuote(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importFailing(state, "curl h.test -d \"" + repeated("\\\"", n / 2));
}
BENCHMARK(unclosedQuote)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// Bytes that are not UTF-8, and NUL bytes, as bodies.
void invalidUTF8(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    importCommand(state, "curl h.test -d '" + repeated("\xff\xc3", n / 2) + "' -d " +
                             std::string(n / 4, '\0'));
}
BENCHMARK(invalidUTF8)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// Copies for Windows cmd (caret-quoted) and PowerShell of a body full of the
// characters they escape, so that their word splitting is timed as well.
void cmdCopy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string_view piece = "^{^\\^\"a^\\^\":^\\^\"it's 100^% ^& C:^\\^\\x^\\^\"^}^\n\n";
    importCommand(
        state, "curl ^\"h.test^\" ^\n  --data-raw ^\"" + repeated(piece, n / piece.size()) + "^\"");
}
BENCHMARK(cmdCopy)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

void powerShellCopy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string_view piece = "{\"a\":\"it''s 100% & C:\\x\"}\n";
    importCommand(state,
                  "curl.exe 'h.test' `\n  --data-raw '" + repeated(piece, n / piece.size()) + "'");
}
BENCHMARK(powerShellCopy)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// Telling the shell alone: it stops at the 10 MB command's first quote, and has to
// read a command with no quoting at all to its end.
void shellDetection(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(sablewick::detectShellForm(command));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
}
void shellOfLargeCommand(benchmark::State& state) {
    const std::string command = sablewick::bench::readBenchFile("cmd_10m.txt");
    if (command.empty()) {
        state.SkipWithError("run gen_data.py to create cmd_10m.txt");
        return;
    }
    shellDetection(state, command);
}
BENCHMARK(shellOfLargeCommand)->Unit(benchmark::kMicrosecond);
void shellOfLongWord(benchmark::State& state) {
    shellDetection(state,
                   "curl h.test/" + std::string(static_cast<std::size_t>(state.range(0)), 'a'));
}
BENCHMARK(shellOfLongWord)->Arg(largeSize)->Unit(benchmark::kMillisecond);

// Reads the file whole before importing, so that the peak above the file's own
// size is the importer's.
int importOnce(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string command(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(command.data(), static_cast<std::streamsize>(command.size()));
    const auto parsed = sablewick::parseCurlCommand(command);
    std::printf("input %zu bytes, body %zu bytes\n", command.size(),
                parsed ? parsed->draft.rawBody.size() : 0);
    return parsed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--import-once") {
        return importOnce(argv[2]);
    }
    // glibc's adaptive thresholds hand some buffer sizes fresh pages on every
    // iteration (mapped anew, or trimmed away) and others reused ones, which would
    // show as a jump between two sizes. Keeping freed memory gives every size the
    // same treatment; --import-once shows the cost of fresh pages.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
