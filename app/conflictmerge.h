// The conflict copies a sync tool leaves beside the open document (document/conflictcopy.h):
// noticed when the document is read and whenever the program becomes the active one, offered
// to be merged into the document in hand, and moved to the desktop's trash once the document
// that holds their changes is saved.
#pragma once

#include "platform/pm.h"

// Asks about each conflict copy beside the document not asked about yet (a copy the user
// declined is asked about again only when it is replaced by another): "Another copy of NAME
// was saved on another machine (DATE TIME). Merge its changes into this document?". Yes
// merges it into the document, which is then modified. hwndOwner owns the questions.
void OfferConflictMerges(HWND hwndOwner);

// The document's own file was replaced by another program (a sync tool) while the document has
// changes not saved: asks "NAME was changed by another program while this document has changes
// that are not saved. Merge its changes into this document?". Yes merges the file's version
// into the document, which stays modified and from then on counts that version as read (a
// Save replaces it without asking); No is not asked again for that change.
void OfferMergeOfChangedFile(HWND hwndOwner);

// The document was saved: the conflict copies merged into it go to the trash. A copy that
// cannot go there stays beside the document, and a message says why.
void TrashMergedConflictCopies(HWND hwndOwner);
