// Reading and writing a large document through the element mapping, against libxml2 parsing and
// serialising the same text on its own. The document holds 200 time maps of 1,000 time points each
// (200,000 "timept" elements with exact times), about 16 MB.
//
//   build-*/bench/cutlane/bench_cutlane_mapping --benchmark_counters_tabular=true
//
// Each benchmark reports bytes/s over the document's size, so the rates compare directly:
// MappingRoundTrip (parse + read into the model + write the text) against Libxml2RoundTrip
// (parse + serialise).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "Libxml2Baseline.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/XmlWriter.h"

namespace bench {

// The benchmark's document root: a run of time maps.
struct TimeMaps {
    std::optional<std::vector<cutlane::TimeMap>> maps = std::vector<cutlane::TimeMap>{};
    CUTLANE_ELEMENT(TimeMaps, "time-maps")
};

const cutlane::xml::Descriptor<TimeMaps>& TimeMaps::descriptor() {
    static const auto table = cutlane::xml::describe<TimeMaps>(
        cutlane::xml::children(&TimeMaps::maps, "maps", cutlane::ChildQuantity::unlimited()));
    return table;
}

}  // namespace bench

namespace {

using namespace cutlane;

const XMLContext context{FCPXMLVersion::v1_11};

const std::string& document() {
    static const std::string text = [] {
        bench::TimeMaps root;
        for (int m = 0; m < 200; ++m) {
            TimeMap map;
            if (m % 2) map.frameSampling = FrameSampling::frameBlending;
            for (int p = 0; p < 1000; ++p) {
                Timept point{.time = Time(1001LL * p, 30000),
                             .value = Time(p, 24),
                             .interp = Timept::InterpolationType::linear};
                if (p % 10 == 0) point.inTime = Time(p, 2);
                map.points->push_back(std::move(point));
            }
            root.maps->push_back(std::move(map));
        }
        return xml::writeString(root, context);
    }();
    return text;
}

// Runs the work once untimed: the first use of fresh memory (page faults) is not what is measured.
template <class F>
void warmUp(F&& work) {
    work();
}

void setRate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(document().size()));
    state.counters["MB"] = static_cast<double>(document().size()) / 1e6;
}

void MappingRead(benchmark::State& state) {
    const std::string& text = document();
    auto work = [&] {
        xml::Document doc = xml::Document::parse(text);
        bench::TimeMaps root = xml::read<bench::TimeMaps>(doc.root(), context);
        benchmark::DoNotOptimize(root);
    };
    warmUp(work);
    for (auto _ : state) work();
    setRate(state);
}

void MappingWrite(benchmark::State& state) {
    const bench::TimeMaps root = [] {
        xml::Document doc = xml::Document::parse(document());
        return xml::read<bench::TimeMaps>(doc.root(), context);
    }();
    auto work = [&] {
        std::string out = xml::writeString(root, context);
        benchmark::DoNotOptimize(out);
    };
    warmUp(work);
    for (auto _ : state) work();
    setRate(state);
}

// Writing through a tree of nodes first (what xml::write gives callers that want nodes).
void MappingWriteTree(benchmark::State& state) {
    const bench::TimeMaps root = [] {
        xml::Document doc = xml::Document::parse(document());
        return xml::read<bench::TimeMaps>(doc.root(), context);
    }();
    auto work = [&] {
        std::string out = xml::write(root, context).view().xmlString();
        benchmark::DoNotOptimize(out);
    };
    warmUp(work);
    for (auto _ : state) work();
    setRate(state);
}

void MappingRoundTrip(benchmark::State& state) {
    const std::string& text = document();
    auto work = [&] {
        // The parsed tree is released once the model is read, as a program that loads a document does.
        bench::TimeMaps root = [&] {
            xml::Document doc = xml::Document::parse(text);
            return xml::read<bench::TimeMaps>(doc.root(), context);
        }();
        std::string out = xml::writeString(root, context);
        benchmark::DoNotOptimize(out);
    };
    warmUp(work);
    for (auto _ : state) work();
    setRate(state);
}

void Libxml2RoundTrip(benchmark::State& state) {
    const std::string& text = document();
    auto work = [&] { vistrel::bench::libxml2RoundTrip(text); };
    warmUp(work);
    for (auto _ : state) work();
    setRate(state);
}

// Effective values: the table's default through xml::effective, against a hand-written value_or.
std::vector<ConformRate> rates() {
    std::vector<ConformRate> out(4096);
    for (std::size_t i = 0; i < out.size(); i += 2) out[i].frameSampling = FrameSampling::opticalFlow;
    return out;
}

void EffectiveRead(benchmark::State& state) {
    const auto values = rates();
    for (auto _ : state) {
        int n = 0;
        for (const ConformRate& r : values) n += r.effectiveFrameSampling() == FrameSampling::floor;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void ValueOrRead(benchmark::State& state) {
    const auto values = rates();
    for (auto _ : state) {
        int n = 0;
        for (const ConformRate& r : values)
            n += r.frameSampling.value_or(FrameSampling::floor) == FrameSampling::floor;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK(EffectiveRead);
BENCHMARK(ValueOrRead);
BENCHMARK(MappingRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(MappingWrite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(MappingWriteTree)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(MappingRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Libxml2RoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
