// Merging the conflict copies beside the open document (conflictmerge.h).
#include "app/conflictmerge.h"

#include "document/basecopy.h"
#include "document/conflictcopy.h"
#include "document/docfile.h"
#include "document/doclock.h"
#include "document/merge.h"
#include "document/ondisk.h"
#include "document/recovery.h"
#include "document/savefile.h"
#include "state/appstate.h"
#include "tree/treeundo.h"

#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The copies asked about, as they were then; the copies merged into the document since it was
// last saved.
std::set<std::string> asked;
std::vector<ConflictCopy> merged;
std::string mergedInto;      // the document they were merged into
FileIdentity declinedChange; // the change of the document's own file last declined

// A copy as it was: its path and its file.
std::string AskedKey(const ConflictCopy& copy) {
    const FileIdentity& id = copy.id;
    return copy.path + '\0' + std::to_string(id.dev) + ':' + std::to_string(id.ino) + ':' +
           std::to_string(id.cb) + ':' + std::to_string(id.sec) + '.' + std::to_string(id.nsec);
}

std::string NameOf(const std::string& path) {
    return PmUtf8ToCodePage(path.substr(path.rfind('/') + 1));
}

bool ReadBytes(const std::string& path, std::string* pBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool fOk = ::fstat(fd, &st) == 0;
    if (fOk) *pBytes = ReadAtMost(fd, size_t(st.st_size));
    ::close(fd);
    return fOk && pBytes->size() == size_t(st.st_size);
}

void Tell(HWND hwndOwner, const std::string& text) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                  MB_OK | MB_ICONEXCLAMATION);
}

// The merge of theirs into the document in hand, as a change of the document's version
// (before: the document in hand, with what its windows show; after: the merge); false after a
// message.
bool MergeChange(HWND hwndOwner, const ConflictCopy& copy, TreeVersionChange* pChange,
                 std::string* pTheirBytes = nullptr) {
    EndEntryEdits(); // what is being typed into a cell is part of the document in hand
    DocumentImage image;
    if (!SnapshotDocument(&image)) return false;
    InterDocument ours, theirs;
    if (ParseInterDocument(image.pb.get(), image.cb, &ours, true).outcome != InterReadResult::Read)
        return false;
    std::string theirBytes;
    if (!ReadBytes(copy.path, &theirBytes) ||
        ParseInterDocument(theirBytes.data(), theirBytes.size(), &theirs, true).outcome !=
            InterReadResult::Read) {
        Tell(hwndOwner, NameOf(copy.path) +
                            " cannot be read whole, so its changes were not merged. It stays "
                            "beside the document.");
        return false;
    }
    // The base: the newest version kept here that both descend from; the document in hand
    // descends from the latest.
    std::vector<BaseCopy> copies;
    LoadBaseCopies(docState.szFileName, &copies);
    std::vector<InterDocument> docs(copies.size());
    std::vector<KeptVersion> kept;
    long iTheirs = -1;
    for (size_t i = 0; i < copies.size(); ++i) {
        if (ParseInterDocument(copies[i].bytes.data(), copies[i].bytes.size(), &docs[i], true)
                .outcome != InterReadResult::Read)
            break; // the versions after one that does not read are no history of this one
        if (iTheirs < 0 && copies[i].bytes == theirBytes) iTheirs = long(kept.size());
        kept.push_back({&docs[i], static_cast<KeptVersion::Kind>(copies[i].kind)});
    }
    const long iBase = ChooseMergeBase(kept, ours, kept.empty() ? -1 : 0, theirs, iTheirs);
    const MergeOutcome outcome =
        MergeDocuments(iBase >= 0 ? kept[size_t(iBase)].pDoc : nullptr, ours, theirs);
    pChange->name = NameOf(copy.path);
    pChange->before.assign(reinterpret_cast<const char*>(image.pb.get()), image.cb);
    pChange->fUnsavedBefore = image.fUnsaved;
    pChange->after = EncodeInterDocument(outcome.doc);
    pChange->fileAfter = docFileIdentity;
    if (pTheirBytes) *pTheirBytes = std::move(theirBytes);
    return true;
}

// A copy merged into the document (fIn), or the merge of it taken back: it goes to the trash
// with the next save only while the document holds its changes.
void CountMerged(const ConflictCopy& copy, const std::string& path, bool fIn) {
    if (mergedInto != path) return; // another document by now
    const std::string key = AskedKey(copy);
    std::erase_if(merged, [&](const ConflictCopy& c) { return AskedKey(c) == key; });
    if (fIn) merged.push_back(copy);
}

} // namespace

void OfferConflictMerges(HWND hwndOwner) {
    const std::string path = docState.szFileName;
    if (path.empty() || !docState.pRoot || appState.fEditing) return;
    if (mergedInto != path) {
        merged.clear();
        mergedInto = path;
    }
    for (const ConflictCopy& copy : FindConflictCopies(path)) {
        if (!asked.insert(AskedKey(copy)).second) continue;
        const std::string text = "Another copy of " + NameOf(path) +
                                 " was saved on another machine (" + copy.when +
                                 "). Merge its changes into this document?";
        if (WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != MBID_YES)
            continue;
        TreeVersionChange change;
        if (!MergeChange(hwndOwner, copy, &change)) return;
        change.onChanged = [copy, path](bool fIn) { CountMerged(copy, path, fIn); };
        if (!ChangeTreeVersion(hwndOwner, std::move(change))) return;
    }
}

void TrashMergedConflictCopies(HWND hwndOwner) {
    if (merged.empty() || mergedInto != docState.szFileName) return;
    for (const ConflictCopy& copy : merged) {
        // Only the copy that was merged: one replaced since is another copy, asked about anew.
        if (!(IdentityOfPath(copy.path) == copy.id)) continue;
        std::string reason;
        if (!MoveToTrash(copy.path, &reason))
            Tell(hwndOwner, NameOf(copy.path) +
                                " is merged into the document but could not be moved to the "
                                "trash, so it stays beside it.\n" +
                                PmUtf8ToCodePage(reason));
    }
    merged.clear();
}

void OfferMergeOfChangedFile(HWND hwndOwner) {
    const std::string path = docState.szFileName;
    if (path.empty() || !docState.pRoot || appState.fEditing || !DocumentHasUnsavedChanges())
        return;
    const FileIdentity now = IdentityOfPath(path);
    if (!now.fKnown || !docFileIdentity.fKnown || now == docFileIdentity || now == declinedChange)
        return;
    const std::string text = NameOf(path) +
                             " was changed by another program while this document has changes "
                             "that are not saved. Merge its changes into this document?";
    if (WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != MBID_YES) {
        declinedChange = now;
        return;
    }
    ConflictCopy disk;
    disk.path = path;
    disk.id = now;
    TreeVersionChange change;
    std::string diskBytes;
    if (!MergeChange(hwndOwner, disk, &change, &diskBytes)) return;
    // The file's version is in the document now: a save replaces it without asking (until
    // the merge is undone).
    change.fileAfter = now;
    if (!ChangeTreeVersion(hwndOwner, std::move(change))) return;
    KeepBaseCopy(path, diskBytes, BaseCopyKind::Read);
}
