#pragma once
// A document type: name, extensions (";"-separated), Mac type and creator codes.
// Its string form is its name, and taking the string form registers it, so that
// dialogs given that name can find the extensions to filter on.
#include <optional>
#include <string>

namespace platform {

class FileType {
public:
    FileType() = default;
    FileType(std::string name, std::string extensions, std::string macType, std::string macCreator);

    const std::string& name() const { return name_; }
    const std::string& extensions() const { return extensions_; }
    const std::string& macType() const { return macType_; }
    const std::string& macCreator() const { return macCreator_; }

    // The string form: registers the type and returns its name.
    std::string toString() const;

    // A registered type by its name.
    static std::optional<FileType> lookup(const std::string& name);

    // Puts a new type into `slot` and registers it.
    static void declare(std::optional<FileType>& slot, std::string name, std::string extensions, std::string macType,
                        std::string macCreator = "");

private:
    std::string name_;
    std::string extensions_;
    std::string macType_;
    std::string macCreator_;
};

}  // namespace platform
