#pragma once
// The scenario swap worker: reads the FROM and TO maps, checks their structure
// BSPs as far as the safety mode asks, has every TO tag expanded, puts a copy of
// the FROM scenario in the TO scenario's place and hands the TO map to the
// writer thread. Plain C++ over the engine: no Qt here.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cooperative_thread.h"
#include "platform/folder_item.h"

namespace H1 {
class map_writer;
}

class velquor : public platform::CooperativeThread {
public:
    // Properties, in declaration order.
    platform::FolderItemPtr from_f;
    platform::FolderItemPtr to_f;
    int32_t mode = 0;  // 0 NONE, 1 LOW (same SBSP count), 2 HIGH (identical SBSP records)
    platform::FolderItemPtr f;

    // The body: the whole swap, up to starting the writer.
    void Event_Run();
    void init(const platform::FolderItemPtr& from_f, const platform::FolderItemPtr& to_f,
              const platform::FolderItemPtr& f, int32_t mode);

    // The writer this swap started (null before step 13 or when the swap stopped early).
    std::shared_ptr<H1::map_writer> writer() const { return writer_; }

    // True while `file` is the FROM, TO or output file of a swap that has not
    // ended (its worker still runs, or the writer it started still runs).
    static bool fileInUse(const platform::FolderItem& file);

    static constexpr const char* kNoFrom = "ERROR: No FROM file selected";
    static constexpr const char* kNoTo = "ERROR: No TO file selected";
    static constexpr const char* kOutputInUse = "ERROR: Output file is in use by another swap";
    static constexpr const char* kReadFrom = "ERROR: Unable to read FROM map file";
    static constexpr const char* kExtractFrom = "ERROR: Unable to extract FROM scnr tag";
    static constexpr const char* kReadTo = "ERROR: Unable to read TO map file";
    static constexpr const char* kSbspCounts = "ERROR: FROM and TO map files have different SBSP counts";

protected:
    void body() override { Event_Run(); }

private:
    std::shared_ptr<H1::map_writer> writer_;
};
