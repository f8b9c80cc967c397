// A whole document read, validated and written back through the root, against libxml2 alone parsing
// and serialising the same bytes, side by side in one run.
//
//   build/bench/cutlane/bench_cutlane_document [--benchmark_repetitions=5]
//
// The document is the largest DTD-valid sample (from $VISTREL_SHARED_DIR/fcpxml/samples) repeated into
// one library until it holds at least 10 MB: each copy's resources are renamed ("r1" → "r1-7") with
// every reference to them, and its top-level items become one event of the library. After the usual
// table the run prints each side's rate over the document's size (from CPU time, which a loaded
// machine disturbs least) and the ratio of the document round trip to libxml2's.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Libxml2Baseline.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/validate/Validation.h"

namespace {

using namespace cutlane;

constexpr std::size_t minimumSize = 10'000'000;

std::filesystem::path sharedDir() {
    if (const char* dir = std::getenv("VISTREL_SHARED_DIR"); dir && *dir) return dir;
    return VISTREL_SHARED_DIR;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The largest sample that SOURCES.md lists as valid against its version's DTD.
std::filesystem::path largestValidSample() {
    const auto dir = sharedDir() / "fcpxml" / "samples";
    std::istringstream sources(readFile(dir / "SOURCES.md"));
    std::filesystem::path best;
    for (std::string line; std::getline(sources, line);) {
        if (!line.starts_with("| ") || line.find(".fcpxml | ") == std::string::npos) continue;
        if (line.find("| yes |") == std::string::npos) continue;
        const auto path = dir / line.substr(2, line.find(" |") - 2);
        if (best.empty() || std::filesystem::file_size(path) > std::filesystem::file_size(best)) best = path;
    }
    if (best.empty()) throw std::runtime_error("no DTD-valid sample in " + dir.string());
    return best;
}

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string text(const xmlChar* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

// Every "id" of the subtree.
void collectIds(xmlNodePtr node, std::set<std::string>& ids) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            if (text(a->name) == "id") ids.insert(text(a->children ? a->children->content : nullptr));
        }
        collectIds(node->children, ids);
    }
}

// Renames the identifiers of one copy: every attribute whose whole value is one of the sample's
// identifiers (the "id" itself and every IDREF to it) gets the copy's suffix; event names and uids
// get it too, so that the copies stay distinct.
void renameCopy(xmlNodePtr node, const std::set<std::string>& ids, const std::string& suffix) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            const std::string name = text(a->name);
            const std::string value = text(a->children ? a->children->content : nullptr);
            if (ids.contains(value) || name == "uid" || (name == "name" && text(node->name) == "event")) {
                xmlSetProp(node, a->name, X((value + suffix).c_str()));
            }
        }
        renameCopy(node->children, ids, suffix);
    }
}

// The sample's content repeated into one library until the text holds at least `size` bytes.
std::string largeDocument(const std::filesystem::path& sample, std::size_t size) {
    const std::string bytes = readFile(sample);
    xmlDocPtr source = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!source) throw std::runtime_error("cannot parse " + sample.string());
    xmlNodePtr sourceRoot = xmlDocGetRootElement(source);
    xmlNodePtr sourceResources = nullptr;
    std::vector<xmlNodePtr> items;
    for (xmlNodePtr child = sourceRoot->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (text(child->name) == "resources")
            sourceResources = child;
        else if (text(child->name) != "import-options")
            items.push_back(child);
    }
    std::set<std::string> ids;
    if (sourceResources) collectIds(sourceResources->children, ids);

    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("fcpxml"), nullptr);
    xmlDocSetRootElement(doc, root);
    xmlCreateIntSubset(doc, X("fcpxml"), nullptr, nullptr);
    xmlSetProp(root, X("version"), xmlGetProp(sourceRoot, X("version")));
    xmlNodePtr resources = xmlNewChild(root, nullptr, X("resources"), nullptr);
    xmlNodePtr library = xmlNewChild(root, nullptr, X("library"), nullptr);
    xmlSetProp(library, X("location"), X("file:///Volumes/Media/Benchmark.fcpbundle/"));
    std::string out;
    for (int copy = 1; out.size() < size; copy *= 2) {
        // Doubling keeps the number of serialisations small.
        for (int k = copy; k < 2 * copy; ++k) {
            const std::string suffix = "-" + std::to_string(k);
            xmlNodePtr event = nullptr;
            for (xmlNodePtr item : items) {
                xmlNodePtr clone = xmlDocCopyNode(item, doc, 1);
                renameCopy(clone, ids, suffix);
                if (text(clone->name) == "event") {
                    xmlAddChild(library, clone);
                } else {
                    if (!event) {
                        event = xmlNewChild(library, nullptr, X("event"), nullptr);
                        xmlSetProp(event, X("name"), X(("Copy" + suffix).c_str()));
                    }
                    xmlAddChild(event, clone);
                }
            }
            if (!sourceResources) continue;
            for (xmlNodePtr r = sourceResources->children; r; r = r->next) {
                if (r->type != XML_ELEMENT_NODE) continue;
                xmlNodePtr clone = xmlDocCopyNode(r, doc, 1);
                renameCopy(clone, ids, suffix);
                xmlAddChild(resources, clone);
            }
        }
        xmlChar* dumped = nullptr;
        int length = 0;
        xmlDocDumpFormatMemoryEnc(doc, &dumped, &length, "UTF-8", 1);
        out.assign(reinterpret_cast<const char*>(dumped), static_cast<std::size_t>(length));
        xmlFree(dumped);
    }
    xmlFreeDoc(doc);
    xmlFreeDoc(source);
    return out;
}

const std::string& document() {
    static const std::string bytes = [] {
        const auto sample = largestValidSample();
        // A smaller document for profiling under valgrind: VISTREL_BENCH_MB=1.
        std::size_t size = minimumSize;
        if (const char* mb = std::getenv("VISTREL_BENCH_MB"); mb && *mb) size = std::stoul(mb) * 1'000'000;
        std::string out = largeDocument(sample, size);
        if (const char* keep = std::getenv("VISTREL_BENCH_KEEP_DOCUMENT"); keep && *keep) {
            std::ofstream(keep, std::ios::binary) << out;
        }
        std::fprintf(stderr, "document: %s repeated, %.1f MB\n", sample.filename().c_str(),
                     static_cast<double>(out.size()) / 1e6);
        return out;
    }();
    return bytes;
}

void setRate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(document().size()));
}

// Read + validate + write, through the root, for the document's own version.
void DocumentRoundTrip(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) {
        const FCPXML model = FCPXML::fromXMLString(bytes);
        validate(model);
        std::string out = model.toXMLString();
        benchmark::DoNotOptimize(out);
    }
    setRate(state);
}

// The three steps on their own, for profiling.
void DocumentRead(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) {
        FCPXML model = FCPXML::fromXMLString(bytes);
        benchmark::DoNotOptimize(model);
    }
    setRate(state);
}

void DocumentValidate(benchmark::State& state) {
    const FCPXML model = FCPXML::fromXMLString(document());
    for (auto _ : state) validate(model);
    setRate(state);
}

void DocumentWrite(benchmark::State& state) {
    const FCPXML model = FCPXML::fromXMLString(document());
    for (auto _ : state) {
        std::string out = model.toXMLString();
        benchmark::DoNotOptimize(out);
    }
    setRate(state);
}

// libxml2 alone: parse the same bytes into its tree and serialise it.
void Libxml2RoundTrip(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) vistrel::bench::libxml2RoundTrip(bytes);
    setRate(state);
}

BENCHMARK(Libxml2RoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(DocumentRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(DocumentRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DocumentValidate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DocumentWrite)->Unit(benchmark::kMillisecond)->MinTime(2);

// The usual table, then each side's rate and the ratio from the runs' CPU times (the mean where
// repetitions were asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            if (run.iterations == 0) continue;
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            cpu_[run.run_name.function_name] = seconds;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double megabytes = static_cast<double>(document().size()) / 1e6;
        std::printf("\nCPU time per round trip of %.1f MB:\n", megabytes);
        for (const auto& [name, seconds] : cpu_) {
            std::printf("  %-18s %8.1f ms  %7.1f MB/s\n", name.c_str(), seconds * 1e3, megabytes / seconds);
        }
        if (cpu_.contains("DocumentRoundTrip") && cpu_.contains("Libxml2RoundTrip")) {
            std::printf("ratio DocumentRoundTrip / Libxml2RoundTrip: %.2fx (goal: at most 1.5x)\n",
                        cpu_["DocumentRoundTrip"] / cpu_["Libxml2RoundTrip"]);
        }
    }

private:
    std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)document();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
