// md5_compute beside OpenSSL's MD5 (its assembly block function) at several
// sizes, with the input aligned and one byte off; then the cipher's
// keystream messages (a 16-byte head and a 16-byte key, one compression)
// one at a time and side by side through each path of the table this CPU
// runs. Tables of the ratios and of the time per keystream message follow
// Google Benchmark's report. --chosen-path prints the path
// md5_write_digests takes here, and nothing else.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using vqmd5::md5_compute;

namespace {

constexpr std::size_t SIZES[] = {0, 16, 55, 64, 1024, 16 * 1024, 1024 * 1024};

// Keystream messages a call: two whole groups of the AVX2 path, four chains
// of the AVX-512 path, and the cipher's batch (a window's worth).
constexpr std::size_t KEYSTREAM_COUNTS[] = {48, 64, 1024};
constexpr std::size_t KEYSTREAM_MOST = 1024;
// The keystream rows, in the order printed: these, then a row per path.
constexpr const char* ONE_AT_A_TIME = "md5_digest_words, one at a time, chained";
constexpr const char* CHOSEN = "md5_write_digests, the path this CPU takes";

std::vector<std::string> keystream_rows() {
    std::vector<std::string> rows = {ONE_AT_A_TIME, CHOSEN};
    for (const vqmd5::Md5LanesPath& row : vqmd5::MD5_LANES_PATHS)
        rows.push_back(std::string(row.name) + " path, side by side");
    return rows;
}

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

// Keystream messages: 16-byte heads, each followed by the same 16-byte key.
struct Keystream {
    vqmd5::Md5Tail tail;
    std::vector<char> heads;
};

const Keystream& keystream_input() {
    static Keystream k = [] {
        Keystream made;
        const char key[] = "0123456789abcdef";
        if (!vqmd5::md5_prepare_tail(key, 16, &made.tail))
            std::abort();
        made.heads.resize(16 * KEYSTREAM_MOST);
        for (std::size_t i = 0; i < made.heads.size(); ++i)
            made.heads[i] = char(i * 37 + 11);
        return made;
    }();
    return k;
}

// One at a time, each head the digest before it, as encryption chains them.
void bench_one_at_a_time(benchmark::State& state, std::size_t count) {
    const Keystream& k = keystream_input();
    vqmd5::Md5Words words{{1, 2, 3, 4}};
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            words = vqmd5::md5_digest_words(&k.tail, words);
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}

void bench_side_by_side(benchmark::State& state, vqmd5::Md5LanesFunction path, std::size_t count) {
    const Keystream& k = keystream_input();
    std::vector<unsigned char> digests(16 * count);
    const auto* heads = reinterpret_cast<const unsigned char*>(k.heads.data());
    for (auto _ : state) {
        path(&k.tail, heads, count, digests.data());
        benchmark::DoNotOptimize(digests.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}

// md5_write_digests, as the cipher calls it: whichever path the CPU allows.
void write_digests(const vqmd5::Md5Tail* tail, const unsigned char* heads, std::size_t count,
                   unsigned char* digests) {
    vqmd5::md5_write_digests(tail, reinterpret_cast<const char*>(heads), count,
                             reinterpret_cast<char*>(digests));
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
            if (name.compare(0, slash, "keystream") == 0) {
                // keystream/WHAT/COUNT: nanoseconds per message.
                const auto last = name.rfind('/');
                const std::size_t count = std::stoul(name.substr(last + 1));
                keystream[name.substr(slash + 1, last - slash - 1)][count] = seconds * 1e9 / double(count);
                continue;
            }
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
        if (keystream.empty())
            return;
        std::printf("\n%-46s", "keystream message (16-byte key), ns");
        for (std::size_t count : KEYSTREAM_COUNTS)
            std::printf(" %8zu a call", count);
        std::printf("\n");
        for (const std::string& what : keystream_rows()) {
            if (!keystream.count(what))
                continue;  // left out by --benchmark_filter, or not for this CPU
            std::printf("%-46s", what.c_str());
            for (std::size_t count : KEYSTREAM_COUNTS)
                if (keystream[what].count(count))
                    std::printf(" %15.2f", keystream[what][count]);
                else
                    std::printf(" %15s", "-");
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> ours, theirs;
    std::map<std::string, std::map<std::size_t, double>> keystream;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--chosen-path") == 0) {
        const vqmd5::Md5LanesPath& row = vqmd5::md5_lanes_chosen();
        std::printf("the %s path (%d lanes a vector, %d chains)\n", row.name, row.lanes, row.chains);
        return 0;
    }
    for (std::size_t size : SIZES)
        for (std::size_t offset : {0, 1}) {
            const std::string suffix =
                std::to_string(size) + (offset == 0 ? "/aligned" : "/unaligned");
            benchmark::RegisterBenchmark(("vqmd5/" + suffix).c_str(), bench_vqmd5, size, offset);
            benchmark::RegisterBenchmark(("openssl/" + suffix).c_str(), bench_openssl, size, offset);
        }
    const std::vector<std::string> rows = keystream_rows();
    for (std::size_t count : KEYSTREAM_COUNTS) {
        const std::string suffix = "/" + std::to_string(count);
        const auto name = [&](std::size_t row) { return "keystream/" + rows[row] + suffix; };
        benchmark::RegisterBenchmark(name(0).c_str(), bench_one_at_a_time, count);
        benchmark::RegisterBenchmark(name(1).c_str(), bench_side_by_side, write_digests, count);
        for (std::size_t i = 0; i < std::size(vqmd5::MD5_LANES_PATHS); ++i)
            if (vqmd5::md5_lanes_runs(vqmd5::MD5_LANES_PATHS[i]))
                benchmark::RegisterBenchmark(name(2 + i).c_str(), bench_side_by_side,
                                             vqmd5::MD5_LANES_PATHS[i].compute, count);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
