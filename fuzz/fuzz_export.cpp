// Fuzzes the document reader of export and every exporter: the bytes are read as a document
// file, written back unchanged when they read whole, and exported in every format.
#include "tools/formats/formats.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InterDocument doc;
    const InterReadResult r = ParseInterDocument(data, size, &doc);
    if (r.outcome == InterReadResult::NotDocument) return 0;
    if (r.outcome == InterReadResult::Read) {
        // What reads whole writes a file that reads whole again.
        const std::string again = EncodeInterDocument(doc);
        InterDocument back;
        if (ParseInterDocument(again.data(), again.size(), &back).outcome !=
                InterReadResult::Read ||
            back.nodes.size() != doc.nodes.size())
            std::abort();
    }
    if (doc.nodes.empty()) return 0;
    static const CodePageText cp;
    for (ExportFormat f : {ExportFormat::Markdown, ExportFormat::Html, ExportFormat::Opml,
                           ExportFormat::Text, ExportFormat::Json}) {
        std::string out;
        OutSink sink(&out);
        ExportDocument(f, doc, 0, cp, ExportOptions{}, sink);
    }
    for (size_t i = 0; i < doc.nodes.size(); ++i) {
        if (!IsEntryKind(doc.nodes[i].ulKind)) continue;
        for (ExportFormat f : {ExportFormat::VCard, ExportFormat::Ics, ExportFormat::Csv}) {
            std::string out;
            OutSink sink(&out);
            ExportDocument(f, doc, i, cp, ExportOptions{}, sink);
        }
    }
    return 0;
}
