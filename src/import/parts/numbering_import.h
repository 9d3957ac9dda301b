// The import's lists: the abstract numbering definitions and the numbering
// instances of the numbering part, the end-of-level rules that split a
// level's text into the host's separators, and the running counters from
// which each numbered paragraph gets its host list label. The numbering
// readers of CImport fill it; the paragraph reader and the styles writer ask
// it for labels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/string_table.h"
#include "host/host_list_label.h"
#include "import/props/token_list.h"

namespace mw {

// Positions in the sorted table of number formats (kNumberFormatValues).
inline constexpr uint32_t kNumFmtBullet = 5;
inline constexpr uint32_t kNumFmtDecimal = 13;
inline constexpr uint32_t kNumFmtDecimalEnclosedCircle = 14;
inline constexpr uint32_t kNumFmtDecimalEnclosedCircleChinese = 15;
inline constexpr uint32_t kNumFmtIdeographEnclosedCircle = 32;
inline constexpr uint32_t kNumFmtLowerLetter = 46;
inline constexpr uint32_t kNumFmtLowerRoman = 47;
inline constexpr uint32_t kNumFmtNone = 48;
inline constexpr uint32_t kNumFmtUpperLetter = 60;
inline constexpr uint32_t kNumFmtUpperRoman = 61;
inline constexpr uint32_t kNumFmtUnknown = 0xFFFFFFFFu;

inline constexpr uint32_t kListLevels = 9;

// One w:lvl.
struct NumLevelRecord {
    static constexpr uint32_t kTentative = 0x1, kLegal = 0x2, kLegacy = 0x4, kTextNull = 0x8,
                              kOuterFirst = 0x200, kSecondNumber = 0x400, kUnread = 0x800;
    uint32_t ilvl = 0;
    int32_t start = 1;
    uint32_t numFmt = kNumFmtDecimal;
    uint32_t lvlRestart = 0;  // levels counted from 1; 0 never restarts
    uint32_t suffix = 9;      // 9 tab, 32 space, 1 nothing
    int32_t legacyIndent = 0;
    uint32_t legacySpace = 0;
    uint32_t flags = 0;
    std::u16string pStyle;
    std::u16string lvlText;
    PropertyTokenList pPrTokens;
    PropertyTokenList rPrTokens;
    uint32_t ownNumber = 0;  // position + 1 of the level's own placeholder; 0 none
    uint32_t prefixId = 0;   // string id of the text before the own number
    uint32_t suffixId = 0;   // string id of the text after it
    char16_t charBefore = 0;
    char16_t charAfter = 0;
    // A tiered level's separator: the text between the outer level's number
    // and its own (PrepareSeparators).
    std::u16string separator;
};

// One w:abstractNum.
struct AbstractNumRecord {
    static constexpr uint32_t kTiered = 0x2, kOwnLevels = 0x4, kHandedOver = 0x8;
    int32_t abstractNumId = 0;
    uint32_t multiLevelType = 1;  // "hybridMultilevel" 0, "multilevel" 1, "singleLevel" 2
    uint32_t tmpl = 0;
    uint32_t flags = 0;
    std::u16string numStyleLink;  // the numbering style whose list this one is
    // A definition without levels of its own shares those of the definition
    // with its tmpl: its 1-based index (0: the levels here).
    uint32_t levelsFrom = 0;
    std::array<NumLevelRecord, kListLevels> levels;
};

// One w:lvlOverride.
struct LevelOverrideRecord {
    static constexpr uint32_t kStartGiven = 0x1, kStartApplied = 0x2;
    uint32_t ilvl = 0;
    uint32_t level = 0;  // 1-based index in the instance's levels; 0 none
    int32_t startOverride = 0;
    uint32_t flags = 0;
};

// One w:num.
struct NumRecord {
    int32_t numId = 1;
    int32_t abstractNumId = 0;
    uint32_t abstract = 0;  // 1-based index of the linked definition; 0 none
    std::vector<NumLevelRecord> levels;
    std::vector<LevelOverrideRecord> overrides;  // ascending by ilvl

    // A new override for `ilvl` at its sorted place; null for an ilvl outside
    // 0..8 or one already overridden.
    LevelOverrideRecord* AddOverride(int32_t ilvl);
    LevelOverrideRecord* FindOverride(uint32_t ilvl);
};

// A list label computed for one paragraph or style.
struct ListLabelResult {
    HostListLabel label;
    const NumLevelRecord* level = nullptr;  // the level displayed
    bool shown = false;                     // false: the paragraph has no list
    // A number of a circled format, which the host cannot draw: the one
    // character that shows it (drawn as the label's bullet); 0 none.
    char16_t glyph = 0;
};

// The single character that shows `number` in a circled number format
// (U+2460 for 1 in decimalEnclosedCircle); 0 for other formats and for
// numbers the format has no character for.
char16_t EnclosedNumberGlyph(uint32_t numFmt, int64_t number);

class ImportLists {
  public:
    // At most this many definitions and instances are kept; later ones are
    // passed over.
    static constexpr size_t kMaxEntries = 0x7FFF;

    // ---- reading the part
    // A new definition with nine unread levels; null (skip the element) for a
    // duplicate id or past kMaxEntries.
    AbstractNumRecord* BeginAbstract(int32_t id);
    // A new instance; null for numId 0, a duplicate or past kMaxEntries.
    NumRecord* BeginNum(int32_t numId);
    // The end-of-level rules: placeholders of deeper levels removed, the own
    // placeholder found and the texts around it pooled in `pool`.
    static void EndLevel(NumLevelRecord& level, CStringTable& pool);
    // The separators of a definition's tiered levels (text before a level's
    // own number that follows an outer level's number).
    static void PrepareSeparators(AbstractNumRecord& a, CStringTable& pool);
    // The part ended: definitions sorted and handed over (a definition
    // without levels takes those of one with its tmpl), instances linked.
    void EndPart(CStringTable& pool);

    const std::vector<AbstractNumRecord>& Abstracts() const { return abstracts_; }
    const std::vector<NumRecord>& Instances() const { return instances_; }

    // ---- labels
    // The numbering id of the numbering style with this style id (0 none).
    using StyleNumbering = std::function<uint32_t(std::u16string_view)>;
    // The label of a paragraph (or, with `definition`, a style) numbered
    // `numId` at level `ilvl`; advances the list's counters. No list for an
    // unknown instance, a level outside 0..8 or an unresolvable style link.
    ListLabelResult Label(uint32_t numId, uint32_t ilvl, bool definition,
                          const StyleNumbering& styleNumbering, CStringTable& pool);
    // Every counter and the continuation memory back to their start.
    void ResetCounters();

    void Clear() { *this = ImportLists(); }

  private:
    struct Counters {
        std::array<int64_t, kListLevels> value{};
        std::array<bool, kListLevels> used{};
        std::array<bool, kListLevels> pendingRestart{};
        // The level text shown last at each level (for tiered separators).
        std::array<const NumLevelRecord*, kListLevels> shown{};
    };
    struct Continuation {
        uint32_t instance = 0;  // 1-based; 0 nothing remembered
        int64_t last = 0, first = 0;
    };

    NumRecord* FindInstance(uint32_t numId);
    // The definition (1-based) that gives the instance's levels, following
    // numbering-style links a bounded number of times; 0 none.
    uint32_t ResolveDefinition(uint32_t instance, const StyleNumbering& styleNumbering);

    std::vector<AbstractNumRecord> abstracts_;
    std::vector<NumRecord> instances_;
    std::unordered_map<int32_t, uint32_t> abstractIndex_;  // id -> index while reading
    std::unordered_map<int32_t, uint32_t> numIndex_;       // numId -> index
    std::vector<Counters> counters_;                       // per definition
    // A label of list `instance` was drawn at `level`: deeper levels forget
    // theirs.
    void NoteShown(uint32_t level, uint32_t instance);

    // Separators of tiered levels shown under a level other than their
    // definition's own outer level (level overrides), by (outer, level).
    struct Separator {
        bool found = false;
        std::u16string text;
    };
    std::map<std::pair<const NumLevelRecord*, const NumLevelRecord*>, Separator> separators_;
    const Separator& SeparatorFor(const NumLevelRecord& outer, const NumLevelRecord& level);

    std::array<std::array<Continuation, kListLevels>, 5> continuation_{};
    std::array<uint32_t, kListLevels> lastShown_{};  // instance + 1 per level, 0 none
};

}  // namespace mw
