// The peer the document benchmarks compare against: libxml2 alone parsing a text into its tree and
// serialising it again, with the same parse options the library uses (no network).
#pragma once

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

namespace vistrel::bench {

inline void libxml2RoundTrip(const std::string& text) {
    xmlDocPtr doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &out, &size);
    benchmark::DoNotOptimize(out);
    xmlFree(out);
    xmlFreeDoc(doc);
}

}  // namespace vistrel::bench
