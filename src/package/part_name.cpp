/*
 * Keeps a name as one shared text plus offsets, from which FileName and Directory are cut as
 * views. Parse does the work behind construction, Assign, SetFromChars and PackageRoot; it reads
 * mode_ to choose a prefix, so a mode that matters has to be set before it runs. Text and offsets
 * must change together, because an offset beyond the end of the text would make the views throw.
 */
#include "package/part_name.h"

#include <algorithm>
#include <utility>

#include "common/error.h"

namespace mw {
namespace {

// A reference relative to the document or the package, which an external
// target keeps as it is.
bool IsRelativeReference(std::u16string_view s) {
    return !s.empty() && (s[0] == u'.' || s[0] == u'/' || s[0] == u'#' || s[0] == u'?');
}

}  // namespace

PartName::PartName(std::u16string_view name, int32_t mode) : mode_(mode) {
    Parse(name);
}

PartName& PartName::operator=(const PartName& other) = default;

// The offsets are reset along with the text: a source with an empty text but a leftover fileAt_
// would make FileName throw.
PartName::PartName(PartName&& other) noexcept
    : full_(std::move(other.full_)),
      length_(std::exchange(other.length_, 0)),
      directoryAt_(std::exchange(other.directoryAt_, 0)),
      fileAt_(std::exchange(other.fileAt_, 0)),
      mode_(std::exchange(other.mode_, kModeUnset)) {}

PartName& PartName::operator=(PartName&& other) noexcept {
    // Without this test a self-move would exchange the offsets, length and mode away.
    if (this != &other) {
        full_ = std::move(other.full_);
        length_ = std::exchange(other.length_, 0);
        directoryAt_ = std::exchange(other.directoryAt_, 0);
        fileAt_ = std::exchange(other.fileAt_, 0);
        mode_ = std::exchange(other.mode_, kModeUnset);
    }
    return *this;
}

std::u16string_view PartName::FullName() const {
    return full_ ? std::u16string_view(full_.get(), length_) : std::u16string_view();
}

// 0 can stand for "no file name", as a real one starts behind a "/" and so at 1 or later.
std::u16string_view PartName::FileName() const {
    if (fileAt_ == 0) return {};
    return FullName().substr(fileAt_);
}

std::u16string_view PartName::Directory() const {
    if (fileAt_ == 0) return {};
    return FullName().substr(directoryAt_, fileAt_ - directoryAt_);
}

void PartName::Assign(std::u16string_view name, int32_t mode) {
    mode_ = mode;
    Parse(name);
}

void PartName::SetFromChars(const char16_t* name) {
    Parse(name == nullptr ? std::u16string_view() : std::u16string_view(name));
}

void PartName::Parse(std::u16string_view s) {
    directoryAt_ = fileAt_ = 0;
    std::u16string_view prefix;
    if (mode_ == kModeExternal && !s.empty()) {
        if (s.find(u':') == 1) {
            prefix = u"file:///";
        } else if (s.find(u'\\') == std::u16string_view::npos &&
                   s.find(u"://") == std::u16string_view::npos &&
                   s.find(u'@') == std::u16string_view::npos && !IsRelativeReference(s)) {
            prefix = u"http://";
        }
    }
    // File name and directory come from `s`, behind any prefix; they are
    // found before the text is replaced, as `s` may view the old one.
    size_t split = 0;
    if (s != u"/" && s.size() >= 5 && s.size() < UINT32_MAX - prefix.size()) {
        const size_t slash = s.rfind(u'/');
        if (slash != std::u16string_view::npos &&
            s.find(u'.', slash + 1) != std::u16string_view::npos) {
            split = slash + 1;
        }
    }
    if (s.empty() && prefix.empty()) {
        full_.reset();
        length_ = 0;
    } else {
        const size_t length = prefix.size() + s.size();
        if (length > UINT32_MAX) ThrowError(kErrGeneral);
        // A fresh block is filled, never the old one, so copies sharing the old text keep their
        // name.
        std::shared_ptr<char16_t[]> text = std::make_shared<char16_t[]>(length);
        std::copy(prefix.begin(), prefix.end(), text.get());
        std::copy(s.begin(), s.end(), text.get() + prefix.size());
        full_ = std::move(text);
        length_ = uint32_t(length);
    }
    if (split == 0) return;
    directoryAt_ = uint32_t(prefix.size());
    fileAt_ = uint32_t(prefix.size() + split);
}

std::u16string PartName::ZipEntryName() const {
    const std::u16string_view full = FullName();
    if (full.size() <= 1 || full[0] != u'/') return {};
    return std::u16string(full.substr(1));
}

// "/a.xml" also gives an empty result, since its directory is just "/".
std::u16string PartName::RelsDirectory() const {
    const std::u16string_view full = FullName();
    if (full.size() <= 1 || full[0] != u'/') return {};
    const std::u16string_view directory = Directory();
    if (directory.empty() || directory[0] != u'/') return {};
    return std::u16string(directory.substr(1));
}

PartName PartName::PackageRoot() {
    PartName root;
    root.Parse(u"/");
    root.mode_ = kModeExternal;
    return root;
}

}  // namespace mw
