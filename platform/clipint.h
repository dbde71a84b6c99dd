// Inside the layer: shared memory blocks, atoms and the clipboard's text, for the clipboard
// and for controls that cut, copy and paste text.
#pragma once

#include "platform/pmi.h"

#include <QByteArray>

namespace pmi {

// Takes a block from DosAllocSharedMem away from the program: its bytes, and the block
// freed. False (and nothing freed) for memory that is not such a block.
bool TakeSharedBlock(PVOID pb, QByteArray* pBytes);

// The atoms added in this process, with their names, in id order.
std::vector<std::pair<ATOM, std::string>> KnownAtoms();

// Plain text on the clipboard as bytes of the code page with LF line ends (false: none).
bool QueryClipboardText(std::string* pText);
void SetClipboardText(const std::string& text); // leaves the other formats in place

} // namespace pmi
