// BenchData.h: where the benchmark programs find the shared workload files.
#pragma once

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

}  // namespace sablewick::bench
