// HostDocumentBuffer: the host's whole binary document (header, main-story
// blocks, object-record area, document data, section table), its writer and
// the checked reader that the export uses on the buffer it receives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/shared_buffer.h"
#include "host/cdoc_data.h"
#include "host/host_buffer_reader.h"
#include "host/tblock.h"

namespace mw {

// The 14-byte header of a host document buffer.
struct HostBufferHeader {
    static constexpr uint32_t kSize = 14;
    static constexpr uint32_t kVersionAt = 0, kBlockCountAt = 2, kFirstBlockAt = 4,
                              kObjectCountAt = 8, kObjectAreaAt = 10;
    static_assert(kObjectAreaAt + 4 == kSize);
    static constexpr uint16_t kVersion = 1800;

    uint16_t version = kVersion;
    uint16_t blockCount = 0;  // main-story blocks, at least 1
    uint32_t firstBlockOffset = kSize;
    uint16_t objectCount = 0;       // records in the object-record area
    uint32_t objectAreaOffset = 0;  // 0 without object records

    void EncodeTo(uint8_t* p) const;  // REQUIRES: kSize writable bytes
    // False when [p, limit) is shorter than kSize; the values are not checked.
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostBufferHeader* out);
    bool operator==(const HostBufferHeader&) const = default;
};

namespace hostdoc {
// Head of an anchored object record: u32 placement length at 0, u32 payload at 22.
constexpr uint32_t kObjectRecordHeadSize = 36;
constexpr uint32_t kObjectPayloadAt = 22;
}  // namespace hostdoc

// The 50-byte record at the head of every section entry.
struct HostSectionRecord {
    static constexpr uint32_t kSize = 50;
    static constexpr uint32_t kEntrySize = 0, kLength = 4, kParts = 8, kHeaderDistance = 14,
                              kFooterDistance = 18, kPageWidth = 22, kPageHeight = 26, kLeft = 30,
                              kTop = 32, kRight = 34, kBottom = 36, kFlags = 38, kSources = 42;
    static_assert(kSources + 8 == kSize);
    // Part flags F.
    enum : uint16_t {
        kDefaultHeader = 0x1,
        kFirstHeader = 0x2,
        kDefaultFooter = 0x4,
        kFirstFooter = 0x8,
        kEvenHeaderObjects = 0x10,
        kEvenFooterObjects = 0x20,
        kEvenHeader = 0x80,
        kDefaultHeaderObjects = 0x100,
        kFirstHeaderObjects = 0x200,
        kDefaultFooterObjects = 0x400,
        kFirstFooterObjects = 0x800,
        kColumnWidths = 0x1000,
        kColumnSpacings = 0x2000,
        kPageBorder = 0x4000,
        kEvenFooter = 0x8000,
    };
    static constexpr uint32_t kColumnBlockSize = 28;
    static constexpr uint32_t kPageBorderSize = 44;
    static constexpr uint32_t kEqualColumns = 0x20;

    // The column block: u16 count, u16 separator line, u32 space between
    // columns of equal width.
    static constexpr uint32_t kColumnCount = 0, kColumnSeparatorLine = 2, kColumnSpacing = 8;
    static_assert(kColumnSpacing + 4 + 16 == kColumnBlockSize);
    static constexpr uint16_t kSeparatorLine = 15;
    // The page-border block: u16 length, then per side (left, top, right,
    // bottom) the u16 widths, the u16 spaces and the u32 colours, and the
    // u32 page-border flags.
    static constexpr uint32_t kBorderLength = 0, kBorderWidths = 2, kBorderSpaces = 10,
                              kBorderColours = 18, kBorderFlags = 34;
    static_assert(kBorderFlags + 4 + 6 == kPageBorderSize);
    enum : uint32_t {
        kBorderFromText = 0x1,
        kBorderAroundHeader = 0x2,
        kBorderAroundFooter = 0x4,
        kBorderFirstPageOnly = 0x8,
        kBorderNotFirstPage = 0x10,
    };
};

// One decoded section entry; slots in the order default header, first-page
// header, default footer, first-page footer, even-page header, even-page footer.
struct DecodedSection {
    struct Slot {
        const uint8_t* block = nullptr;
        uint64_t blockBytes = 0;
        const uint8_t* objects = nullptr;
        uint32_t objectCount = 0;
        uint32_t source = 0;
    };
    std::array<uint8_t, HostSectionRecord::kSize> record{};
    std::array<Slot, 6> slots{};
    uint32_t totalObjects = 0;
    std::array<uint8_t, HostSectionRecord::kColumnBlockSize> columns{};
    const uint8_t* columnWidths = nullptr;
    const uint8_t* columnSpacings = nullptr;
    const uint8_t* pageBorder = nullptr;
    uint16_t Parts() const;
    uint32_t Flags() const;
};

// Decodes count section entries from [p, limit); returns the end. Every size
// is checked: an entry running past its size or the bytes fails with 9.
const uint8_t* DecodeSectionTable(std::vector<DecodedSection>& out, const uint8_t* p,
                                  const uint8_t* limit, uint32_t count);

// The parts of a received host document buffer.
struct HostDocumentView {
    HostBufferHeader header;
    uint16_t version = 0;
    uint32_t blockCount = 0;
    const uint8_t* firstBlock = nullptr;
    const uint8_t* blocksEnd = nullptr;
    uint32_t objectCount = 0;
    const uint8_t* objectArea = nullptr;
    const uint8_t* docData = nullptr;  // serialised CDocData behind its size word
    uint32_t docDataSize = 0;
    DocDataView docDataView;
    std::vector<DecodedSection> sections;
};

// Checks and splits a host document buffer: 1 for a buffer below 15 bytes, no
// blocks, a first-block offset below 14 or any part that does not fit; 10 for
// a version other than 1800; 9 for a section entry that overruns.
HostDocumentView ParseHostDocument(const uint8_t* data, uint64_t size);

// The pieces that the import writes into the buffer.
struct HostDocumentParts {
    uint16_t version = HostBufferHeader::kVersion;
    const TBlockList* blocks = nullptr;
    const std::vector<SharedBuffer>* objectRecords = nullptr;
    const CDocData* docData = nullptr;
    // Complete section entries (each beginning with its HostSectionRecord).
    const std::vector<SharedBuffer>* sections = nullptr;
};

// Size of the buffer the parts make.
uint64_t HostDocumentSize(const HostDocumentParts& parts);
// Writes the buffer into `out`, which holds HostDocumentSize bytes; returns the end.
uint8_t* WriteHostDocument(const HostDocumentParts& parts, uint8_t* out);
// Writes the buffer into a new movable global memory handle, every byte
// written; 3 when it cannot be allocated.
HGLOBAL WriteHostDocumentHandle(const HostDocumentParts& parts);
// The same buffer made from the arena that holds the blocks, when they are
// its slices back to back behind the header's room and nothing else holds
// one: the blocks give up their bytes, the arena's memory becomes the
// handle's and the rest is written behind them. Null (nothing changed)
// otherwise; 3 when the memory cannot be resized.
HGLOBAL WriteHostDocumentInArena(const HostDocumentParts& parts, SharedArena& arena);

}  // namespace mw
