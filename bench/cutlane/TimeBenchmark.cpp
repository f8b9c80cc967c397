// Time text parse + print and exact addition over 1,000,000 values, against the same work done with
// plain GMP fractions (mpq_class, which allocates for every numerator and denominator). GMP's own
// allocations are counted through its memory hooks and reported per operation.
//
//   build-*/bench/cutlane/bench_cutlane_time --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <gmpxx.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cutlane/model/Time.h"

namespace {

// Plain counter: the benchmarks run on one thread, and an atomic would add its own cost to every
// GMP allocation.
long gmpAllocations = 0;

void* countingAlloc(size_t n) {
    ++gmpAllocations;
    return std::malloc(n);
}
void* countingRealloc(void* p, size_t, size_t n) {
    ++gmpAllocations;
    return std::realloc(p, n);
}
void countingFree(void* p, size_t) { std::free(p); }

const bool hooksInstalled = [] {
    mp_set_memory_functions(countingAlloc, countingRealloc, countingFree);
    return true;
}();

constexpr std::size_t kCount = 1'000'000;

// Mixed FCPXML time texts, as documents hold them: frame-based fractions and whole seconds.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        std::mt19937_64 rng(42);
        const std::int64_t dens[] = {24000, 30000, 60000, 2400, 25, 30, 48000, 44100};
        const std::int64_t frames[] = {1001, 100, 1, 1001, 1, 1, 1, 1};
        std::vector<std::string> out;
        out.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            if (i % 3 == 0) {
                out.push_back(std::to_string(rng() % 100000) + "s");
            } else {
                const std::size_t k = rng() % 8;
                const std::int64_t n = static_cast<std::int64_t>(rng() % 500000) * frames[k];
                out.push_back(std::to_string(n) + "/" + std::to_string(dens[k]) + "s");
            }
        }
        return out;
    }();
    return all;
}

void BM_Time_ParsePrint(benchmark::State& state) {
    const auto& all = texts();
    std::size_t i = 0;
    std::string out;
    const long before = gmpAllocations;
    for (auto _ : state) {
        const auto t = cutlane::Time::parse(all[i]);
        out.clear();
        t->appendTo(out);
        benchmark::DoNotOptimize(out.data());
        if (++i == all.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["gmpAllocs/op"] = double(gmpAllocations - before) / double(state.iterations());
}
BENCHMARK(BM_Time_ParsePrint);

// The same work with mpq_class throughout: digits read by hand (never mpq_set_str), then canonicalised.
void BM_Gmp_ParsePrint(benchmark::State& state) {
    const auto& all = texts();
    std::size_t i = 0;
    std::string out;
    const long before = gmpAllocations;
    for (auto _ : state) {
        const std::string& s = all[i];
        const std::size_t slash = s.find('/');
        long num = 0, den = 1;
        std::from_chars(s.data(), s.data() + (slash == std::string::npos ? s.size() - 1 : slash), num);
        if (slash != std::string::npos) std::from_chars(s.data() + slash + 1, s.data() + s.size() - 1, den);
        mpq_class q(num, den);
        q.canonicalize();
        out = q.get_den() == 1 ? q.get_num().get_str() : q.get_str();
        out += 's';
        benchmark::DoNotOptimize(out.data());
        if (++i == all.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["gmpAllocs/op"] = double(gmpAllocations - before) / double(state.iterations());
}
BENCHMARK(BM_Gmp_ParsePrint);

const std::vector<cutlane::Time>& times() {
    static const std::vector<cutlane::Time> all = [] {
        std::vector<cutlane::Time> out;
        out.reserve(kCount);
        for (const auto& s : texts()) out.push_back(*cutlane::Time::parse(s));
        return out;
    }();
    return all;
}

// Exact addition of 1,000,000 times into a running sum (the sum's denominator stays a multiple of the
// frame durations' denominators, as timeline offsets do).
void BM_Time_Add(benchmark::State& state) {
    const auto& all = times();
    const long before = gmpAllocations;
    for (auto _ : state) {
        cutlane::Time sum;
        for (const auto& t : all) sum += t;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
    state.counters["gmpAllocs/op"] =
        double(gmpAllocations - before) / double(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_Time_Add)->Unit(benchmark::kMillisecond);

void BM_Gmp_Add(benchmark::State& state) {
    std::vector<mpq_class> all;
    all.reserve(kCount);
    for (const auto& t : times()) all.emplace_back(t.numerator64(), t.denominator64());
    const long before = gmpAllocations;
    for (auto _ : state) {
        mpq_class sum;
        for (const auto& q : all) sum += q;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
    state.counters["gmpAllocs/op"] =
        double(gmpAllocations - before) / double(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_Gmp_Add)->Unit(benchmark::kMillisecond);

// Pairwise a[i] + b[i] into fresh values (each result a new Time / mpq_class).
void BM_Time_AddPairs(benchmark::State& state) {
    const auto& all = times();
    std::size_t i = 0;
    for (auto _ : state) {
        cutlane::Time r = all[i] + all[(i + 1) % all.size()];
        benchmark::DoNotOptimize(r);
        if (++i == all.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Time_AddPairs);

void BM_Gmp_AddPairs(benchmark::State& state) {
    std::vector<mpq_class> all;
    all.reserve(kCount);
    for (const auto& t : times()) all.emplace_back(t.numerator64(), t.denominator64());
    std::size_t i = 0;
    const long before = gmpAllocations;
    for (auto _ : state) {
        mpq_class r = all[i] + all[(i + 1) % all.size()];
        benchmark::DoNotOptimize(r);
        if (++i == all.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["gmpAllocs/op"] = double(gmpAllocations - before) / double(state.iterations());
}
BENCHMARK(BM_Gmp_AddPairs);

}  // namespace
