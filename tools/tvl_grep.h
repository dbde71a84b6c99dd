// tvl grep (tvl_grep.cpp), and what it takes from the rest of tvl (tvl.cpp).
#pragma once

#include "document/docstream.h"

#include <string>
#include <vector>

// tvl grep [-i] [-n] TEXT DOC, given the arguments after "grep"; answers the exit status.
int TvlGrep(int argc, char** argv);

// Opens a document to be read record by record, as tvl check reads it: false when it cannot
// be used (said on stderr; the exit status is 2 then).
bool TvlOpenDocument(const char* pszPath, DocStream* pStream);
// Says on stderr where the reading of the document stopped (damage, or a node too big for
// memory), and after how many nodes.
void TvlReportDamage(const char* pszPath, const DocReadReport& report);

// The paths of the nodes of a document read record by record, as NodePath gives them in the
// tree the program reads: a record of level L hangs below the last node of level L - 1 that
// has children, as the document reader attaches it.
class TvlNodePaths {
  public:
    std::string PathOf(const DocStreamRecord& r) const; // before Read(r)
    void Read(const DocStreamRecord& r); // r has been read: the records to come may hang below
  private:
    std::vector<std::string> parents_; // the names of those nodes, by level
    bool fTopIsRoot_ = false;          // the top of them is the document's root
    bool fAny_ = false;
};
