// CDocData: the document data record of the host format (page size and
// margins, background, two strings, the style blob, the string table the
// blocks refer to and the document's range records), its serialised form and
// the checked view of a serialised record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/shared_buffer.h"
#include "common/string_table.h"
#include "host/host_block_format.h"

namespace mw {

class CDocData {
  public:
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint32_t kHdrSize = 0, kHdrFlags = 2, kHdrPageWidth = 4, kHdrPageHeight = 8,
                              kHdrLeft = 12, kHdrTop = 14, kHdrRight = 16, kHdrBottom = 18,
                              kHdrBackground = 20, kHdrSecondLength = 28, kHdrFirstLength = 30,
                              kHdrBlobCount = 32, kHdrBorderWidth = 34, kHdrStringCount = 36,
                              kHdrStringBytes = 38, kHdrRangeCount = 42, kHdrExtraBytes = 44;
    static_assert(kHdrExtraBytes + 4 == kHeaderSize);
    static constexpr uint16_t kFlagPartA = 0x1, kFlagPartB = 0x2, kFlagExtension = 0x4;
    static constexpr uint32_t kExtensionSize = 34;
    // Longest string the u16 length field can describe: (units + 1) x 2 <= 0xFFFF.
    static constexpr size_t kMaxStringUnits = 0xFFFF / 2 - 1;

    CDocData();

    // The 48 header bytes with their defaults.
    static void InitHeader(uint8_t* header48);

    const std::array<uint8_t, kHeaderSize>& Header() const { return header_; }
    std::array<uint8_t, kHeaderSize>& MutableHeader() { return header_; }
    uint32_t SerializedSize() const { return size_; }  // bytes behind the size word

    // The first string holds the document location, the second the title. A
    // string longer than its length field can describe is cut.
    void SetFirstString(std::u16string_view s);
    void SetSecondString(std::u16string_view s);
    const std::u16string& FirstString() const { return first_; }
    const std::u16string& SecondString() const { return second_; }
    void SetBlob(uint16_t blockCount, const SharedBuffer& blob);
    void ClearBlob();
    const SharedBuffer& Blob() const { return blob_; }
    void SetStringTable(const CStringTable& table);
    void ClearStringTable();
    const CStringTable& StringTable() const { return strings_; }
    // Replaces the range records; their u16 name index at 19 (into `pool`)
    // becomes an id of this record's string table.
    void SetRangesWithStrings(const std::vector<HostRangeRecord>& ranges, const CStringTable& pool);
    const std::vector<HostRangeRecord>& Ranges() const { return ranges_; }
    void SetExtension(uint32_t borderColour, uint16_t borderStyle);
    // A character was deleted (inserted) at pos: the ranges follow.
    void DeleteCharAt(uint32_t pos);
    // The characters at the ascending positions were deleted at once: the
    // ranges follow as if they were deleted one at a time from the last, and
    // a range that lost every character goes.
    void DeleteChars(const std::vector<uint32_t>& positions);
    void ShiftRangesAt(uint32_t pos);

    // Bytes of the serialised form including its u32 size word.
    uint64_t TotalBytes() const { return 4ull + size_; }
    // Writes the u32 size and the record; returns the end.
    // REQUIRES: TotalBytes() bytes at out.
    uint8_t* Serialize(uint8_t* out) const;

  private:
    void SetString(std::u16string& dst, uint32_t field, std::u16string_view s);
    std::array<uint8_t, kHeaderSize> header_{};
    uint32_t size_ = kHeaderSize;
    std::u16string first_, second_;
    SharedBuffer blob_;
    CStringTable strings_;
    std::vector<HostRangeRecord> ranges_;
    std::array<uint8_t, kExtensionSize> extension_{};
};

// Parts of a serialised CDocData found by ValidateDocDataBlock (offsets from
// the header's start; lengths in bytes).
struct DocDataView {
    const uint8_t* header = nullptr;
    const uint8_t* secondString = nullptr;
    uint32_t secondLength = 0;
    const uint8_t* firstString = nullptr;
    uint32_t firstLength = 0;
    const uint8_t* blob = nullptr;
    uint64_t blobBytes = 0;
    uint32_t blobCount = 0;
    const uint8_t* strings = nullptr;
    uint64_t stringBytes = 0;
    uint32_t stringCount = 0;
    const uint8_t* ranges = nullptr;
    uint32_t rangeCount = 0;
    const uint8_t* extra = nullptr;
    uint64_t extraBytes = 0;
    const uint8_t* partA = nullptr;
    const uint8_t* partB = nullptr;
    const uint8_t* extension = nullptr;
};

// Checks a serialised CDocData (without its size word) of `size` bytes; true
// and the view filled when every part fits.
bool ValidateDocDataBlock(const uint8_t* h, uint64_t size, DocDataView* view);
// Loads the string list of a validated record (empty when it has none); 9 when
// the strings do not end within their bytes.
void LoadRecordStringList(const DocDataView& view, std::vector<std::u16string>& list);
// Offset of the string table from the header's start, checked against `size`;
// 0 when the parts before it do not fit.
uint64_t StringTableOffset(const uint8_t* h, uint64_t size);

}  // namespace mw
