#include "package/part_name.h"

#include <utility>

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

PartName& PartName::operator=(const PartName& other) {
    if (this != &other) {
        fullName_ = other.fullName_;
        fileName_ = other.fileName_;
        directory_ = other.directory_;
        mode_ = other.mode_;
    }
    return *this;
}

PartName::PartName(PartName&& other) noexcept
    : fullName_(std::move(other.fullName_)),
      fileName_(std::move(other.fileName_)),
      directory_(std::move(other.directory_)),
      mode_(other.mode_) {
    other.fullName_.clear();
    other.fileName_.clear();
    other.directory_.clear();
    other.mode_ = kModeUnset;
}

PartName& PartName::operator=(PartName&& other) noexcept {
    if (this != &other) {
        fullName_ = std::move(other.fullName_);
        fileName_ = std::move(other.fileName_);
        directory_ = std::move(other.directory_);
        mode_ = other.mode_;
        other.fullName_.clear();
        other.fileName_.clear();
        other.directory_.clear();
        other.mode_ = kModeUnset;
    }
    return *this;
}

void PartName::Assign(std::u16string_view name, int32_t mode) {
    mode_ = mode;
    Parse(name);
}

void PartName::SetFromChars(const char16_t* name) {
    Parse(name == nullptr ? std::u16string_view() : std::u16string_view(name));
}

void PartName::Parse(std::u16string_view s) {
    fullName_.assign(s);
    fileName_.clear();
    directory_.clear();
    if (mode_ == kModeExternal && !s.empty()) {
        if (s.find(u':') == 1) {
            fullName_ = u"file:///" + std::u16string(s);
        } else if (s.find(u'\\') == std::u16string_view::npos &&
                   s.find(u"://") == std::u16string_view::npos &&
                   s.find(u'@') == std::u16string_view::npos && !IsRelativeReference(s)) {
            fullName_ = u"http://" + std::u16string(s);
        }
    }
    if (s == u"/" || s.size() < 5) return;
    const size_t slash = s.rfind(u'/');
    if (slash == std::u16string_view::npos) return;
    if (s.find(u'.', slash + 1) == std::u16string_view::npos) return;
    fileName_.assign(s.substr(slash + 1));
    directory_.assign(s.substr(0, slash + 1));
}

std::u16string PartName::ZipEntryName() const {
    if (fullName_.size() <= 1 || fullName_[0] != u'/') return {};
    return fullName_.substr(1);
}

std::u16string PartName::RelsDirectory() const {
    if (fullName_.size() <= 1 || fullName_[0] != u'/') return {};
    if (directory_.empty() || directory_[0] != u'/') return {};
    return directory_.substr(1);
}

PartName PartName::PackageRoot() {
    PartName root;
    root.fullName_ = u"/";
    root.mode_ = kModeExternal;
    return root;
}

}  // namespace mw
