#pragma once
// Shared helper routines.
#include <cstdint>
#include <string>
#include <vector>

namespace FileManip {

// The error dialog: caution icon, message "Error", the text as explanation, one button "Ok".
void errorbox(const std::string& text);
// The characters in reverse order (stored class code <-> natural order).
std::string reverse(const std::string& text);
// Drops repeated values in place, keeping first occurrences.
std::vector<int32_t>& remove_redundant_ints(std::vector<int32_t>& values);
// Drops from `second`, in place, every value that `first` holds.
std::vector<int32_t>& remove_redundant_ints_other(const std::vector<int32_t>& first, std::vector<int32_t>& second);
// Lays XML text out one tag per line.
std::string xml_to_string(const std::string& xml);

}  // namespace FileManip
