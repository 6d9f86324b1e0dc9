// md5_compute beside OpenSSL's MD5 (its assembly block function) at several
// sizes, with the input aligned and one byte off; a table of the ratios
// follows Google Benchmark's own report.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "md5_engine.hpp"

#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using vqmd5::md5_compute;

namespace {

constexpr std::size_t SIZES[] = {0, 16, 55, 64, 1024, 16 * 1024, 1024 * 1024};

// 64-byte aligned storage with room for the one-byte offset.
const unsigned char* bench_input(std::size_t offset) {
    static std::vector<unsigned char> storage(1024 * 1024 + 128, 0x5a);
    auto base = reinterpret_cast<std::uintptr_t>(storage.data());
    return reinterpret_cast<const unsigned char*>((base + 63) / 64 * 64 + offset);
}

void bench_vqmd5(benchmark::State& state, std::size_t size, std::size_t offset) {
    const char* data = reinterpret_cast<const char*>(bench_input(offset));
    char digest[16];
    for (auto _ : state) {
        md5_compute(data, size, digest);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

void bench_openssl(benchmark::State& state, std::size_t size, std::size_t offset) {
    const unsigned char* data = bench_input(offset);
    unsigned char digest[16];
    for (auto _ : state) {
        MD5(data, size, digest);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

// Keeps each size's time per call, keyed by "size/alignment", for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // With repetitions, the median stands for the size.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            std::string name = run.run_name.function_name;
            const auto slash = name.find('/');
            const double seconds = run.GetAdjustedRealTime() * 1e-9;  // reported in ns
            (name.compare(0, slash, "vqmd5") == 0 ? ours : theirs)[name.substr(slash + 1)] = seconds;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-18s %14s %14s %8s\n", "input", "vqmd5 MB/s", "OpenSSL MB/s", "ratio");
        for (std::size_t size : SIZES)
            for (const char* alignment : {"aligned", "unaligned"}) {
                const std::string key = std::to_string(size) + "/" + alignment;
                if (!ours.count(key) || !theirs.count(key))
                    continue;  // left out by --benchmark_filter
                const double a = ours[key], b = theirs[key];
                const double mb = double(size) / 1e6;
                std::printf("%-18s %14.1f %14.1f %8.3f\n", key.c_str(), mb / a, mb / b, b / a);
            }
    }

private:
    std::map<std::string, double> ours, theirs;
};

}  // namespace

int main(int argc, char** argv) {
    for (std::size_t size : SIZES)
        for (std::size_t offset : {0, 1}) {
            const std::string suffix =
                std::to_string(size) + (offset == 0 ? "/aligned" : "/unaligned");
            benchmark::RegisterBenchmark(("vqmd5/" + suffix).c_str(), bench_vqmd5, size, offset);
            benchmark::RegisterBenchmark(("openssl/" + suffix).c_str(), bench_openssl, size, offset);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
