// Inside the layer: shared memory blocks, atoms and the clipboard's text, for the clipboard
// and for controls that cut, copy and paste text.
#pragma once

#include "platform/pmi.h"

#include <QByteArray>

class QMimeData;

namespace pmi {

// Takes a block from DosAllocSharedMem away from the program: its bytes, and the block
// freed. False (and nothing freed) for memory that is not such a block.
bool TakeSharedBlock(PVOID pb, QByteArray* pBytes);

// The atoms added in this process, with their names, in id order.
std::vector<std::pair<ATOM, std::string>> KnownAtoms();

// Plain text (CF_TEXT) as bytes of the code page with LF line ends: the bytes another copy of
// the program gave, else the desktop's text when the code page can hold every character of it.
enum class TextFound { None, Text, Foreign /* characters the code page lacks: nothing taken */ };
TextFound TextOfMime(const QMimeData* md, std::string* pBytes);
TextFound QueryClipboardText(std::string* pBytes);
// The same for text the user pastes into a control: text the code page lacks first goes to
// the program's convert question (OfferMissing), and is taken when the code page now holds it.
TextFound TextOfMimeOffered(const QMimeData* md, std::string* pBytes);
TextFound QueryClipboardTextOffered(std::string* pBytes);
// The bytes as CF_TEXT, for the clipboard or a drag.
QMimeData* MimeOfText(const std::string& bytes);
void SetClipboardText(const std::string& bytes); // leaves the other formats in place

} // namespace pmi
