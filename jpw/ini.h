#pragma once
// INI files kept as their bytes: a read finds a key, a write edits only the line of that
// key, so comments, order, blank lines and line ends of every other line stay as they were.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jpwlib {

class IniText {
public:
    explicit IniText(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    // The stored value; nullopt when the section or the key is missing. A key present with
    // nothing after "=" reads as an empty value.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The keys of a section in file order (the first of duplicated keys only).
    std::vector<std::string> keys(std::string_view section) const;
    // Sets the value, adding the key or the section when missing. False (and nothing changed)
    // when the section, key or value cannot be stored as one line of an INI file.
    bool set(std::string_view section, std::string_view key, std::string_view value);

    const std::string &bytes() const { return bytes_; }

private:
    std::string bytes_;
};

enum class FileRead { Ok, Missing, Failed };
// Missing: there is no such file (or folder); Failed: it exists but could not be read.
FileRead readWholeFile(const std::string &path, std::string *bytes);
// Writes a temporary file in the same folder, flushes it to disk and renames it over the
// path, so the path holds either the old or the new contents, never part of them. The old
// file's permissions are kept; a new file is readable by its owner only. False, with the
// old file untouched, on any failure.
bool replaceFileAtomically(const std::string &path, const std::string &bytes);

// Sets one key of the INI file at the path: reads it, changes that line and replaces the
// file, all under an exclusive lock of its folder, so two programs writing keys of one file
// at once lose neither write. False when the file exists but cannot be read, the text
// cannot be stored, or the file could not be replaced; the old file is then unchanged.
bool writeIniKey(const std::string &path, std::string_view section, std::string_view key,
                 std::string_view value);

// A path given relative to the working folder, with "\" read as "/" (".\Config.ini").
std::string absolutePath(std::string_view path);

} // namespace jpwlib
