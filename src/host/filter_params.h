// FilterParams: the host's packed parameter record (MW_FILTER_PARAMS of the
// public header), read and written through checked little-endian access at
// the offsets of its fields. The record belongs to the host; the filter only
// reads what it is given and writes the fields the import hands back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"

namespace mw {

namespace filterparams {
constexpr uint32_t kSize = MW_FILTER_PARAMS_SIZE;
constexpr uint32_t kHostVersion = 0, kHostUri = 4, kLocation = 12, kPageWidth = 20,
                   kPageHeight = 24, kMargins = 28, kTitle = 36, kPageColour = 44, kCleared48 = 48,
                   kHostFlags = 194, kLocation2 = 210, kMemorySize = 234, kHostValue = 238,
                   kWindow = 260, kProtectionFlags = 268, kProtectionString = 272,
                   kFieldKeywords = 314, kDocumentInfo = 350, kCustomProperties = 358,
                   kProtectionMarker = 366;
static_assert(offsetof(MW_FILTER_PARAMS, hostVersion) == kHostVersion);
static_assert(offsetof(MW_FILTER_PARAMS, hostUri) == kHostUri);
static_assert(offsetof(MW_FILTER_PARAMS, location) == kLocation);
static_assert(offsetof(MW_FILTER_PARAMS, pageWidth) == kPageWidth);
static_assert(offsetof(MW_FILTER_PARAMS, pageHeight) == kPageHeight);
static_assert(offsetof(MW_FILTER_PARAMS, margins) == kMargins);
static_assert(offsetof(MW_FILTER_PARAMS, title) == kTitle);
static_assert(offsetof(MW_FILTER_PARAMS, pageColour) == kPageColour);
static_assert(offsetof(MW_FILTER_PARAMS, cleared48) == kCleared48);
static_assert(offsetof(MW_FILTER_PARAMS, hostFlags) == kHostFlags);
static_assert(offsetof(MW_FILTER_PARAMS, location2) == kLocation2);
static_assert(offsetof(MW_FILTER_PARAMS, memorySize) == kMemorySize);
static_assert(offsetof(MW_FILTER_PARAMS, hostValue) == kHostValue);
static_assert(offsetof(MW_FILTER_PARAMS, window) == kWindow);
static_assert(offsetof(MW_FILTER_PARAMS, protectionFlags) == kProtectionFlags);
static_assert(offsetof(MW_FILTER_PARAMS, protectionString) == kProtectionString);
static_assert(offsetof(MW_FILTER_PARAMS, fieldKeywords) == kFieldKeywords);
static_assert(offsetof(MW_FILTER_PARAMS, documentInfo) == kDocumentInfo);
static_assert(offsetof(MW_FILTER_PARAMS, customProperties) == kCustomProperties);
static_assert(offsetof(MW_FILTER_PARAMS, protectionMarker) == kProtectionMarker);
static_assert(kProtectionMarker + 8 == kSize);

// Host flags (offset 194).
constexpr uint32_t kFlagTitle = MW_HOST_TITLE;
constexpr uint32_t kFlagFieldKeywords = MW_HOST_FIELD_KEYWORDS;
constexpr uint32_t kFlagDocumentInfo = MW_HOST_DOCUMENT_INFO;
constexpr uint32_t kFlagCustomProperties = MW_HOST_CUSTOM_PROPERTIES;
constexpr uint32_t kFlagProtection = MW_HOST_PROTECTION;

// Allocation flags of every handle handed to the host.
constexpr uint32_t kHandleFlags = GHND;
}  // namespace filterparams

class FilterParams {
  public:
    // A view of the host's record of `size` bytes at `record`.
    // REQUIRES: record is not null and holds size writable bytes.
    explicit FilterParams(void* record, size_t size = filterparams::kSize)
        : bytes_(static_cast<uint8_t*>(record)), size_(size) {}

    // Checked loads and stores at a byte offset; an access beyond the record
    // throws mw::exception 9.
    uint16_t U16(uint32_t at) const;
    uint32_t U32(uint32_t at) const;
    uint64_t U64(uint32_t at) const;
    void SetU16(uint32_t at, uint16_t v);
    void SetU32(uint32_t at, uint32_t v);
    void SetU64(uint32_t at, uint64_t v);

    uint16_t HostVersion() const { return U16(filterparams::kHostVersion); }
    uint32_t HostFlags() const { return U32(filterparams::kHostFlags); }
    uint64_t HostValue() const { return U64(filterparams::kHostValue); }
    uint32_t MemorySize() const { return U32(filterparams::kMemorySize); }
    HWND Window() const { return reinterpret_cast<HWND>(uintptr_t(U64(filterparams::kWindow))); }
    uint32_t ProtectionFlags() const { return U32(filterparams::kProtectionFlags); }
    HGLOBAL Handle(uint32_t at) const { return reinterpret_cast<HGLOBAL>(uintptr_t(U64(at))); }
    void SetHandle(uint32_t at, HGLOBAL h) { SetU64(at, uint64_t(reinterpret_cast<uintptr_t>(h))); }
    // The wide string that the pointer at `at` gives (empty for a null or
    // unreadable pointer).
    std::u16string String(uint32_t at) const;
    const char16_t* StringPointer(uint32_t at) const {
        return reinterpret_cast<const char16_t*>(uintptr_t(U64(at)));
    }

  private:
    uint8_t* Field(uint32_t at, uint32_t width) const;
    uint8_t* bytes_;
    size_t size_;
};

// The field keywords of the list at `list` (NUL-terminated strings ended by
// an empty one), at most kMaxFieldKeywords of them; reading stops at an
// unreadable string. A null list gives none.
constexpr size_t kMaxFieldKeywords = 4096;
std::vector<std::u16string> ReadFieldKeywordList(const char16_t* list);


}  // namespace mw
