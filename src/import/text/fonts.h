// The import's fonts: the font record, the list of fonts of one document with
// its lookups by name, the normalisation of well-known font names, the
// completion of charset and signature data from the system's fonts, and the
// choice of font slot, charset and code page for each inserted character.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixed_bytes.h"
#include "import/props/attr_sets.h"
#include "platform/font_service.h"

namespace mw {

struct HostCharFormat;

// Face and alternative names: 32 UTF-16 units, at most 31 characters.
inline constexpr size_t kFontNameUnits = 32;
inline constexpr size_t kFontNameMaxLength = kFontNameUnits - 1;

// Run flags of CharAttrSet::flags that only the font choice uses.
inline constexpr uint32_t kRunCheckBoxRequest = 0x100000;
inline constexpr uint32_t kRunSymbol = 0x200000;

// Charsets the font choice names.
inline constexpr uint8_t kCharsetAnsi = 0;
inline constexpr uint8_t kCharsetSymbol = 2;
inline constexpr uint8_t kCharsetMac = 77;
inline constexpr uint8_t kCharsetShiftJis = 128;
inline constexpr uint8_t kCharsetHebrew = 177;
inline constexpr uint8_t kCharsetArabic = 178;
// Effective charset of a choice that left Hebrew or Arabic text in a font of
// that charset; recorded as 0.
inline constexpr uint8_t kCharsetLeftBidi = 254;
inline constexpr uint8_t kCharsetNone = 255;

// One font of the import's list. The fields up to pitchAndFamily are the
// first 18 bytes of a HostCharFormat; a record is copied as a whole.
struct FontRecord {
    int16_t height = -200;  // twentieths of a point, negative
    int16_t width = 0;
    int16_t escapement = 0;
    int16_t orientation = 0;
    int16_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charset = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 2;
    uint8_t pitchAndFamily = 0;  // family in bits 4..7, pitch in bits 0..1, bit 3 monospace
    // Ordered from here on to leave no padding (a document may hold a
    // million records).
    uint8_t infoComplete = 0;
    uint8_t signatureValid = 0;
    // The code-page word (csb0) of the face's signature: the code pages the
    // face covers, which is all of the signature the font choice reads.
    uint32_t signatureCodePages = 0;
    int32_t themeSlot = -1;
    uint8_t checkBoxGlyphs = 0;

  private:
    uint8_t faceNameLength_ = 0;  // units before the first zero of faceName_
    // 1 + the row of the normalisation's table that gives the other form of
    // a well-known name; 0 for most fonts, which have none.
    uint8_t altNameRow_ = 0;
    std::array<char16_t, kFontNameUnits> faceName_{};

  public:
    // The record's defaults with `name` (cut to 31 characters) as face name.
    static FontRecord Default(std::u16string_view name);

    std::u16string_view FaceName() const;
    std::u16string_view AltName() const;
    // Sets the name, cut to 31 characters and at its first zero unit; the
    // rest of the field is zeroed.
    void SetFaceName(std::u16string_view name);

    // True when the name is shorter than 32 characters and equals the face
    // name, or the alternative name when that is set (a to z folded).
    bool MatchesName(std::u16string_view name) const;
    // Normalises the charset, weight and well-known names (symbol fonts,
    // Japanese names with their other form, rewritten face names).
    void SetAlternativeNames(bool keepCharset);
    // Once per record: asks the system whether the face is installed and then
    // takes its signature and whether it has the check-box glyphs.
    void CompleteCharsetInfo();
    // Writes the first part of the record (bytes 0..17 and the wide face name;
    // bytes 18..65 zero) into a character format.
    void ToCharFormat(HostCharFormat& out) const;
};

// The choice of font, charset and code page for the character being inserted.
struct FontChoice {
    uint32_t slot = 0;          // 0 ascii, 1 eastAsia, 2 hAnsi, 3 cs
    uint32_t languageSlot = 0;  // 0 run, 1 East Asian, 2 bidirectional language
    uint32_t fontIndex = 0;     // 0-based
    uint32_t codePage = 0;
    uint32_t runCodePage = 0;
    uint32_t signatureBits = 0;
    uint16_t language = 0;
    uint8_t effectiveCharset = kCharsetNone;
    uint8_t fontCharset = 0;
};

// True when every member of the two choices is equal.
inline bool SameFontChoice(const FontChoice& a, const FontChoice& b) {
    return a.slot == b.slot && a.languageSlot == b.languageSlot && a.fontIndex == b.fontIndex &&
           a.codePage == b.codePage && a.runCodePage == b.runCodePage &&
           a.signatureBits == b.signatureBits && a.language == b.language &&
           a.effectiveCharset == b.effectiveCharset && a.fontCharset == b.fontCharset;
}

// The fonts of one import and the state of the per-character choice.
class ImportFonts {
  public:
    ImportFonts();

    // Sets the system's ANSI code page, the installed-code-page mask and the
    // default code-page bit; resets the memo.
    void InitCodePageMasks();

    // The records; a caller given them to change counts as a change of the
    // list (see Revision).
    std::vector<FontRecord>& Records() {
        ++revision_;
        return records_;
    }
    const std::vector<FontRecord>& Records() const { return records_; }
    // Changes whenever a record is appended or may have changed in place.
    uint64_t Revision() const { return revision_; }
    // The record of a 0-based index; the default record for an index beyond
    // the list.
    const FontRecord& RecordAt(uint32_t index) const {
        static const FontRecord kDefault;
        return index < records_.size() ? records_[index] : kDefault;
    }

    // Normalises and completes the record and appends it; 1-based index. No
    // duplicate check.
    uint32_t AppendFontRecord(FontRecord record, bool keepCharset);
    // 0-based index of the first record matching the name cut to 31
    // characters; appends a default record with that name when none does.
    uint32_t FontIndexByName(std::u16string_view name);
    // 1-based index of the best record for the name (see the font choice
    // rules for charsets); appends a normalised record when none matches.
    uint32_t FindOrAddFontByName(std::u16string_view name);
    // 0-based index of the first record with the current record's name and
    // charset; appends the current record when none matches.
    uint32_t FindOrAddFont();

    // Sets up the default font ("Times New Roman") in the four font slots of
    // `defaults` and the check-box font ("MS Gothic" when it has the glyphs).
    void SetupDefaultFonts(CharAttrSet& defaults);

    // Steps 1 to 5 of the font choice for `ch` under the run attributes
    // `attrs` (the check-box request is cleared in it). `formatsOnly` is state
    // bit 0 (formats computed without recording runs); `lastRunCharset` the
    // charset of the last run recorded in the paragraph.
    FontChoice Choose(CharAttrSet& attrs, char16_t ch, bool formatsOnly, uint8_t lastRunCharset);
    // What a choice for a character below 0x80 reads of its inputs: the
    // slot's font (theme fonts resolved), the slot's language, the direction
    // flags and the check-box request, the formats-only bit and the records.
    // FontChoice has no padding, so that choices compare as bytes.
    struct AsciiKey {
        uint32_t flags = 0;
        uint32_t fontIndex = 0;
        uint32_t language = 0;
        uint32_t formatsOnly = 0;
        uint64_t revision = 0;
        bool operator==(const AsciiKey&) const = default;
    };
    AsciiKey AsciiKeyOf(const CharAttrSet& attrs, bool formatsOnly) const {
        const uint32_t flags = attrs.flags & (kRunCs | kRunRtl | kRunCheckBoxRequest);
        const bool complex = (flags & (kRunCs | kRunRtl)) != 0;
        return AsciiKey{flags, SlotFont(attrs, complex ? kFontCs : kFontAscii),
                        attrs.languages[complex ? 2 : 0], formatsOnly ? 1u : 0u, revision_};
    }
    // True when a choice for a character below 0x80 under the inputs `key`
    // would keep `choice` as it is: the last such choice (NoteAsciiChoice)
    // was made under the same inputs and left `choice` as it still is. Such a
    // choice depends on the character only through its range, and once made
    // it is its own repeat.
    bool AsciiChoiceSteady(const AsciiKey& key) const {
        // The key is compared by member (it is made just before and stays in
        // registers), the choice as bytes, and all of it in one test.
        const AsciiKey& k = asciiKey_;
        const uint64_t diff = ((key.flags ^ k.flags) | (key.fontIndex ^ k.fontIndex) |
                               (key.language ^ k.language) | (key.formatsOnly ^ k.formatsOnly)) |
                              (key.revision ^ k.revision);
        return asciiKnown_ & (diff == 0) &
               SameFixedBytes<sizeof(FontChoice)>(reinterpret_cast<const uint8_t*>(&choice),
                                                  reinterpret_cast<const uint8_t*>(&asciiChoice_));
    }
    bool AsciiChoiceSteady(const CharAttrSet& attrs, bool formatsOnly) const {
        return AsciiChoiceSteady(AsciiKeyOf(attrs, formatsOnly));
    }
    // Right after a choice for a character below 0x80: true when the same
    // choice again, with nothing it reads changed since, would keep `choice`
    // as it is and flush nothing (it consumed no check-box request), so that
    // a caller may leave the repeat out.
    bool AsciiRepeatKeepsChoice() const { return asciiKnown_; }
    // Records that `choice` was just chosen for a character below 0x80 under
    // the inputs `key` (taken before the choice); a choice that consumed a
    // check-box request (which the next one will not see) forgets the last
    // such choice instead.
    void NoteAsciiChoice(const AsciiKey& key) {
        asciiKnown_ = (key.flags & kRunCheckBoxRequest) == 0;
        asciiKey_ = key;
        asciiChoice_ = choice;
    }
    // Fills code page and signature bits of the choice from its font charset.
    void SetChoiceCodePage(FontChoice& choice);
    // Refines the choice for a character whose code pages are known; `mask`
    // holds the acceptable code-page bits.
    bool ChooseCharsetForChar(FontChoice& choice, char16_t ch, uint32_t mask) const;

    // The current record the font table and theme readers fill.
    FontRecord current;
    // The current choice (effective charset 255 at first).
    FontChoice choice;
    // Theme font indices (0-based) by ST_Theme position.
    std::array<uint32_t, 8> themeFonts{};
    uint32_t defaultFont = 0;
    uint32_t checkBoxFont = 0;  // 1-based; 0 none
    uint8_t checkBoxCharset = 0;

    static_assert(sizeof(AsciiKey) == 24 && sizeof(FontChoice) == 28);

  private:
    // The 0-based font of `slot` under `attrs`: its theme font when it names
    // one, the default font for an index beyond the list.
    uint32_t SlotFont(const CharAttrSet& attrs, uint32_t slot) const {
        const int32_t theme = attrs.fonts.themeFonts[slot];
        const uint32_t index = theme >= 0 && static_cast<size_t>(theme) < themeFonts.size()
                                   ? themeFonts[static_cast<size_t>(theme)]
                                   : attrs.fonts.fonts[slot];
        return index < records_.size() ? index : defaultFont;
    }

    struct MemoEntry {
        uint32_t codePage;
        uint32_t signatureBit;
        uint8_t charset;
    };
    // The records sharing one folded name (face or alternative name), as a
    // chain in ascending index order: an open-addressing table of chains by
    // name (the hash beside each, so a probe compares no name) and one link
    // per record. It holds no copy of a name: a chain's name is read from
    // its first record, and records are only appended and keep their names.
    class NameChains {
      public:
        static constexpr uint32_t kNone = 0xFFFFFFFFu;
        // Appends record `index` (above every record added before) to the
        // chain of `name`; an empty name is not indexed.
        void Add(const std::vector<FontRecord>& records, uint32_t index, std::u16string_view name);
        // The first record of the chain of `name`, or kNone. `hash` is
        // NameHash(name), which both tables share.
        uint32_t First(const std::vector<FontRecord>& records, std::u16string_view name,
                       uint32_t hash) const;
        uint32_t First(const std::vector<FontRecord>& records, std::u16string_view name) const {
            return First(records, name, NameHash(name));
        }
        // The hash of a name with a to z folded.
        static uint32_t NameHash(std::u16string_view name);
        // The record after `index` in its chain, or kNone.
        uint32_t Next(uint32_t index) const { return index < next_.size() ? next_[index] : kNone; }
        bool alt = false;  // chains of alternative names

      private:
        struct Slot {
            uint32_t head = kNone;
            uint32_t tail = kNone;
            uint32_t hash = 0;
        };
        size_t Find(const std::vector<FontRecord>& records, std::u16string_view name,
                    uint32_t hash) const;
        void Grow();
        std::vector<Slot> slots_;  // size a power of two, at most half used
        size_t used_ = 0;
        std::vector<uint32_t> next_;  // by record index
    };
    // Indexes the face and alternative names of the records not yet indexed.
    void SyncNameIndex();
    // Calls `visit(i)` for each record of the chains `a` (in byFace_) and `b`
    // (in `bChains`), both given by their first record (kNone for none), in
    // ascending order, once each, until it returns true; true when it did.
    // Allocates nothing.
    template <typename Visit>
    bool VisitMerged(uint32_t a, const NameChains& bChains, uint32_t b, Visit visit) const;

    std::vector<FontRecord> records_;
    // Folded face and alternative names to record indices; records are only
    // appended and keep their names, so the index only grows.
    NameChains byFace_;
    NameChains byAlt_;
    size_t indexed_ = 0;
    // The name FontIndexByName was last asked for and the index it gave.
    std::u16string lastName_;
    size_t lastNamedIndex_ = static_cast<size_t>(-1);
    std::vector<MemoEntry> memo_;
    uint32_t ansiCodePage_ = 1252;
    uint32_t installedMask_ = 0;
    uint32_t defaultCodePageBit_ = 0;
    uint32_t macCodePage_ = 2;
    bool macTested_ = false;
    uint64_t revision_ = 0;
    AsciiKey asciiKey_;
    FontChoice asciiChoice_;
    bool asciiKnown_ = false;
};

// The code-page bits (font-signature bits 0..8, 16, 17) of the code pages of
// 1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874 and 932 that
// hold `ch`; 0 for characters the table does not cover.
uint32_t CharCodePageMask(char16_t ch);

}  // namespace mw
