// Fuzzes UTF-8 as the layer reads and stores it: any bytes, shown and taken back, converted to
// a single-byte page and back, and spliced into an editor's text piece by piece, where every
// position must map to the view's and back as counting from the start does.
//
// Input: a splitting byte, then pieces of text separated by it; each piece's first byte says
// where it goes and how much it replaces.
#include "platform/mle_state.h"
#include "platform/pm.h"
#include "platform/pmi.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool fOk) {
    if (!fOk) std::abort();
}

void CheckConversions(const std::string& bytes) {
    const size_t bad = PmFindInvalidUtf8(bytes.data(), bytes.size());
    const QString shown = pmi::ToShown(bytes.data(), bytes.size());
    Check(static_cast<size_t>(shown.size()) == pmi::ShownLength(bytes.data(), bytes.size()));
    Check(static_cast<size_t>(shown.size()) <= bytes.size());
    if (bad == std::string::npos) {
        Check(shown == QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        std::string back;
        Check(pmi::FromShownExact(shown, &back));
        // Line breaks of other kinds become LF; without them the bytes come back as they were.
        if (bytes.find('\r') == std::string::npos &&
            bytes.find("\xE2\x80\xA8") == std::string::npos &&
            bytes.find("\xE2\x80\xA9") == std::string::npos)
            Check(back == bytes);
    } else {
        Check(bad < bytes.size());
        Check(PmFindInvalidUtf8(bytes.data(), bad) == std::string::npos);
        std::string out = "untouched", missing;
        Check(!PmConvertText(1208, 437, bytes.data(), bytes.size(), &out, &missing));
        Check(out == "untouched" && !missing.empty());
    }
    std::string sb;
    if (PmConvertText(1208, 850, bytes.data(), bytes.size(), &sb, nullptr)) {
        std::string again;
        Check(PmConvertText(850, 1208, sb.data(), sb.size(), &again, nullptr));
        Check(again == bytes);
    }
    std::string same;
    Check(PmConvertText(1208, 1208, bytes.data(), bytes.size(), &same, nullptr) && same == bytes);
}

void CheckPositions(pmmle::MleState& s, const std::string& model, size_t probe) {
    Check(s.text.size() == model.size());
    Check(s.ViewLength() == pmi::ShownLength(model.data(), model.size()));
    const size_t pos = s.Snap(probe % (model.size() + 1));
    const size_t units = pmi::ShownLength(model.data(), pos);
    Check(s.ViewOf(pos) == units);
    Check(s.BytesOf(units) == pos);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PmSetCodePage(PM_CP_UTF8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckConversions(input);

    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t to = input.find(static_cast<char>(data[0]), from);
        pieces.push_back(
            input.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    pmmle::MleState s;
    std::string model;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        const auto where = static_cast<unsigned char>(piece[0]);
        const std::string bytes = piece.substr(1);
        const size_t pos = (where * 7919u) % (model.size() + 1);
        const size_t removed = std::min<size_t>(where % 5, model.size() - pos);
        s.Splice(pos, removed, bytes.data(), bytes.size());
        model.replace(pos, removed, bytes);
        CheckPositions(s, model, where * 104729u);
    }
    return 0;
}
