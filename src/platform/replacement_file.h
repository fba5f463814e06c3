#pragma once
// A new file written beside its target and moved over the target only once it
// is complete, so a failure never leaves half a file under the chosen name and
// never touches what the target held.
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

    // Creates ".<target name>.<purpose>-<random>.tmp" in the target's folder as
    // a binary file of `fileType` and opens it little-endian; false when it cannot.
    bool create(const FolderItem& target, const std::string& purpose, const std::string& fileType);

    // The temporary file (null before create).
    const FolderItemPtr& item() const { return item_; }

    // Flushes and closes the stream and renames the file over `target`; false
    // when a write failed (now or before) or the rename fails.
    bool commit(const FolderItem& target);

private:
    BinaryStreamPtr& stream_;
    FolderItemPtr item_;
    bool committed_ = false;
};

}  // namespace platform
