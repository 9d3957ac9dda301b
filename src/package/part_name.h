// The name of a package part or the target of a relationship: the full name,
// the file name behind its last "/" and the directory up to that "/", and
// whether it names a part inside the package or something outside it. The
// text is held once and shared by copies: a picture's part, its
// relationship and its export record name it with one string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mw {

class PartName {
  public:
    static constexpr int32_t kModeUnset = -1;
    static constexpr int32_t kModePart = 0;      // an internal part name
    static constexpr int32_t kModeExternal = 1;  // a URL or file path outside the package

    // An empty name with mode kModeUnset.
    PartName() = default;
    // Sets the mode, then parses `name` (Parse).
    PartName(std::u16string_view name, int32_t mode);

    // Copies share the text.
    PartName(const PartName& other) = default;
    PartName& operator=(const PartName& other);
    // Moving leaves the source empty with mode kModeUnset.
    PartName(PartName&& other) noexcept;
    PartName& operator=(PartName&& other) noexcept;

    // Replaces the name by `name` parsed with `mode`.
    void Assign(std::u16string_view name, int32_t mode);
    // Parses a NUL-terminated string with the current mode; null parses as empty.
    void SetFromChars(const char16_t* name);

    // Sets the full name from `s` and splits it. With kModeExternal, a drive
    // path ("C:...") gets "file:///" in front, and a bare host name or host
    // path (no "\", "://" or "@", and not a relative reference starting with
    // ".", "/", "#" or "?") gets "http://". File name and directory come from
    // `s`: for "/" or a text shorter than five characters both are empty, and
    // both are empty unless a "." follows the last "/".
    void Parse(std::u16string_view s);

    // The full name without its leading "/" (word/document.xml); empty when
    // the full name is one character long or does not start with "/".
    std::u16string ZipEntryName() const;
    // The directory without its leading "/" (word/); empty on the same terms.
    std::u16string RelsDirectory() const;

    // Views into the text: valid while this name (or a copy) lives.
    std::u16string_view FullName() const;
    std::u16string_view FileName() const;
    std::u16string_view Directory() const;
    int32_t Mode() const { return mode_; }

    // The package itself as the source of package relationships: the full
    // name "/" with mode kModeExternal, taken as it stands.
    static PartName PackageRoot();

  private:
    // The full name (one allocation with its count), null for an empty one.
    std::shared_ptr<const char16_t[]> full_;
    uint32_t length_ = 0;
    // The directory is [directoryAt_, fileAt_) of the full name and the file
    // name runs from fileAt_ to its end; fileAt_ 0 when there are neither.
    uint32_t directoryAt_ = 0;
    uint32_t fileAt_ = 0;
    int32_t mode_ = kModeUnset;
};

}  // namespace mw
