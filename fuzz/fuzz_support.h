#pragma once
// Shared pieces of the fuzz targets: a work folder of this process (on tmpfs
// when there is one) into which each input is written as a map file, and the
// checks every target makes after an operation.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folder_item.h"

namespace fuzz {

// The work folder of this process, created on first use and removed at exit.
const std::filesystem::path& workDir();

// Writes the bytes as `name` in the work folder (replacing it) and returns its item.
platform::FolderItemPtr writeInput(const std::string& name, const uint8_t* data, size_t size);
platform::FolderItemPtr writeInput(const std::string& name, const std::vector<uint8_t>& bytes);
// An item for `name` in the work folder (the file need not exist).
platform::FolderItemPtr item(const std::string& name);

// The names of the files in the work folder, sorted.
std::vector<std::string> filesInWorkDir();
// Removes every file in the work folder except `keep`.
void clearWorkDir(const std::vector<std::string>& keep = {});

// Stops the process with a message when a property does not hold, so libFuzzer
// keeps the input as a finding.
void require(bool condition, const char* what);

// Runs the scheduler until every cooperative thread has ended.
void runUntilIdle();

// A small reader of the fuzz input's leading bytes (parameters of a target),
// giving zeros once the bytes run out.
class Params {
public:
    Params(const uint8_t*& data, size_t& size) : data_(data), size_(size) {}
    uint8_t u8();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }

private:
    const uint8_t*& data_;
    size_t& size_;
};

}  // namespace fuzz
