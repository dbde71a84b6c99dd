// The document's code page: names, page texts, entries and column titles are bytes of it. It is
// the usCodePage of the header's tree font (the root's font): 1208 is UTF-8, 437, 850 and the
// other single-byte pages are read through iconv; 0, or a number neither names, is read as 437.
// Every font of the document carries it; the layer shows and takes text in it (PmSetCodePage).
#pragma once

#include "document/node.h"

#include <string>
#include <string_view>
#include <vector>

#define CP_DOCDEFAULT 437u // what a document with an unknown code page is read in

// The code page a font's usCodePage stands for: itself when the layer knows it, else 437.
ULONG CodePageOfFont(USHORT usCodePage);

// The code page new documents get (File > New, a start without a document): 1208 unless the
// user chose another (--codepage N, or the settings file).
extern ULONG ulNewDocumentCodePage;

// Makes cp the layer's code page; the texts the layer holds (window titles, open editors) are
// re-coded from the one before. Nothing when cp is the current one.
void UseCodePage(ULONG cp);

// The name of the document in messages, in UTF-8: its file name, or "This document" for a new
// one.
std::string DocumentNameUtf8();

// Where a document's text has no place in another code page.
struct CodePageMiss {
    std::string path;     // the node's path, names in UTF-8 joined by " > "
    std::string field;    // "name", "text", "entry N", "title N"
    std::string charUtf8; // the character
};

// Converts the bytes of one node (its name, its text or its entries and titles) from cpFrom to
// cpTo into new malloc'd blocks; FALSE with what could not be converted in *pMiss (path left
// empty). The node is not changed.
struct ConvertedNode {
    PSZ pszName = nullptr;
    BYTE* pContent = nullptr;
    ULONG cbContent = 0;
};
BOOL ConvertNodeText(const NodeRecord* pNode, ULONG cpFrom, ULONG cpTo, ConvertedNode* pOut,
                     CodePageMiss* pMiss);

// Converts the document in hand to cpTo, all or nothing: every name, page text, entry and
// column title is converted first, then the nodes take them, every font gets usCodePage cpTo,
// the layer's code page becomes cpTo (UseCodePage), the tree window and open node windows
// re-code what they keep (WMU_RECODE) and the tree shows the new names. The document becomes
// modified. FALSE with *pMiss when a text has no place in cpTo: nothing changed then. Converts the
// names and contents of the nodes, all or none, and marks their fonts cpTo. On FALSE nothing has
// changed; *pMiss says what (path left empty) and *piFailed which node.
BOOL ConvertNodes(const std::vector<NodeRecord*>& nodes, ULONG cpFrom, ULONG cpTo,
                  CodePageMiss* pMiss, size_t* piFailed = nullptr);

BOOL ConvertDocument(ULONG cpTo, CodePageMiss* pMiss);

// To the tree window and an open node window after the document's code page changed: mp1 the
// code page before, mp2 the new one. The window re-codes the texts it keeps itself (records,
// titles, marks, its history of changes).
#define WMU_RECODE (WM_USER + 7)

// The question asked when typed or pasted text holds a character the document's single-byte
// code page lacks: "NAME stores its text in code page 437, which has no place for “—”. Convert
// the document to Unicode (UTF-8)?" Yes converts the document to 1208 (ConvertDocument) and
// returns TRUE; No returns FALSE and changes nothing. A UTF-8 document is not asked about.
BOOL OfferUnicodeConversion(HWND hwndOwner, const char* pszCharUtf8);

// The convert question's text, in UTF-8.
std::string ConvertQuestionText(const char* pszCharUtf8);

// The layer's handler of a character the code page lacks (PmSetCodePageMissHandler): the
// question above, owned by the main client.
BOOL AskToConvertForCharacter(const char* pszCharUtf8);

// The code page of a block of ours on the clipboard travels beside it in a format of its own
// (appState.cfCodePage: pairs of the block's format and its code page, 32 bits each, little
// endian), so that a paste into a document of another code page converts its texts. Both are
// called with the clipboard open. A block without a pair is in the current code page (what
// older copies of the program placed).
void PlaceBlockCodePage(HAB hab, ULONG fmt);
ULONG QueryBlockCodePage(HAB hab, ULONG fmt);

// Converts texts from cpFrom into the current code page, all or none. When the current page
// lacks one of their characters, asks once to convert the document to UTF-8 first (hwndOwner
// owns the question); FALSE when the texts cannot be taken (*pMissingUtf8: the character).
BOOL TakeTextsInto(HWND hwndOwner, ULONG cpFrom, const std::vector<std::string_view>& texts,
                   std::vector<std::string>* pOut, std::string* pMissingUtf8);
