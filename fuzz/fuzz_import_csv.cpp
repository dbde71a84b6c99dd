// Fuzzes the csv importer (see import_fuzz.h for what is checked).
#include "fuzz/import_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImport(ImportFormat::Csv, data, size);
    return 0;
}
