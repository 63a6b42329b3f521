// main.cpp: the sablewick command line (placeholder until the subcommands land).
#include <cstdio>

int main() {
    std::puts("sablewick " SABLEWICK_VERSION);
    return 0;
}
