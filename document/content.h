// Node contents left in the document's file until something needs them.
//
// A document read from a file keeps that file open (a ContentFile) and notes where each
// node's content lies in it instead of reading the bytes: a node whose pContent is null and
// cbContent is not 0 has its content at offContent in pFile. A content that changes is held in
// memory as before; a save writes the unchanged ones from the file they lie in, and the file
// written then holds them all.
//
// Nothing the user had may go when another program writes the file: each file is held under
// a read lease, and the system tells us before anyone may open it for writing (or truncate
// it); the lease's own thread then reads the whole file into memory and only then lets the
// lease go. A file replaced by a rename is no danger: the open file stays what it was. A file
// that takes no lease (another owner, a file system without leases, a writer that has it open
// already) is not used this way: its contents are read into memory as they always were.
#pragma once

#include "document/node.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

class ContentFile {
  public:
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;
    ~ContentFile();

    // Takes a read lease on the file open at fd (read only) and keeps a duplicate of the
    // descriptor (the caller's stays the caller's), as one of the document's content files: it
    // stays until ReleaseContentFiles. Null when no lease can be had (or fContentFilesWanted is
    // false): the caller reads the contents itself then.
    static ContentFile* Hold(int fd);

    // cb bytes at off into pv; false (errno set) when the file gives fewer.
    bool Read(uint64_t off, void* pv, size_t cb);
    // The bytes as one block when the file has been read into memory (null while they are still
    // in the file): they stay where they are as long as the ContentFile lives.
    const BYTE* InMemory(uint64_t off, size_t cb);

    // Reads the whole file into memory and lets its lease go, as a lease break does.
    bool TakeIntoMemory();
    bool IsInMemory();
    const struct stat& Stat() const { return st_; }
    int Fd() const { return fd_; }
    // Each file held gets a number of its own, never used again in the run.
    uint64_t Serial() const { return serial_; }

    // The nodes whose content lies here (PointNodeContent and AdoptNodeContent count them).
    void AddNode() { ++cNodes_; }
    void RemoveNode() {
        if (cNodes_) --cNodes_;
    }
    size_t Nodes() const { return cNodes_; }

    ContentFile(int fd, const struct stat& st);

  private:
    int fd_;
    struct stat st_;
    uint64_t serial_;
    size_t cNodes_ = 0;
    std::mutex mutex_; // the descriptor and the block, against the lease's thread
    std::unique_ptr<BYTE[]> pbMemory_;
    std::atomic<bool> fInMemory_ = false;
    bool fLeased_ = false;
};

// Lets every content file go: no node may name one any more (the tree and its history are gone).
void ReleaseContentFiles();
// Lets the content files go that no node names any more, but keep (the file last read or
// written, which the recovery of the document may go back to): a save that wrote everything
// into a new file leaves the old one to nothing but a node of the history, or none.
void ReleaseUnusedContentFiles(const ContentFile* keep);
// Whether reads of the files left open should go through leases; false: every content is read
// into memory at once (set by a test, or where leases are not wanted).
extern bool fContentFilesWanted;

// Leaves the content in the file: the node's block (if any) goes.
void PointNodeContent(NodeData* pData, ContentFile* pFile, uint64_t off, ULONG cb);
// Whether the node's content is still in a file.
inline bool ContentInFile(const NodeData* pData) {
    return pData->cbContent != 0 && !pData->pContent && pData->pFile;
}

// A node's content for as long as this lives: the node's own block, or the bytes read from its
// file. ok() is false when the file could not give them (errno then says why).
class NodeContentBytes {
  public:
    explicit NodeContentBytes(const NodeData* pData);
    NodeContentBytes(const NodeContentBytes&) = delete;
    NodeContentBytes& operator=(const NodeContentBytes&) = delete;
    bool ok() const { return fOk_; }
    const BYTE* data() const { return pb_; }
    ULONG size() const { return cb_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(pb_), fOk_ ? cb_ : 0}; }
    int error() const { return err_; }

  private:
    const BYTE* pb_ = nullptr;
    ULONG cb_ = 0;
    std::unique_ptr<BYTE[]> own_;
    bool fOk_ = true;
    int err_ = 0;
};

// Contents read one after another in the file's order, as a save, a search or a conversion
// walks the tree: the file is read in large pieces, each content taken from the piece that
// holds it. Get's bytes stay where they are until the next Get that has to read (Reads tells
// beforehand, so that a writer can first write out what points into the piece).
class ContentReader {
  public:
    explicit ContentReader(size_t cbPiece = 4u << 20) : cbPiece_(cbPiece) {}
    // Whether Get(pData) will read the file into the piece.
    bool Reads(const NodeData* pData) const;
    // The content (the node's own block, a piece of its file, or a block of its own); null
    // with *pErr when the file could not give it. A node without content gives a non-null
    // pointer to nothing.
    const BYTE* Get(const NodeData* pData, int* pErr);

  private:
    size_t cbPiece_;
    std::vector<BYTE> piece_;
    uint64_t serialPiece_ = 0; // the file the piece is of (0: none)
    uint64_t offPiece_ = 0;
    size_t cbHeld_ = 0;
    std::unique_ptr<BYTE[]> big_;
};
