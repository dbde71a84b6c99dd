// A document file read one node record at a time, through the file reader's bounded buffer
// (document/bytes.h): a reader that keeps no tree (the look at a file before it is read again,
// tvl check, grep and export) holds one record, never the file. The tree's reader,
// ReadDocument, takes its records from here too, so every reader finds the same damage at the
// same byte for the same reason.
#pragma once

#include "document/bytes.h"
#include "document/docfile.h"
#include "document/node.h"

#include <cstdint>
#include <string>
#include <vector>

// One node record as the file holds it: its level and kind, and fields 3 to 21 in rec and
// data. The name (rec.pszTree, NUL-ended) and the content (data.pContent, data.cbContent
// bytes) are blocks this record owns until the next record is read into it or it goes; a
// reader that keeps them takes them with TakeName and TakeContent.
struct DocStreamRecord {
    uint64_t offRecord = 0;
    LONG lLevel = 0;
    ULONG ulKind = 0;
    NodeRecord rec = {}; // flNode, ulReserved, the stamps, pszTree
    NodeData data = {};  // cbContent, cEntries, pContent; with content, the window's fields

    DocStreamRecord() = default;
    DocStreamRecord(const DocStreamRecord&) = delete;
    DocStreamRecord& operator=(const DocStreamRecord&) = delete;
    ~DocStreamRecord() { Clear(); }
    void Clear();
    const char* Name() const { return rec.pszTree ? rec.pszTree : ""; }
    PSZ TakeName();
    BYTE* TakeContent();
};

class DocStream {
  public:
    // Opens the file and reads its magic and header; false when it cannot be opened or is no
    // document (Report() says which, and why).
    bool Open(const std::string& path);
    // Leaves the contents in the file (document/content.h) where it takes a lease: a record's
    // data then has pFile and offContent instead of pContent. Asked before Open.
    void LeaveContentsInFile() { fLeaveContents_ = true; }
    // The file the contents are left in; null when they are read.
    ContentFile* ContentsFile() const { return pFile_; }
    // The next record into *pRecord (whatever it held is freed first): false at the end of
    // the file or where the reading stopped (Report() tells which: Read, Damaged, NoMemory).
    bool Next(DocStreamRecord* pRecord);
    // The record just read cannot be used, for want of memory for what ("record": its node):
    // the reading stops at its start, NoMemory, and the record is not counted.
    void StopForMemory(const std::string& what);

    // Outcome, size, where and why the reading stopped, and the records read so far.
    const DocReadReport& Report() const { return report_; }
    // The header: the frames' placements and the tree's font (what a short header holds).
    const SWP& MainPlacement() const { return swpMain_; }
    const SWP& TreePlacement() const { return swpTree_; }
    const FATTRS& TreeFont() const { return fattrsTree_; }
    SHORT TreePointSize() const { return sPointSizeTree_; }
    bool HasVersion() const { return fVersion_; }
    const struct stat& OpenedStat() const { return in_.OpenedStat(); }
    // The reason of the stop with its byte: "the file ends inside a node record (byte 1234)".
    std::string StopReason() const;

  private:
    void Stopped();
    FileCursor in_;
    DocReadReport report_;
    bool fVersion_ = false;
    SWP swpMain_ = {}, swpTree_ = {};
    FATTRS fattrsTree_ = {};
    SHORT sPointSizeTree_ = 0;
    std::vector<bool> parents_; // by level: whether the last node read there has children
    bool fEnded_ = false;
    bool fLeaveContents_ = false;
    ContentFile* pFile_ = nullptr;
    uint64_t offLast_ = 0; // the last record read
};
