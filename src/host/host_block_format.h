// Byte layout of one HostTextBlock: the header word, the info block, the
// flag bits that select the optional sections, and the fixed-size records
// kept in those sections. The block writer (TextStore::WriteBlock) and the
// reader (HostBufferReader) both use these definitions and nothing else.
#pragma once

#include <array>
#include <cstdint>

#include "host/le_bytes.h"

namespace mw {

namespace hostblock {

// Header word: N in bits 0..15, the character size code in bits 16..31.
constexpr uint32_t kHeaderWordSize = 4;
constexpr uint32_t kUtf16Code = 2;
constexpr uint32_t kUtf16HeaderBits = kUtf16Code << 16;
// A block holds at most this many characters, its final 0 included.
constexpr uint32_t kMaxBlockChars = 65535;
// Comment ids (1-based, document-wide) are 16 bits wide.
constexpr uint32_t kMaxComments = 0xFFFF;
// A block's counted record lists (bookmarks, permissions, revisions, marks,
// field ranges, comment ranges) hold at most this many records each.
constexpr uint32_t kMaxBlockListRecords = 0xFFFF;

// Info block, at I = 4 + (N + 1) x character size.
constexpr uint32_t kInfoSizeField = 0;    // u32 S: bytes behind this field
constexpr uint32_t kInfoRuns = 4;         // u16 R
constexpr uint32_t kInfoCharFormats = 6;  // u16 CF
constexpr uint32_t kInfoParagraphs = 8;   // u16 P
constexpr uint32_t kInfoParaFormats = 10;
constexpr uint32_t kInfoObjects = 12;
constexpr uint32_t kInfoTables = 14;
constexpr uint32_t kInfoTableRecords = 16;
constexpr uint32_t kInfoAttributes = 18;
constexpr uint32_t kInfoFlags = 20;
constexpr uint32_t kInfoSize = 22;
// Bytes of the info block counted by S (everything but S itself).
constexpr uint32_t kInfoCountedSize = kInfoSize - 4;
static_assert(kInfoCountedSize == 18);

// Fixed record sizes of the block's arrays and sections.
constexpr uint32_t kRunSize = 20;
constexpr uint32_t kRunExtSize = 18;
constexpr uint32_t kCharFormatBaseSize = 50;
constexpr uint32_t kCharFormatExtSize = 80;
constexpr uint32_t kParagraphSize = 6;
constexpr uint32_t kParagraphExtSize = 18;
constexpr uint32_t kParaFormatBaseSize = 62;
constexpr uint32_t kParaFormatExtSize = 32;
constexpr uint32_t kParaFormatExt2Size = 32;
constexpr uint32_t kObjectHeadSize = 20;
constexpr uint32_t kObjectHeadLength = 16;  // u32 payload length in the object head
constexpr uint32_t kTableGridHeadSize = 12;
constexpr uint32_t kCellRecordSize = 18;
constexpr uint32_t kCellExtensionSize = 20;
constexpr uint32_t kTableRecordSize = 80;
constexpr uint32_t kTableRecordBaseSize = 28;
constexpr uint32_t kTableRecordExtSize = 52;
static_assert(kTableRecordBaseSize + kTableRecordExtSize == kTableRecordSize);
constexpr uint32_t kAttributeHeadSize = 14;
constexpr uint32_t kCodePageBlockSize = 20;
constexpr uint32_t kCodePageOffset = 16;
constexpr uint32_t kFrameHeadSize = 60;
constexpr uint32_t kFrameHeadLength = 56;
constexpr uint32_t kSectionRangeSize = 22;
constexpr uint32_t kObjectPositionSize = 42;
constexpr uint32_t kRangeRecordSize = 37;
constexpr uint32_t kRevisionRecordSize = 45;
constexpr uint32_t kF2RecordHeadSize = 14;
constexpr uint32_t kF2RecordHeadLength = 10;
constexpr uint32_t kMarkRecordSize = 32;
constexpr uint32_t kFieldRangeRecordSize = 49;
constexpr uint32_t kCommentRangeRecordSize = 47;
constexpr uint32_t kCountWordSize = 2;

// Bits of the flag word F.
enum : uint16_t {
    kFCharFormatExt = 0x0001,
    kFCodePage = 0x0002,
    kFParaFormatExt = 0x0004,
    kFRunExt = 0x0008,
    kFParagraphExt = 0x0010,
    kFTables20 = 0x0020,
    kFFrames = 0x0040,
    kFSectionRanges = 0x0080,
    kFStrings = 0x0100,
    kFObjectPositions = 0x0200,
    kFTableRecordExt = 0x0400,
    kFTableSets = 0x0800,
    kFBookmarks = 0x1000,
    kFPermissions = 0x2000,
    kFRevisions = 0x4000,
    kFSecondFlags = 0x8000,
};

// Bits of the second flag word F2.
enum : uint16_t {
    kF2CellExt = 0x0001,
    kF2Records = 0x0002,
    kF2Marks = 0x0004,
    kF2ParaFormatExt2 = 0x0008,
    kF2FieldRanges = 0x0010,
    kF2CommentRanges = 0x0020,
};

// The flag words every import block starts from.
constexpr uint16_t kImportFlags =
    kFCharFormatExt | kFParaFormatExt | kFRunExt | kFParagraphExt | kFSecondFlags;
constexpr uint16_t kImportFlags2 = kF2ParaFormatExt2;
static_assert(kImportFlags == 0x801D && kImportFlags2 == 0x0008);

constexpr uint8_t kRangeMarker = 0x3C;
constexpr uint16_t kRangeKindBookmark = 1;
constexpr uint16_t kRangeKindPermission = 1032;
constexpr uint32_t kBookmarkRangeValue = 255;
constexpr uint16_t kCommentKind = 1032;
constexpr uint16_t kCommentReplyBit = 0x200;
constexpr uint8_t kCommentMarker = 30;

}  // namespace hostblock

// A bookmark range or an editable-range permission (37 bytes); the document
// data's range records have the same form.
struct HostRangeRecord {
    static constexpr uint32_t kSize = hostblock::kRangeRecordSize;
    static constexpr uint32_t kStart = 0, kEnd = 4, kKind = 8, kValue = 10, kMarker = 14,
                              kNameId = 19, kWord21 = 21;
    static_assert(kWord21 + 2 <= kSize);

    uint32_t start = 0;  // characters before the range
    uint32_t end = 0;    // position of its last character
    uint16_t kind = 0;
    uint32_t value = 0;
    uint8_t marker = hostblock::kRangeMarker;
    uint16_t nameId = 0;
    uint16_t word21 = 0;

    void EncodeTo(uint8_t* p) const;  // REQUIRES: kSize writable bytes, zeroed
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostRangeRecord* out);
    bool operator==(const HostRangeRecord&) const = default;
};

// A tracked change (45 bytes).
struct HostRevisionRecord {
    static constexpr uint32_t kSize = hostblock::kRevisionRecordSize;
    static constexpr uint32_t kStart = 0, kEnd = 4, kWord10 = 10, kMarker = 16, kAuthorId = 17,
                              kDate = 19, kKind = 27;
    static_assert(kKind + 2 <= kSize);
    static constexpr uint16_t kWord10Value = 10;

    uint32_t start = 0;
    uint32_t end = 0;
    uint16_t authorId = 0;
    uint64_t date = 0;
    uint16_t kind = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostRevisionRecord* out);
    bool operator==(const HostRevisionRecord&) const = default;
};

// A point bookmark (32 bytes).
struct HostMarkRecord {
    static constexpr uint32_t kSize = hostblock::kMarkRecordSize;
    static constexpr uint32_t kStart = 0, kFlags2 = 6, kNameId = 14;
    static_assert(kNameId + 2 <= kSize);

    uint32_t start = 0;
    uint16_t flags2 = 0;
    uint16_t nameId = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostMarkRecord* out);
    bool operator==(const HostMarkRecord&) const = default;
};

// A table-of-contents mark (49 bytes).
struct HostFieldRangeRecord {
    static constexpr uint32_t kSize = hostblock::kFieldRangeRecordSize;
    static constexpr uint32_t kStart = 0, kEnd = 4, kKind = 8, kValue = 10, kMarker = 14,
                              kMarkNumber = 21, kLowLevel = 23, kHighLevel = 24, kTocFlags = 25,
                              kNameId = 27;
    static_assert(kNameId + 2 <= kSize);

    uint32_t start = 0;
    uint32_t end = 0;
    uint16_t kind = 1;
    uint32_t value = 0;
    uint8_t marker = hostblock::kRangeMarker;
    uint16_t markNumber = 0;
    uint8_t lowLevel = 1;
    uint8_t highLevel = 9;
    uint16_t tocFlags = 6;
    uint16_t nameId = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostFieldRangeRecord* out);
    bool operator==(const HostFieldRangeRecord&) const = default;
};

// A commented range (47 bytes).
struct HostCommentRangeRecord {
    static constexpr uint32_t kSize = hostblock::kCommentRangeRecordSize;
    static constexpr uint32_t kStart = 0, kEnd = 4, kId = 8, kKind = 10, kMarker = 16,
                              kAuthorId = 17, kDate = 19, kTextId = 27;
    static_assert(kTextId + 2 + 4 + 14 == kSize);

    uint32_t start = 0;
    uint32_t end = 0;
    uint16_t id = 0;
    uint16_t kind = hostblock::kCommentKind;
    uint16_t authorId = 0;
    uint64_t date = 0;
    uint16_t textId = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCommentRangeRecord* out);
    bool operator==(const HostCommentRangeRecord&) const = default;
};

// A section range of the block (22 bytes).
struct HostSectionRange {
    static constexpr uint32_t kSize = hostblock::kSectionRangeSize;
    static constexpr uint32_t kNumber = 0, kStart = 2, kEnd = 4;

    uint16_t number = 0;
    uint16_t start = 0;
    uint16_t end = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostSectionRange* out);
    bool operator==(const HostSectionRange&) const = default;
};

// One table cell of a HostTableGrid (18 bytes).
struct HostCellRecord {
    static constexpr uint32_t kSize = hostblock::kCellRecordSize;
    static constexpr uint32_t kStart = 0, kEnd = 2, kLeftEdge = 4, kWidth = 8, kTableRecord = 12,
                              kMergeFlags = 14, kNameId = 16;
    static_assert(kNameId + 2 == kSize);

    uint16_t start = 0;
    uint16_t end = 0;
    uint32_t leftEdge = 0;  // twips
    uint32_t width = 0;     // twips
    uint16_t tableRecord = 0;
    uint16_t mergeFlags = 0;  // the table builder's merge flags
    uint16_t nameId = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCellRecord* out);
    bool operator==(const HostCellRecord&) const = default;
};

// The extension of a table cell (20 bytes, second flag word 0x0001): the
// cell's formula and number-format name ids, its value type and the further
// bytes of the table builder's cell.
struct HostCellExtension {
    static constexpr uint32_t kSize = hostblock::kCellExtensionSize;
    static constexpr uint32_t kFormulaId = 0, kNumberFormatId = 2, kValueType = 4,
                              kBuilderBytes = 5, kBuilderByteCount = 15;
    static_assert(kBuilderBytes + kBuilderByteCount == kSize);

    uint16_t formulaId = 0;       // block string table id, 0 none
    uint16_t numberFormatId = 0;  // block string table id, 0 none
    uint8_t valueType = 0;
    std::array<uint8_t, kBuilderByteCount> builderBytes{};

    void EncodeTo(uint8_t* p) const;  // REQUIRES: kSize writable bytes
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCellExtension* out);
    bool operator==(const HostCellExtension&) const = default;
};

// Head of a HostTableGrid: u16 rows, u16 columns, 8 reserved bytes.
struct HostTableGridHead {
    static constexpr uint32_t kSize = hostblock::kTableGridHeadSize;
    static constexpr uint32_t kRows = 0, kColumns = 2;
    uint16_t rows = 0;
    uint16_t columns = 0;
};

// The object position record of an inline object (42 bytes).
struct HostObjectPosition {
    static constexpr uint32_t kSize = hostblock::kObjectPositionSize;
    static constexpr uint32_t kIdent4 = 4, kNameId = 8, kWidth = 12, kHeight = 16, kSignature = 20,
                              kSecondNameId = 22;
    // u16 name id at 8 (a block string id), u16 transparency (0 opaque ..
    // 255) at 10.
    static constexpr uint32_t kTransparency = 10;
    static_assert(kSecondNameId + 2 <= kSize);

    uint32_t ident4 = 0;
    uint32_t nameId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t signature = 0;
    uint16_t secondNameId = 0;
    uint16_t transparency = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostObjectPosition* out);
};

// The format of a table cell as the block stores it: the 28-byte cell-format
// record, then (flag word 0x0400) the 52-byte colour record of the same
// index; 80 bytes when both are read together. Sides are in the order left,
// top, right, bottom; widths and margins in twips, the left and right inner
// margins without the border width.
struct HostCellFormat {
    static constexpr uint32_t kSize = hostblock::kTableRecordSize;
    static constexpr uint32_t kBorders = 0, kMargins = 8, kShading = 16, kVerticalAlign = 20,
                              kRowFlags = 21, kRowHeight = 22, kColours = 32;
    static_assert(kRowHeight + 2 <= hostblock::kTableRecordBaseSize);
    static_assert(kColours >= hostblock::kTableRecordBaseSize && kColours + 16 <= kSize);
    enum Side : uint32_t { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };
    static constexpr uint8_t kRowCantSplit = 2, kRowHeader = 8;
    static constexpr uint32_t kAutomaticColour = 0x40000000;

    std::array<int16_t, 4> border{};
    std::array<int16_t, 4> margin{};
    uint32_t shading = 0;
    uint8_t verticalAlign = 0;  // 0 top, 1 center, 2 bottom
    uint8_t rowFlags = 0;
    int16_t rowHeight = 0;
    std::array<uint32_t, 4> colour{};

    // Writes the fields into an 80-byte record, leaving its other bytes.
    void EncodeTo(uint8_t* p) const;  // REQUIRES: kSize writable bytes
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCellFormat* out);
    bool operator==(const HostCellFormat&) const = default;
};

}  // namespace mw
