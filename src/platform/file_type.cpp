/*
 * Keeps one table for the whole program from type name to document type. Taking a type's string
 * form files a copy there, and lookup later hands back a copy, so declare only has to build the
 * type and ask for its string.
 */
#include "platform/file_type.h"

#include <unordered_map>
#include <utility>

namespace platform {

namespace {

// Built on first call, so types declared during static initialisation find it ready.
std::unordered_map<std::string, FileType>& registry() {
    static std::unordered_map<std::string, FileType> types;
    return types;
}

}  // namespace

FileType::FileType(std::string name, std::string extensions, std::string macType, std::string macCreator)
    : name_(std::move(name)),
      extensions_(std::move(extensions)),
      macType_(std::move(macType)),
      macCreator_(std::move(macCreator)) {}

std::string FileType::toString() const {
    // A later type with the same name replaces the earlier one.
    registry().insert_or_assign(name_, *this);
    return name_;
}

void FileType::declare(std::optional<FileType>& slot, std::string name, std::string extensions, std::string macType,
                       std::string macCreator) {
    slot.emplace(std::move(name), std::move(extensions), std::move(macType), std::move(macCreator));
    (void)slot->toString();
}

std::optional<FileType> FileType::lookup(const std::string& name) {
    const auto& types = registry();
    const auto it = types.find(name);
    if (it == types.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
