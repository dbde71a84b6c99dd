// A document file read one node record at a time.
#include "document/docstream.h"

#include "document/content.h"
#include "document/fields.h"
#include "document/ondisk.h"
#include "document/savefile.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads a document front to back and hands out its node records one by one. Open checks the magic
// and reads the header; repeated calls to Next then read a level and kind, test the level against
// the parents seen so far, and let ReadNodeFields fill in the rest. The cursor remembers a failed
// read with its offset and reason, and Stopped turns that into the outcome in report_ and closes
// the file. Open has to succeed before Next is called.
const char szNoMagic[] = "it does not begin with \"VOVUD\"";
const char szEndsInHeader[] = "the file ends inside the header";
const char szNoRecord[] = "no node record follows the header";
const char szEndsInRecord[] = "the file ends inside a node record";
const char szNegativeLevel[] = "a node record has a negative level";
const char szNoParent[] = "a node record's level has no parent node above it";
const char szNamePastEnd[] = "a node name reaches past the end of the file";
const char szContentPastEnd[] = "a node's content reaches past the end of the file";
// Stopped looks for this text at the start of a failure reason to tell NoMemory from Damaged, so a
// reason for damage must not begin with it.
const char szNoMemory[] = "not enough memory for a node's"; // + what, of how many bytes

// Fields 3 to 21 of a record (the name and the content malloc'd); false at damage.
bool ReadNodeFields(FileCursor& in, ContentFile* pFile, NodeRecord& rec, NodeData& data) {
    // These results go unchecked because the cursor keeps a failure; the code relies on the
    // checked read of the name's length to fail as well.
    in.U32(rec.flNode, szEndsInRecord);
    in.U32(rec.ulReserved, szEndsInRecord);
    ReadDate(in, rec.dateCreate, szEndsInRecord);
    ReadTime(in, rec.timeCreate, szEndsInRecord);
    ReadDate(in, rec.dateWrite, szEndsInRecord);
    ReadTime(in, rec.timeWrite, szEndsInRecord);
    ReadDate(in, rec.dateAccess, szEndsInRecord);
    ReadTime(in, rec.timeAccess, szEndsInRecord);

    ULONG cbName = 0;
    if (!in.U32(cbName, szEndsInRecord)) return false;
    // Tested before the allocation, so that a damaged length cannot ask for more memory than the
    // file has bytes left. A name that ends exactly at the end of the file passes.
    if (cbName > in.Remaining()) {
        in.Fail(szNamePastEnd);
        return false;
    }
    // The name ends at its NUL; one without a NUL is taken up to its length.
    rec.pszTree = static_cast<PSZ>(docIo.pfnMalloc(static_cast<size_t>(cbName) + 1));
    if (!rec.pszTree) {
        in.Fail(
            (std::string(szNoMemory) + " name of " + std::to_string(cbName) + " bytes").c_str());
        return false;
    }
    in.Bytes(rec.pszTree, cbName, szNamePastEnd);
    rec.pszTree[cbName] = '\0';

    if (!in.U32(data.cbContent, szEndsInRecord)) return false;
    // A node without content has no entry count and no window fields in the file; they keep the
    // zeros that Next's Clear gave them.
    if (data.cbContent == 0) return true;

    if (!in.U32(data.cEntries, szEndsInRecord)) return false;
    if (data.cbContent > in.Remaining()) {
        in.Fail(szContentPastEnd);
        return false;
    }
    if (pFile) {
        data.pFile = pFile;
        // The offset has to be taken before Skip moves the cursor past the content.
        data.offContent = in.Offset();
        in.Skip(data.cbContent, szContentPastEnd);
    } else {
        // Clear releases this block with std::free, so pfnMalloc has to return memory that free
        // accepts.
        data.pContent = static_cast<BYTE*>(docIo.pfnMalloc(data.cbContent));
        if (!data.pContent) {
            in.Fail((std::string(szNoMemory) + " content of " + std::to_string(data.cbContent) +
                     " bytes")
                        .c_str());
            return false;
        }
        in.Bytes(data.pContent, data.cbContent, szContentPastEnd);
    }
    // The window's fields lie behind the content, so its bytes must have been read or skipped by
    // now. The return below gathers failures from this whole group.
    in.U32(data.flState, szEndsInRecord);
    in.U32(data.ulSpare, szEndsInRecord);
    ReadSwp(in, data.swpWindow, szEndsInRecord);
    ReadFattrs(in, data.fattrs, szEndsInRecord);
    in.I16(data.sPointSize, szEndsInRecord);
    in.I32(data.lSplitBar, szEndsInRecord);
    return !in.Failed();
}

} // namespace

// The blocks are freed before the structures are reset, which would lose the pointers. After
// TakeName or TakeContent the pointer is null and free does nothing.
void DocStreamRecord::Clear() {
    std::free(rec.pszTree);
    std::free(data.pContent);
    rec = {};
    data = {};
    offRecord = 0;
    lLevel = 0;
    ulKind = 0;
}

// Ownership passes to the caller, who releases the block with free. A second call gives null, and
// Name() then gives an empty string.
PSZ DocStreamRecord::TakeName() {
    PSZ psz = rec.pszTree;
    rec.pszTree = nullptr;
    return psz;
}

// Gives null when the content is empty or was left in the file. data.cbContent keeps its value, so
// the caller can still ask for the size afterwards.
BYTE* DocStreamRecord::TakeContent() {
    BYTE* pb = data.pContent;
    data.pContent = nullptr;
    return pb;
}

bool DocStream::Open(const std::string& path) {
    report_ = DocReadReport{};
    if (!in_.Open(path.c_str())) {
        report_.outcome = DocReadOutcome::CannotOpen;
        report_.reason = in_.OpenError();
        return false;
    }
    report_.cbFile = in_.Size();
    pFile_ = nullptr;
    char achMagic[CB_DOCMAGIC];
    // A file shorter than the magic is answered like one with other bytes there; the cursor's
    // reason stays empty because szNoMagic is reported for both.
    if (!in_.Bytes(achMagic, CB_DOCMAGIC, "") ||
        std::memcmp(achMagic, DOC_MAGIC, CB_DOCMAGIC) != 0) {
        in_.Close();
        report_.outcome = DocReadOutcome::NotDocument;
        report_.reason = szNoMagic;
        return false;
    }
    // A short header is damage: the first Next says so.
    fVersion_ = in_.U32(report_.ulVersion, szEndsInHeader);
    ReadSwp(in_, swpMain_, szEndsInHeader);
    ReadSwp(in_, swpTree_, szEndsInHeader);
    ReadFattrs(in_, fattrsTree_, szEndsInHeader);
    in_.I16(sPointSizeTree_, szEndsInHeader);
    if (fLeaveContents_) pFile_ = ContentFile::Hold(in_.Fd());
    // This outcome stands if Next reaches the end of the file; Stopped overwrites it otherwise.
    report_.outcome = DocReadOutcome::Read;
    return true;
}

bool DocStream::Next(DocStreamRecord* pRecord) {
    pRecord->Clear();
    if (fEnded_) return false;
    // Catches a header that was cut short, on the first call; failures in records have already set
    // fEnded_.
    if (in_.Failed()) {
        Stopped();
        return false;
    }
    // The end of the file is a regular end only between two records, and only after at least one
    // was read.
    if (in_.AtEnd()) {
        if (report_.cNodes == 0) {
            in_.Fail(szNoRecord);
            Stopped();
            return false;
        }
        fEnded_ = true;
        in_.Close();
        return false;
    }
    pRecord->offRecord = in_.Offset();
    bool fWhole = in_.I32(pRecord->lLevel, szEndsInRecord);
    if (fWhole && pRecord->lLevel < 0) {
        in_.FailAt(pRecord->offRecord, szNegativeLevel);
        fWhole = false;
    }
    // A record at level 2 needs parents_[1] to be set; one at level 0 needs no parent.
    if (fWhole && pRecord->lLevel > 0) {
        const size_t iParent = static_cast<size_t>(pRecord->lLevel) - 1;
        if (iParent >= parents_.size() || !parents_[iParent]) {
            in_.FailAt(pRecord->offRecord, szNoParent);
            fWhole = false;
        }
    }
    fWhole = fWhole && in_.U32(pRecord->ulKind, szEndsInRecord) &&
             ReadNodeFields(in_, pFile_, pRecord->rec, pRecord->data);
    if (!fWhole) {
        pRecord->Clear();
        Stopped();
        return false;
    }
    if (pRecord->rec.flNode & NF_HASCHILDREN) {
        // The resize makes room for this level and also drops the deeper ones: with three levels
        // noted, a parent at level 0 leaves one, and a record at level 2 is refused until a parent
        // at level 1 has come.
        parents_.resize(static_cast<size_t>(pRecord->lLevel) + 1);
        parents_[static_cast<size_t>(pRecord->lLevel)] = true;
    }
    offLast_ = pRecord->offRecord;
    report_.cNodes++;
    return true;
}

// Meant for the record Next has just returned, since offLast_ names that one. The guard keeps the
// count from going below zero and leaves a report that is already final alone.
void DocStream::StopForMemory(const std::string& what) {
    if (fEnded_ || report_.cNodes == 0) return;
    report_.cNodes--; // the record is not one of those read
    in_.FailAt(offLast_, (std::string(szNoMemory) + " " + what).c_str());
    Stopped();
}

void DocStream::Stopped() {
    fEnded_ = true;
    // rfind with position 0 tests only the beginning, so "not enough memory for a node's name of
    // 12 bytes" counts as NoMemory.
    const bool fNoMemory = in_.FailReason().rfind(szNoMemory, 0) == 0;
    report_.outcome = fNoMemory ? DocReadOutcome::NoMemory : DocReadOutcome::Damaged;
    report_.offDamage = in_.FailOffset();
    report_.reason = in_.FailReason();
    in_.Close();
}

std::string DocStream::StopReason() const {
    return report_.reason + " (byte " + std::to_string(report_.offDamage) + ")";
}
