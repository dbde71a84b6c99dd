// The command line and the code page of new documents.
#include "app/startopts.h"

#include "state/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A code page number: digits only, 1 to 65535 (a font's usCodePage is 16 bits).
bool ParseCodePage(const std::string& text, ULONG* pul) {
    // At most five digits reach strtoul, so it cannot overflow, and signs and blanks are refused.
    // "65535" passes, "65536" fails the range test below, and "0" fails because 0 stands for "not
    // given".
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long ul = std::strtoul(text.c_str(), nullptr, 10);
    if (ul == 0 || ul > 0xFFFF) return false;
    *pul = static_cast<ULONG>(ul);
    return true;
}

} // namespace

StartOptions ParseStartOptions(int argc, char** argv) {
    StartOptions options;
    int cDocuments = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool fCodePage = false;
        if (arg == "--codepage") {
            fCodePage = true;
            // The next argument is taken as the number whatever it looks like. When there is none,
            // value stays empty and ParseCodePage refuses it, which sets problem.
            if (i + 1 < argc) value = argv[++i];
        } else if (arg.rfind("--codepage=", 0) == 0) {
            fCodePage = true;
            value = arg.substr(std::strlen("--codepage="));
        }
        if (fCodePage) {
            if (!ParseCodePage(value, &options.ulCodePage))
                options.problem = "--codepage needs a code page number (1208, 437, 850...)";
            continue;
        }
        // Whatever is not --codepage counts as a document, even when it begins with "-".
        if (++cDocuments == 1) options.document = arg;
    }
    if (cDocuments > 1) {
        options.fManyDocuments = true;
        options.document.clear();
    }
    return options;
}

ULONG NewDocumentCodePageOf(const StartOptions& options) {
    ULONG ulSetting = 0;
    const std::string setting = SettingValue("codepage");
    if (!setting.empty() && !ParseCodePage(setting, &ulSetting))
        std::fprintf(stderr, "pmtavelin: the setting codepage=%s is not a code page number\n",
                     setting.c_str());
    // The first number that is not 0 decides, the command line's before the setting's. An unknown
    // page from the command line therefore ends in UTF-8 and the setting is not tried.
    for (ULONG ul : {options.ulCodePage, ulSetting}) {
        if (!ul) continue;
        if (PmIsKnownCodePage(ul)) return ul;
        std::fprintf(stderr, "pmtavelin: code page %lu is not known here; new documents use %d\n",
                     static_cast<unsigned long>(ul), PM_CP_UTF8);
        return PM_CP_UTF8;
    }
    return PM_CP_UTF8;
}
