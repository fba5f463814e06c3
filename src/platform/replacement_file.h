#pragma once
// A new file written beside its target and moved over the target only once it
// is complete, so a failure never leaves half a file under the chosen name and
// never touches what the target held.
//
// The temporary's name carries the writing process's id, and the writer holds
// a lock on the file while it lives. A process killed before its commit (or
// its destructor) leaves its temporary behind; the next replacement of the
// same target for the same purpose removes such leftovers once their process
// is gone, and never touches one of a process that still runs.
#include <string>

#include "platform/binary_stream.h"
#include "platform/folder_item.h"

namespace platform {

class ReplacementFile {
public:
    // `stream` is the holder's variable for the stream on the temporary file:
    // create() opens it, commit() closes it, and the holder may reopen it in
    // between on item().
    explicit ReplacementFile(BinaryStreamPtr& stream) : stream_(stream) {}
    // Unless committed: closes the stream and removes the temporary file (also
    // when the stack of a cooperative thread is unwound).
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Removes the target's leftover temporaries of `purpose` whose writers are
    // gone, then creates ".<target name>.<purpose>-<process id>-<random>.tmp"
    // in the target's folder as a binary file of `fileType` and opens it
    // little-endian; false when it cannot. A target name too long for the
    // folder to take it in that form is cut short (and a hash of the whole
    // name added), so any name the folder accepts can be replaced.
    bool create(const FolderItem& target, const std::string& purpose, const std::string& fileType);

    // The temporary file (null before create).
    const FolderItemPtr& item() const { return item_; }

    // Flushes and closes the stream and renames the file over `target`; false
    // when a write failed (now or before) or the rename fails.
    bool commit(const FolderItem& target);

    // The start shared by the names of every temporary for `target` and
    // `purpose` in a folder whose names may be `nameLimit` bytes long; the
    // process id, "-", eight hexadecimal digits and ".tmp" follow it.
    static std::string namePrefix(const std::string& targetName, const std::string& purpose, size_t nameLimit);

private:
    void releaseLock();

    BinaryStreamPtr& stream_;
    FolderItemPtr item_;
    int lock_ = -1;  // an open descriptor of the temporary that holds its lock
    bool committed_ = false;
};

}  // namespace platform
