// What every importer's fuzz target checks: the input is read without a crash or a read past
// its end, and a document read from it is whole: its file reads back with every node, and
// its JSON form imports to the same bytes.
#pragma once

#include "tools/formats/formats.h"

#include <cstdint>
#include <cstdlib>
#include <string>

inline void FuzzImport(ImportFormat format, const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ImportOptions options;
    options.rootName = "fuzz";
    options.now = 1700000000;
    options.fReplace = size % 2 == 1; // both ways of meeting a character the page lacks
    InterDocument doc;
    const ImportResult result = ImportDocument(format, input, options, &doc);
    if (!result.fOk) {
        if (result.error.empty()) std::abort(); // a failure always says what is wrong
        return;
    }
    const std::string bytes = EncodeInterDocument(doc);
    InterDocument back;
    if (ParseInterDocument(bytes.data(), bytes.size(), &back).outcome != InterReadResult::Read ||
        back.nodes.size() != doc.nodes.size())
        std::abort();
    std::string json;
    OutSink sink(&json);
    static const CodePageText cp;
    ExportDocument(ExportFormat::Json, back, 0, cp, ExportOptions{}, sink);
    InterDocument again;
    if (!ImportDocument(ImportFormat::Json, json, options, &again).fOk ||
        EncodeInterDocument(again) != bytes)
        std::abort();
}
