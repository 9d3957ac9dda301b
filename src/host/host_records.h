// Working records of a story (runs, paragraphs, character and paragraph
// formats) and their host forms: the base records and extensions that a
// HostTextBlock stores in separate arrays, the packers that write them, the
// converters that rebuild working records from host arrays, the interning
// lists that give formats their 1-based indices, and the small tab-stop,
// flag and object-head operations around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/fixed_bytes.h"
#include "host/host_block_format.h"

namespace mw {

// One character run of a TextStore. Every field but start and length is the
// run's attribute part; two runs are equal when their attribute parts are.
// Ordered by width to leave no padding (a story may hold millions of runs).
struct TextRun {
    uint32_t start = 0;   // 1-based position of the first character
    uint32_t length = 0;  // 0 marks a position without covering text
    uint32_t textColour = 0x40000000;
    uint32_t shading = 0x50000000;
    uint32_t fieldValue = 0;
    uint16_t format = 0;  // 1-based character format index
    int16_t shift = 0;
    uint16_t attrId = 0;
    uint16_t style = 0;
    uint16_t language = 0;
    uint16_t fieldMode = 0;
    uint16_t scale = 100;
    uint16_t spacing = 0;    // character spacing, twips (an i16)
    uint8_t fieldFlags = 0;  // bit 7: the kind-0 records of attrId belong to the run
    uint8_t runKind = 0;
    uint8_t markerFlags = 0;
    uint8_t byte12 = 0;
    uint8_t subKind = 0;
    uint8_t flags = 0;

    // Position of the last character; the start itself for an empty run.
    uint32_t End() const { return length ? start + length - 1 : start; }
    // True when every member but start and length is equal (a run is
    // compared with the last at every append).
    bool SameAttributes(const TextRun& o) const;
    // Clears the field attribute: id, field flags, kind, marker flags, value,
    // sub-kind and mode.
    void ClearFieldAttribute();
};

inline bool TextRun::SameAttributes(const TextRun& o) const {
    // The members from textColour to flags lie together without padding:
    // they compare as bytes.
    constexpr size_t kFirst = offsetof(TextRun, textColour);
    constexpr size_t kEnd = offsetof(TextRun, flags) + sizeof(flags);
    static_assert(kEnd - kFirst == 3 * sizeof(uint32_t) + 8 * sizeof(uint16_t) + 6 * sizeof(uint8_t));
    return SameFixedBytes<kEnd - kFirst>(reinterpret_cast<const uint8_t*>(this) + kFirst,
                                         reinterpret_cast<const uint8_t*>(&o) + kFirst);
}

// One paragraph of a TextStore.
struct ParagraphRecord {
    uint32_t start = 0;   // position of the first character
    uint32_t end = 0;     // position of the paragraph's mark
    uint16_t format = 0;  // 1-based paragraph format index
    uint16_t style = 0;
    std::array<uint8_t, 16> extra{};
};

// Host run record layout (20-byte base, 18-byte extension).
struct HostRunRecord {
    static constexpr uint32_t kSize = hostblock::kRunSize;
    static constexpr uint32_t kFormat = 0, kStart = 2, kLength = 4, kShift = 6, kTextColour = 8,
                              kAttrId = 12, kFieldFlags = 14, kRunKind = 15, kShading = 16;
    static_assert(kShading + 4 == kSize);
    static constexpr uint32_t kExtSize = hostblock::kRunExtSize;
    static constexpr uint32_t kExtStyle = 0, kExtMarker = 2, kExtByte12 = 3, kExtLanguage = 4,
                              kExtFieldValue = 6, kExtSubKind = 10, kExtMode = 11, kExtScale = 13,
                              kExtSpacing = 15, kExtFlags = 17;
    static_assert(kExtFlags + 1 == kExtSize);

    // Writes the base (kSize bytes) and the extension (kExtSize bytes) of a run;
    // start and length lose their high 16 bits. Either pointer may be null.
    static void EncodeTo(const TextRun& run, uint8_t* base, uint8_t* ext);
    // Rebuilds a run from its base and optional extension (null: defaults).
    static TextRun DecodeFrom(const uint8_t* base, const uint8_t* ext);
};

// Host paragraph record layout (6-byte base, 18-byte extension).
struct HostParagraphRecord {
    static constexpr uint32_t kSize = hostblock::kParagraphSize;
    static constexpr uint32_t kFormat = 0, kStart = 2, kEnd = 4;
    static constexpr uint32_t kExtSize = hostblock::kParagraphExtSize;
    static_assert(kExtSize == 2 + 16);

    static void EncodeTo(const ParagraphRecord& par, uint8_t* base, uint8_t* ext);
    static ParagraphRecord DecodeFrom(const uint8_t* base, const uint8_t* ext);
};

// A character format, 130 bytes: base = bytes 0..49, extension = 50..129.
struct HostCharFormat {
    static constexpr uint32_t kSize = 130;
    static constexpr uint32_t kBaseSize = hostblock::kCharFormatBaseSize;
    static constexpr uint32_t kExtSize = hostblock::kCharFormatExtSize;
    static_assert(kBaseSize + kExtSize == kSize);
    static constexpr uint32_t kHeight = 0, kWeight = 8, kItalic = 10, kUnderline = 11,
                              kStrikeOut = 12, kCharset = 13, kPitchFamily = 17, kFaceName = 18,
                              kFaceNameBytes = 32, kReserved = 50, kReservedBytes = 16,
                              kWideFaceName = 66, kWideFaceNameUnits = 32;
    static_assert(kFaceName + kFaceNameBytes == kReserved);
    static_assert(kWideFaceName + 2 * kWideFaceNameUnits == kSize);

    std::array<uint8_t, kSize> bytes{};

    bool operator==(const HostCharFormat& o) const {
        return SameFixedBytes<kSize>(bytes.data(), o.bytes.data());
    }
    std::u16string WideFaceName() const;
    void SetWideFaceName(std::u16string_view name);  // at most 32 units
};

// A character format as a story keeps it while it is built: a HostCharFormat
// without bytes 18..65 (the narrow face name and the attribute bytes), which
// every format a story is given leaves zero; 82 bytes instead of 130, as a
// story may hold a million formats. Offsets below kHeadSize are those of a
// HostCharFormat; the wide face name follows them.
struct StoryCharFormat {
    static constexpr uint32_t kHeadSize = HostCharFormat::kFaceName;
    static constexpr uint32_t kWideFaceName = kHeadSize;
    static constexpr uint32_t kSize = kHeadSize + 2 * HostCharFormat::kWideFaceNameUnits;
    static_assert(kSize == 82);

    std::array<uint8_t, kSize> bytes{};

    bool operator==(const StoryCharFormat& o) const {
        return SameFixedBytes<kSize>(bytes.data(), o.bytes.data());
    }
    // True when this is the story form of `f`, compared in place.
    // REQUIRES: bytes 18..65 of `f` are zero.
    bool IsFormOf(const HostCharFormat& f) const {
        return SameFixedBytes<kHeadSize>(bytes.data(), f.bytes.data()) &&
               SameFixedBytes<kSize - kHeadSize>(bytes.data() + kWideFaceName,
                                                 f.bytes.data() + HostCharFormat::kWideFaceName);
    }
    // The story form of `f`. REQUIRES: bytes 18..65 of `f` are zero.
    static StoryCharFormat From(const HostCharFormat& f);
    // The host format, bytes 18..65 zero.
    HostCharFormat ToHost() const;
    // Writes the host format's base (HostCharFormat::kBaseSize bytes) or
    // extension (HostCharFormat::kExtSize bytes) at `out`.
    void WriteBase(uint8_t* out) const;
    void WriteExtension(uint8_t* out) const;
};

// A paragraph format, 109 bytes (see the block layout for its host parts).
struct HostParaFormat {
    static constexpr uint32_t kSize = 109;
    static constexpr uint32_t kFlags = 0, kLeftIndent = 2, kRightIndent = 4, kFirstIndent = 6,
                              kSpaceBefore = 8, kSpaceAfter = 10, kLineSpacing = 12,
                              kBorderFlags = 14, kBorderWidth = 16, kBorderDistance = 18,
                              kListBlock = 20, kListBlockSize = 32, kBorderColour = 44,
                              kShadingColour = 48, kTabs = 52, kTabCount = 14, kTabSize = 4,
                              kOutline = 108;
    static_assert(kListBlock + kListBlockSize == kTabs);
    static_assert(kTabs + kTabCount * kTabSize == kOutline && kOutline + 1 == kSize);
    // The list block's three string ids (document string table / block table).
    static constexpr uint32_t kListNameIds[3] = {36, 38, 42};
    static constexpr uint32_t kBaseSize = hostblock::kParaFormatBaseSize;
    static constexpr uint32_t kHostTabSize = 3;
    static_assert(20 + kTabCount * kHostTabSize == kBaseSize);
    static constexpr uint32_t kDefaultTabPosition = 32767;
    static constexpr uint8_t kTabKindRightMargin = 5;

    std::array<uint8_t, kSize> bytes{};

    bool operator==(const HostParaFormat& o) const {
        return SameFixedBytes<kSize>(bytes.data(), o.bytes.data());
    }

    // Sets the defaults on a zeroed record: line spacing 100, border flags
    // 0x0220, border width 15, list state 1, the two colours, outline 0 and the
    // 56 tab bytes from `tabs` (or the default slots when null).
    static void Init(HostParaFormat& f, const uint8_t* tabs);
    // The same defaults for a 62-byte host base record.
    static void SetDefaultsFrom(uint8_t* base62, const uint8_t* tabs);
    // Copies 56 tab bytes into offsets 52..107 (defaults when null).
    static void SetTabs(HostParaFormat& f, const uint8_t* tabs);
    // Resets the list block to state 1, zeros and the two default colours.
    void ResetListBlock();
};

// The 56 bytes of 14 unused tab slots (leader 0, kind 1, position 32767).
const uint8_t* DefaultTabBytes();

// Find-or-append list of fixed-size records addressed by 1-based index, with a
// hash index so that interning stays linear in the number of look-ups. The
// index is an open-addressing table of positions, rebuilt only when a look-up
// follows a change that renumbered the records.
template <typename Record>
class InternedList {
  public:
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Record& operator[](size_t i) const { return items_[i]; }
    const std::vector<Record>& items() const { return items_; }

    // 1-based index of an equal record; appends it unless findOnly (then 0).
    uint32_t Intern(const Record& r, bool findOnly);
    void Append(const Record& r);
    // Appends r without entering it into the index, which the next look-up
    // rebuilds: for a list filled in one go and seldom looked up.
    void AppendUnindexed(const Record& r) {
        items_.push_back(r);
        Reindex();
    }
    void EraseAt(size_t i);
    void Clear();
    // Frees the index, which the next look-up rebuilds: for a list that is
    // only read from here on.
    void ReleaseIndex() {
        std::vector<uint64_t>().swap(hashes_);
        std::vector<uint32_t>().swap(slots_);
        Reindex();
    }
    void Reserve(size_t n) { items_.reserve(n); }
    // The 1-based index the last look-up gave, 0 after a change that
    // renumbered or changed records: Intern of a record equal to that one
    // gives it.
    uint32_t LastFound() const { return lastFound_; }
    // Keeps the records whose keep[i] is true, in order.
    void Retain(const std::vector<bool>& keep);
    // Lets f change every record in place, then rebuilds the index.
    template <typename F>
    void ModifyAll(F&& f) {
        for (auto& r : items_) f(r);
        Reindex();
    }

  private:
    static uint64_t Hash(const Record& r);
    // Marks the index out of date; the next look-up rebuilds it.
    void Reindex() {
        stale_ = true;
        lastFound_ = 0;
    }
    // Appends r, whose hash is h, and enters it into the index.
    // REQUIRES: !stale_.
    void AppendHashed(const Record& r, uint64_t h);
    void Rebuild();
    // Enters items_[i] (whose hash is hashes_[i]) into the table.
    // REQUIRES: the table has a free slot.
    void Insert(uint32_t i);
    // Grows the table (rebuilding it) when one more entry would fill it past
    // half.
    void ReserveSlot();

    std::vector<Record> items_;
    std::vector<uint64_t> hashes_;  // hashes_[i] of items_[i] while !stale_
    std::vector<uint32_t> slots_;   // position + 1, 0 for a free slot; a power of 2 long
    bool stale_ = false;
    // The 1-based index the last look-up gave (0 none), the earliest record
    // equal to it until a change in place: runs in a row mostly share one.
    uint32_t lastFound_ = 0;
};

using CharFormatList = InternedList<StoryCharFormat>;
using ParaFormatList = InternedList<HostParaFormat>;
struct TableRecord80 {
    std::array<uint8_t, hostblock::kTableRecordSize> bytes{};
    bool operator==(const TableRecord80& o) const {
        return SameFixedBytes<hostblock::kTableRecordSize>(bytes.data(), o.bytes.data());
    }
};
using TableRecordList = InternedList<TableRecord80>;

// REQUIRES: bytes 18..65 of `f` are zero (see StoryCharFormat).
uint32_t InternCharFormat(CharFormatList& list, const HostCharFormat& f, bool findOnly);
uint32_t InternParaFormat(ParaFormatList& list, const HostParaFormat& f, bool findOnly);
uint32_t InternRecord80(TableRecordList& list, const TableRecord80& r, bool findOnly);
// Keyed u32 list kept in ascending order of the high u16 (the key).
uint32_t InternKeyedU32(std::vector<uint32_t>& list, uint32_t v, bool findOnly);

// Packers: one host record per working record, written at `out`; each returns
// the position behind what it wrote.
uint8_t* PackRuns(uint8_t* out, const std::vector<TextRun>& runs);
uint8_t* PackRunExtensions(uint8_t* out, const std::vector<TextRun>& runs);
uint8_t* PackCharFormats(uint8_t* out, const std::vector<HostCharFormat>& f);
uint8_t* PackCharFormatExtensions(uint8_t* out, const std::vector<HostCharFormat>& f);
uint8_t* PackStoryCharFormats(uint8_t* out, const std::vector<StoryCharFormat>& f);
uint8_t* PackStoryCharFormatExtensions(uint8_t* out, const std::vector<StoryCharFormat>& f);
uint8_t* PackParagraphs(uint8_t* out, const std::vector<ParagraphRecord>& p);
uint8_t* PackParagraphExtensions(uint8_t* out, const std::vector<ParagraphRecord>& p);
uint8_t* PackParaFormats(uint8_t* out, const std::vector<HostParaFormat>& f);
uint8_t* PackParaFormatExtensions(uint8_t* out, const std::vector<HostParaFormat>& f);
uint8_t* PackParaFormatLeaders(uint8_t* out, const std::vector<HostParaFormat>& f);
// 38-byte unpacked runs (20-byte base then 18-byte extension).
uint8_t* PackUnpackedRuns(uint8_t* out, const uint8_t* runs38, size_t count);
uint8_t* PackUnpackedRunExtensions(uint8_t* out, const uint8_t* runs38, size_t count);
uint8_t* PackTableRecords(uint8_t* out, const std::vector<TableRecord80>& r);
uint8_t* PackTableRecordExtensions(uint8_t* out, const std::vector<TableRecord80>& r);

// Ends the tab list at the first right-margin tab (kind 5), resetting it and
// the later slots; returns the number of tab stops kept.
uint32_t TerminateTabStops(HostParaFormat& f);
// 0 no slot at tab's position, 1 an equal slot, 2 only a different slot there.
// `tabs` is 56 bytes or null.
uint32_t FindTabStop(const uint8_t* tabs, const uint8_t tab[4]);
// True for "UNKNOWN" in any case.
bool IsUnknownName(const char16_t* text, size_t length);
// Normalises an effects byte in place and returns it.
uint8_t NormalizeFlagByte(uint8_t& b);

// Rebuilds a working character format from host arrays. `bases` holds at least
// index + 1 base records (null: a zeroed format); `exts` the extensions or null.
void ConvertHostCharFormat(HostCharFormat& out, const uint8_t* bases, const uint8_t* exts,
                           uint32_t index);
// Rebuilds a working paragraph format from the base, extension and second
// extension arrays (the latter two may be null).
void ConvertHostParaFormat(HostParaFormat& out, const uint8_t* bases, const uint8_t* exts,
                           const uint8_t* exts2, uint32_t index);
// Rebuilds a paragraph format from a host style's paragraph record (62 bytes),
// its list block (32 bytes or null), its 7 packed leader bytes and outline byte.
void ConvertStyleParaFormat(HostParaFormat& out, const uint8_t* record62, const uint8_t* list32,
                            const uint8_t* leaders7, uint8_t outline);
// Copies a 32-byte list block (null: defaults), normalising an invalid state.
void NormalizeListBlock(uint8_t* out32, const uint8_t* block32);

// The export's 76-byte object head record.
struct ObjectHeadRecord {
    static constexpr uint32_t kSize = 76;
    std::array<uint8_t, kSize> bytes{};
};

// Reads an anchored object record (36-byte head) of `size` bytes into `out`.
// Fails with 2 when the sizes contradict each other or run past the record.
void ReadObjectRecordHead(ObjectHeadRecord& out, const uint8_t* record, size_t size, uint32_t a,
                          uint32_t base, uint32_t offset, std::u16string* name,
                          std::u16string* text);
// Reads a 60-byte anchored object head into `out`.
void ConvertObjectHeader(ObjectHeadRecord& out, const uint8_t* record60, uint32_t base);
// Set the width (height) of a 36-byte-head object record of `size` bytes.
void SetObjectWidth(uint8_t* record, size_t size, int32_t width);
void SetObjectHeight(uint8_t* record, size_t size, int32_t height);

}  // namespace mw
