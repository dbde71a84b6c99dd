// The program's way to the editors' text matcher and the code page's fold table.
#include "platform/pm_text.h"
#include "platform/textsearch.h"

const UCHAR* PmQueryCaseFold() {
    return pmi::CaseFold().data();
}

struct PmTextFinder::Impl {
    pmi::TextMatcher matcher;
};

PmTextFinder::PmTextFinder(const char* pch, size_t cch, bool fCaseSensitive)
    : impl_(new Impl{pmi::TextMatcher(pch, cch, fCaseSensitive)}) {}

PmTextFinder::~PmTextFinder() = default;

size_t PmTextFinder::Size() const {
    return impl_->matcher.size();
}

size_t PmTextFinder::Find(const char* pch, size_t cch) const {
    const size_t hit = impl_->matcher.Find(pch, cch);
    return hit == pmi::TextMatcher::npos ? npos : hit;
}
