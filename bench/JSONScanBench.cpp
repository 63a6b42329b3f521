// JSONScanBench.cpp: the JSON validity scan (scanJSON, each of its first-stage
// kernels, and the streaming scan fed 16 KiB pieces as a body arrives) against
// the formatter's checking walk it replaced, simdjson's parser (its validation)
// and simdjson's UTF-8 check alone (against the project's own), on the same bytes.
// Run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true (interleaving evens out a busy machine).
#include "json/JSONScan.h"
#include "json/JSONStreamScan.h"
#include "json/JSONStructuralIndex.h"
#include "json/UTF8Check.h"

#include "BenchData.h"
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace {

using Check = std::function<bool(const std::string&)>;

// Every check goes through the same std::function call, made once per pass over the whole input,
// so its cost is shared by all rows and tiny beside the scan.
void run(benchmark::State& state, const std::string& name, const Check& check) {
    const std::string input = sablewick::bench::readBenchFile(name);
    // Stops before the loop, so an empty input is reported as an error instead of giving a
    // meaningless time.
    if (input.empty()) {
        state.SkipWithError("missing workload");
        return;
    }
    for (auto _ : state) {
        const bool ok = check(input);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("invalid input");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

const char* kernelName(sablewick::JSONIndexKernel kernel) {
    // There is no default case, so a compiler with switch warnings on can point out a newly added
    // kernel; the return after the switch covers a value outside the enumerators.
    switch (kernel) {
        case sablewick::JSONIndexKernel::portable:
            return "portable";
        case sablewick::JSONIndexKernel::sse2:
            return "sse2";
        case sablewick::JSONIndexKernel::avx2:
            return "avx2";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    for (const std::string name : {"json_1m.json", "json_100m.json"}) {
        // Collects the registered benchmarks so that the unit and iteration count are set in one
        // place at the end of the loop body.
        std::vector<benchmark::internal::Benchmark*> all;
        // This lambda may capture by reference because it is called only within the loop body. The
        // inner one copies name and check, since it runs after both are gone.
        const auto add = [&](const std::string& what, const Check& check) {
            all.push_back(benchmark::RegisterBenchmark(
                (what + "/" + name).c_str(),
                [name, check](benchmark::State& s) { run(s, name, check); }));
        };
        add("scanJSON", [](const std::string& s) { return sablewick::scanJSON(s).isValid; });
        for (auto kernel : {sablewick::JSONIndexKernel::avx2, sablewick::JSONIndexKernel::sse2,
                            sablewick::JSONIndexKernel::portable}) {
            // A kernel whose lookup gives null gets no row, so the set of results can differ
            // between builds or machines.
            if (sablewick::jsonIndexKernel(kernel) != nullptr) {
                add(std::string("scanJSONWith.") + kernelName(kernel),
                    [kernel](const std::string& s) {
                        return sablewick::scanJSONWith(s, kernel).isValid;
                    });
            }
        }
        add("JSONStreamScan.16KiB", [](const std::string& s) {
            // A new scan is made in each pass, so no state carries over from the previous one, and
            // its setup is part of the measured time.
            sablewick::JSONStreamScan scan;
            const std::string_view body(s);
            // substr shortens the last piece to what is left: a 40,000-byte body is fed as 16,384,
            // 16,384 and 7,232 bytes. The pieces are views, so cutting them copies nothing.
            for (std::size_t at = 0; at < body.size(); at += 16 * 1024) {
                scan.feed(body.substr(at, 16 * 1024));
            }
            // The verdict is taken from finish, called once after the last piece, because only
            // then is the end of the body known.
            return scan.finish().scan.isValid;
        });
        add("scanJSONByWalk",
            [](const std::string& s) { return sablewick::scanJSONByWalk(s).isValid; });
        // The UTF-8 check the scans make, against simdjson's, which it replaced.
        add("isUTF8", [](const std::string& s) { return sablewick::isUTF8(s); });
        add("isUTF8ByBytes", [](const std::string& s) { return sablewick::isUTF8ByBytes(s); });
        add("simdjsonValidateUTF8",
            [](const std::string& s) { return simdjson::validate_utf8(s.data(), s.size()); });
        // Registered directly instead of through add, because simdjsonParse takes the benchmark
        // state itself and is not a yes-or-no check on a string.
        all.push_back(benchmark::RegisterBenchmark(
            ("simdjsonParse/" + name).c_str(),
            [name](benchmark::State& s) { sablewick::bench::simdjsonParse(s, name); }));
        for (auto* b : all) {
            b->Unit(benchmark::kMillisecond);
            if (name == "json_100m.json") {
                // Five passes over the large file bound the run time; the small file keeps the
                // library's own count.
                b->Iterations(5);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
