// ImportStyles: the style records of the styles part, their parents and
// built-in rows, and the host style records made from them.
#include "import/parts/styles_import.h"

#include <algorithm>
#include <string>

#include "common/error.h"
#include "host/le_bytes.h"
#include "xml/builtin_styles.h"

namespace mw {

namespace {

using hostfmt::St16;

// Bits of status_.
constexpr uint32_t kStatusReading = 0x1;
// Set only while AppendHostRecord fills the character part of a character style; EndPart clears it
// as well, in case an exception left it set.
constexpr uint32_t kStatusCharacter = 0x2;
constexpr uint32_t kStatusFailed = 0x4;
constexpr uint32_t kStatusParsing = 0x8;

constexpr int32_t kRowNormal = 0;
constexpr int32_t kRowTocFirst = 19;
// Nine consecutive rows for the TOC levels: row 19 is level 1 and row 27 is level 9, so a level is
// the row less kRowTocFirst plus 1.
constexpr int32_t kRowTocLast = 27;
constexpr int32_t kRowDefaultParagraphFont = 65;
constexpr int32_t kRowTocHeading = 266;
// One past the last table row. ResolveBuiltin returns it for "no row", so callers test with row >=
// kNoBuiltinRow.
constexpr uint32_t kNoBuiltinRow = static_cast<uint32_t>(kBuiltinStyleCount);

// Styles the host document holds: its paragraph and character styles.
constexpr uint32_t kMaxHostStyles = 0x7FFF;
// Styles of the other kinds (table and numbering styles, Default Paragraph
// Font), which the host does not store, kept from one part.
constexpr uint32_t kMaxOtherStyles = 0x7FFF;
// Styles one part may begin; later w:style elements are passed over. A style
// over its kind's limit is dropped when it ends, so this bounds only styles
// that claim the Normal row.
constexpr size_t kMaxStyles = size_t(kMaxHostStyles) + kMaxOtherStyles;
// Token words all merged lists may hold together (parents are copied into
// every descendant, so a long chain multiplies the part's tokens).
constexpr size_t kMaxMergedTokenWords = size_t(1) << 25;
// Longest style name a host record holds: (units + 1) x 2 fits the u16.
constexpr size_t kMaxNameUnits = 0xFFFF / 2 - 1;

// A parent fits a child of the same character, paragraph or table type;
// numbering styles have no parent.
bool ParentFits(int32_t child, int32_t parent) {
    // Numbering and unknown types fail even when both sides are equal, so such a style never gets
    // a parent.
    return child == parent &&
           (child == kStyleCharacter || child == kStyleParagraph || child == kStyleTable);
}

// Keeps a style from taking a built-in row of another kind, for instance a table style that
// carries a paragraph style's name. An unknown type fits no row. The row must be a real one, not
// -1.
bool RowFits(int32_t row, int32_t type) {
    switch (BuiltinStyle(BuiltinStyleIndex(row)).kind) {
        case BuiltinStyleKind::kParagraph:
            return type == kStyleParagraph;
        case BuiltinStyleKind::kCharacter:
            return type == kStyleCharacter;
        case BuiltinStyleKind::kTable:
            return type == kStyleTable;
        case BuiltinStyleKind::kNumbering:
            return type == kStyleNumbering;
    }
    return false;
}

// A name no user style may take: a built-in name, id or UI name, or a TOC
// level name ("[Normal]" allowed when asked).
bool IsReservedStyleName(const std::u16string& name, bool allowNormal) {
    if (name.empty()) return false;
    const char16_t* t = name.data();
    const size_t n = name.size();
    if (FindBuiltinStyleByName(t, n) != BuiltinStyleIndex::kNone ||
        FindBuiltinStyleById(t, n) != BuiltinStyleIndex::kNone ||
        FindBuiltinStyleByUiName(t, n) != BuiltinStyleIndex::kNone) {
        return true;
    }
    // Level 0 is the "[Normal]" case and a level above 0 is always reserved; a negative level
    // means the name is no TOC name at all.
    const int32_t level = FindTocStyleLevel(t, n);
    return level > 0 || (level == 0 && !allowNormal);
}

// Puts each digit in front of the earlier ones: 120 gives "0", then "20", then "120". The loop
// body runs at least once, so 0 gives "0" and not an empty text.
std::u16string DecimalText(uint32_t n) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Look-ups

const StyleRecord* ImportStyles::At(uint32_t style) const {
    // Indices are 1-based, hence the minus 1. The pointer leads into styles_, which may move when
    // BeginStyle or CreateNormalStyle adds a record, so don't hold it across either call.
    return style != 0 && style <= styles_.size() ? &styles_[style - 1] : nullptr;
}

StyleRecord* ImportStyles::MutableAt(uint32_t style) {
    return style != 0 && style <= styles_.size() ? &styles_[style - 1] : nullptr;
}

StyleRecord* ImportStyles::Current() {
    return current_ != 0 && current_ <= styles_.size() ? &styles_[current_ - 1] : nullptr;
}

uint32_t ImportStyles::IndexById(uint32_t id) const {
    // indexById_ reaches only as far as the largest id a style was indexed under; an id interned
    // later, by a w:basedOn or w:next for example, may lie beyond its end and counts as unknown.
    return id != 0 && id < indexById_.size() ? indexById_[id] : 0;
}

uint32_t ImportStyles::FindIndex(std::u16string_view styleId) {
    // Interning an unknown id adds it to the pool, which is why this look-up isn't const; the
    // answer for it is still 0.
    return IndexById(ids_.Add(styleId));
}

std::u16string ImportStyles::NameOf(const StyleRecord& style) const {
    return style.name != 0 ? names_.At(style.name) : std::u16string();
}

std::u16string ImportStyles::IdText(uint32_t id) const {
    return id != 0 ? ids_.At(id) : std::u16string();
}

uint16_t ImportStyles::HostStyleId(uint32_t style) const {
    const StyleRecord* s = At(style);
    if (s == nullptr) return 0;
    // A style that was not sent has hostNumber 0 and answers with Normal's number. Numbers stay
    // within kMaxHostStyles, so the cast loses nothing. Before NumberForHost has run, both can be
    // 0.
    const uint32_t number = s->hostNumber != 0 ? s->hostNumber : hostNormalNumber_;
    return static_cast<uint16_t>(number);
}

int32_t ImportStyles::BuiltinIndex(uint32_t style) const {
    const StyleRecord* s = At(style);
    return s != nullptr ? s->builtin : -1;
}

void ImportStyles::ApplyStyleTokens(uint32_t style, ParaAttrSet* para, CharAttrSet* run,
                                    uint8_t runOption) const {
    const StyleRecord* s = At(style);
    if (s == nullptr) return;
    // After EndStyles these lists already begin with the tokens of all ancestors, so applying this
    // one style covers its whole basedOn chain.
    if (para != nullptr && s->type != kStyleCharacter) para->ApplyTokens(s->pPr);
    if (run != nullptr) run->ApplyTokens(s->rPr, runOption);
}

void ImportStyles::IndexStyleId(uint32_t style) {
    const uint32_t id = styles_[style - 1].styleId;
    if (id == 0) return;
    if (indexById_.size() <= id) indexById_.resize(id + 1, 0);
    // The first style with an id keeps it. A later duplicate stays in styles_ and can still be
    // sent to the host, but no look-up by id reaches it.
    if (indexById_[id] == 0) indexById_[id] = style;
}

uint32_t ImportStyles::AddUniqueName(std::u16string& name, bool checkExisting, bool allowNormal) {
    uint32_t id = 0;
    bool acceptable = true;
    // With checkExisting the caller's name is already in the pool through SetName, so AddEx would
    // report it as taken by its own entry. Find leaves acceptable true, and only the reserved-name
    // test decides.
    if (checkExisting) {
        id = names_.Find(name);
    } else {
        id = names_.AddEx(name, &acceptable);
    }
    if (acceptable && !IsReservedStyleName(name, allowNormal)) {
        return id != 0 ? id : names_.Add(name);
    }
    // Names are never removed from the pool, so every variant below the
    // counter kept for this text is still taken.
    const std::u16string base = name;
    // One counter per base text, starting at 1. If "Body" is taken, the first clash tries "Body1"
    // and leaves the counter at 2, so the next clash starts at "Body2" instead of probing from 1
    // again. That keeps many equal names from costing quadratic time.
    uint32_t& counter = nameCounters_.try_emplace(base, 1).first->second;
    for (;; ++counter) {
        name = base + DecimalText(counter);
        id = names_.AddEx(name, &acceptable);
        if (acceptable && !IsReservedStyleName(name, allowNormal)) {
            ++counter;
            return id;
        }
    }
}

// Looks the name up first and the style id only when the name matches nothing. On success it sets
// the row and the TOC flags and replaces the style's name by the table's own, so the host gets one
// spelling however the part wrote it.
uint32_t ImportStyles::ResolveBuiltin(StyleRecord& s) {
    int32_t row = -1;
    if (s.name != 0) {
        const std::u16string& name = names_.At(s.name);
        row = int32_t(FindBuiltinStyleByName(name.data(), name.size()));
    }
    if (row < 0 && s.styleId != 0) {
        const std::u16string& id = ids_.At(s.styleId);
        row = int32_t(FindBuiltinStyleById(id.data(), id.size()));
    }
    // A name match of the wrong kind ends the search here; the style id is not tried after it.
    if (row < 0 || !RowFits(row, s.type)) return kNoBuiltinRow;
    s.builtin = row;
    s.flags &= ~(kStyleTocLevel | kStyleTocTitle);
    if (row >= kRowTocFirst && row <= kRowTocLast) {
        s.flags |= kStyleTocLevel;
        // Row 21, for example, gives 21 - 19 + 1, the name of TOC level 3.
        s.name = names_.Add(TocLevelStyleName(uint32_t(row - kRowTocFirst + 1)));
    } else if (row == kRowTocHeading) {
        s.flags |= kStyleTocTitle;
        s.name = names_.Add(TocLevelStyleName(11));
    } else {
        s.name = names_.Add(BuiltinStyle(BuiltinStyleIndex(row)).uiName);
    }
    return uint32_t(row);
}

// ---------------------------------------------------------------------------
// Reading

void ImportStyles::BeginPart() {
    // The failed bit is left as it is; only FinishHost clears it, once the records are complete.
    status_ |= kStatusReading | kStatusParsing;
    definitionMode = true;
    stylesRead_ = 0;
}

void ImportStyles::EndParse() {
    // The reading bit and definitionMode stay set, because the hand-over to the host that follows
    // still converts formats as style definitions. EndPart ends both.
    status_ &= ~kStatusParsing;
}

void ImportStyles::EndPart() {
    status_ &= ~(kStatusReading | kStatusCharacter | kStatusParsing);
    definitionMode = false;
}

// Records, pools, id index and name counters go together: records and index hold pool ids, and the
// counters rely on the names already in the pool. Clearing just one of them would leave ids that
// point at nothing or at other texts.
void ImportStyles::Clear() {
    status_ |= kStatusFailed;
    unavailable = true;
    styles_.clear();
    block_.Clear();
    names_.Clear();
    ids_.Clear();
    indexById_.clear();
    nameCounters_.clear();
    current_ = 0;
    stylesRead_ = 0;
    hostStylesKept_ = otherStylesKept_ = 0;
    defaultParaStyle_ = normalStyle_ = defaultCharStyle_ = defaultFontStyle_ = 0;
    stylesSent_ = 0;
    hostNormalNumber_ = 0;
}

StyleRecord* ImportStyles::BeginStyle(const ParaAttrSet& paraDefaults,
                                      const CharAttrSet& charDefaults) {
    // Nothing is added and current_ keeps the 0 that EndStyle left, so the setters do nothing
    // until a style begins.
    if (styles_.size() >= kMaxStyles) return nullptr;
    styles_.emplace_back();
    current_ = uint32_t(styles_.size());
    StyleRecord& s = styles_.back();
    // The sets start as the document defaults known at this point; EndStyles later applies the
    // merged token lists on top of them.
    s.paraAttrs.Assign(paraDefaults);
    s.charAttrs.Assign(charDefaults);
    return &s;
}

void ImportStyles::SetStyleId(std::u16string_view styleId) {
    StyleRecord* s = Current();
    if (s == nullptr) return;
    s->styleId = ids_.Add(styleId);
}

void ImportStyles::EndStyleAttributes() {
    if (Current() != nullptr) IndexStyleId(current_);
}

void ImportStyles::SetName(const std::u16string& text) {
    StyleRecord* s = Current();
    if (s == nullptr) return;
    std::u16string name = text;
    bool added = false;
    uint32_t id = names_.AddEx(name, &added);
    // Only a repeated text is made unique here. A first use of a built-in name must stay
    // unchanged, since ResolveBuiltin recognises the row by it; EndStyle tests against the
    // reserved names after that.
    if (!added && id != 0) id = AddUniqueName(name, false, false);
    s->name = id;
}

void ImportStyles::SetBasedOn(std::u16string_view styleId) {
    StyleRecord* s = Current();
    if (s == nullptr) return;
    uint32_t parent = 0;
    const uint32_t id = ids_.Add(styleId);
    // A style based on itself is ignored, and a parent set before stays in place.
    if (id == s->styleId) {
        parent = s->basedOnIndex;
    } else {
        s->basedOnId = id;
        s->basedOnIndex = 0;
        const uint32_t found = IndexById(id);
        // Three outcomes: a fitting style already read becomes the parent; one that doesn't fit is
        // dropped; an id no style has yet stays in basedOnId for ResolvePendingBasedOn. The type
        // must be known by now, which holds because attributes are read before child elements.
        if (found != 0 && found != current_ && ParentFits(s->type, styles_[found - 1].type)) {
            s->basedOnIndex = found;
        } else if (found != 0 || id == 0 || s->type == kStyleNumbering) {
            s->basedOnId = 0;
        }
        parent = s->basedOnIndex;
    }
    if (styleId.empty() ||
        (parent != 0 && (styles_[parent - 1].flags & kStyleBasedOnSettled) != 0)) {
        s->flags |= kStyleBasedOnSettled;
    }
}

void ImportStyles::SetNext(std::u16string_view styleId) {
    if (StyleRecord* s = Current()) s->nextId = ids_.Add(styleId);
}

void ImportStyles::SetLink(std::u16string_view styleId) {
    if (StyleRecord* s = Current()) s->linkId = ids_.Add(styleId);
}

void ImportStyles::TakeTokens(PropertyTokenList& tokens, const std::array<uint32_t, 2>& runMasks) {
    StyleRecord* s = Current();
    const uint32_t kind = tokenKind_;
    // The kind serves one list only; without a new BeginTokens the next list would be discarded.
    tokenKind_ = kStyleTokensNone;
    if (s == nullptr) {
        tokens.clear();
        return;
    }
    // Outside a table condition the list replaces the style's own, so a second list of the same
    // kind wins, even an empty one. The run masks are the exception: they accumulate.
    if (s->condition < 0 || size_t(s->condition) >= kTableConditionCount) {
        switch (kind) {
            case kStyleTokensPPr:
                s->pPr = std::move(tokens);
                break;
            case kStyleTokensRPr:
                s->rPr = std::move(tokens);
                s->runMasks[0] |= runMasks[0];
                s->runMasks[1] |= runMasks[1];
                break;
            case kStyleTokensTblPr:
                s->tblPr = std::move(tokens);
                break;
            case kStyleTokensTrPr:
                s->trPr = std::move(tokens);
                break;
            case kStyleTokensTcPr:
                s->tcPr = std::move(tokens);
                break;
            default:
                break;
        }
        tokens.clear();
        return;
    }
    // An empty conditional list sets no mask bit and leaves an earlier list for the same condition
    // alone.
    if (tokens.empty()) return;
    const size_t c = size_t(s->condition);
    const uint32_t bit = kTableConditionBits[c];
    switch (kind) {
        case kStyleTokensPPr:
            s->pPrMask |= bit;
            s->condPPr[c] = std::move(tokens);
            break;
        case kStyleTokensRPr:
            s->rPrMask |= bit;
            s->condRPr[c] = std::move(tokens);
            break;
        case kStyleTokensTblPr:
            s->tblPrMask |= bit;
            // Only the table, row and cell lists mark tablePartsMask; paragraph and run lists of a
            // condition have just their own masks.
            s->tablePartsMask |= bit;
            s->condTblPr[c] = std::move(tokens);
            break;
        case kStyleTokensTrPr:
            s->trPrMask |= bit;
            s->tablePartsMask |= bit;
            s->condTrPr[c] = std::move(tokens);
            break;
        case kStyleTokensTcPr:
            s->tcPrMask |= bit;
            s->tablePartsMask |= bit;
            s->condTcPr[c] = std::move(tokens);
            break;
        default:
            break;
    }
    tokens.clear();
}

void ImportStyles::EndStyle() {
    StyleRecord* s = Current();
    if (s == nullptr) return;
    if (s->basedOnId == 0 && s->basedOnIndex == 0) s->flags |= kStyleBasedOnSettled;
    const bool hostKind = s->type == kStyleCharacter || s->type == kStyleParagraph;
    if (hostKind) s->flags |= kStyleToHost;
    // Must come before the limit test, because the row decides whether the style is Normal, which
    // is exempt, or Default Paragraph Font, which counts with the other kinds.
    const uint32_t row = ResolveBuiltin(*s);
    const bool normal = row == uint32_t(kRowNormal) && s->type == kStyleParagraph;
    const bool defaultFont = row == uint32_t(kRowDefaultParagraphFont) && s->type == kStyleCharacter;
    // Only the styles the host stores count against its limit: the first
    // ones in document order stay (Normal always), a later one goes as if it
    // had never been given, so that naming it acts as an unknown id.
    const bool stored = hostKind && !defaultFont;
    uint32_t& kept = stored ? hostStylesKept_ : otherStylesKept_;
    if (!normal && kept >= (stored ? kMaxHostStyles : kMaxOtherStyles)) {
        // The id is released only if this style holds it; an earlier style with the same id keeps
        // its entry. The current style is always the last record, so pop_back removes the right
        // one. No default refers to it yet, as those are set further down.
        if (s->styleId != 0 && IndexById(s->styleId) == current_) indexById_[s->styleId] = 0;
        styles_.pop_back();
        current_ = 0;
        return;
    }
    ++kept;
    if (hostKind && (s->flags & kStyleDefault) != 0) {
        // The last style marked default wins, and the previous holder loses its flag.
        uint32_t& holder = s->type == kStyleCharacter ? defaultCharStyle_ : defaultParaStyle_;
        if (holder != 0 && holder != current_) {
            styles_[holder - 1].flags &= ~kStyleDefault;
        }
        holder = current_;
    }
    // Without a row of its own a style may not keep a reserved name. This catches, for example, a
    // table style named like a built-in paragraph style, and gives it a numbered variant.
    if (row >= kNoBuiltinRow && s->name != 0) {
        std::u16string name = names_.At(s->name);
        s->name = AddUniqueName(name, true, true);
    }
    if (normal) normalStyle_ = current_;
    if (defaultFont) {
        defaultFontStyle_ = current_;
        s->flags &= ~kStyleToHost;
    }
    ++stylesRead_;
    current_ = 0;
}

// The order matters: late parents are linked first, merging then follows those links, and the
// attribute sets are computed last, from complete lists.
void ImportStyles::EndStyles() {
    ResolvePendingBasedOn();
    mergedTokenWords_ = 0;
    // The budget starts with every style's own words, and each merge adds the parent's. In a chain
    // of 2,600 styles with 10 words each, the total reaches 33,813,000 and passes the limit of
    // 33,554,432.
    for (const StyleRecord& s : styles_) mergedTokenWords_ += s.pPr.size() + s.rPr.size();
    for (uint32_t i = 1; i <= styles_.size(); ++i) {
        const StyleRecord& s = styles_[i - 1];
        if (s.basedOnIndex != 0 && (s.flags & kStyleMerged) == 0) ResolveBasedOn(i);
    }
    for (StyleRecord& s : styles_) {
        if (s.type != kStyleCharacter) s.paraAttrs.ApplyTokens(s.pPr);
        // Ancestors' tokens stand first in the list, so the style's own are applied after them.
        s.charAttrs.ApplyTokens(s.rPr, CharAttrSet::kApplyToggle);
    }
}

void ImportStyles::ResolvePendingBasedOn() {
    for (uint32_t i = 1; i <= styles_.size(); ++i) {
        StyleRecord& s = styles_[i - 1];
        if ((s.flags & kStyleBasedOnSettled) != 0 || s.basedOnId == 0 || s.basedOnIndex != 0) {
            continue;
        }
        // Every kept style is indexed by now, so an id still unknown belongs to no style, and the
        // reference is dropped below.
        const uint32_t found = IndexById(s.basedOnId);
        if (s.type != kStyleNumbering && found != 0 && found != i &&
            ParentFits(s.type, styles_[found - 1].type)) {
            s.basedOnIndex = found;
        }
        if (s.type == kStyleCharacter || s.type == kStyleParagraph) {
            s.flags |= kStyleBasedOnSettled;
        }
        if (s.basedOnIndex == 0) s.basedOnId = 0;
    }
}

bool ImportStyles::ResolveBasedOn(uint32_t style) {
    // Walks up to the first style that has no parent or is merged, marking
    // the way; a style met twice is a cycle, cut below it. Then merges from
    // the top down so that every parent is complete before its child.
    std::vector<uint32_t> path;
    bool cycle = false;
    for (uint32_t at = style;;) {
        StyleRecord& s = styles_[at - 1];
        if ((s.flags & kStyleInProgress) != 0) {
            // For a cycle 1 -> 2 -> 3 -> 1 the path is 1, 2, 3 and style 3 loses its parent. Then
            // 2 takes the tokens of 3, and 1 those of 2. The path can't be empty here, since a
            // style is marked only when it is pushed and unmarked before the function returns.
            StyleRecord& cut = styles_[path.back() - 1];
            cut.basedOnId = 0;
            cut.basedOnIndex = 0;
            cycle = true;
            break;
        }
        if (s.basedOnIndex == 0 || (s.flags & kStyleMerged) != 0) break;
        s.flags |= kStyleInProgress;
        path.push_back(at);
        at = s.basedOnIndex;
    }
    size_t& total = mergedTokenWords_;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        StyleRecord& s = styles_[*it - 1];
        s.flags &= ~kStyleInProgress;
        if (s.basedOnIndex == 0) continue;
        const StyleRecord& parent = styles_[s.basedOnIndex - 1];
        total += parent.pPr.size() + parent.rPr.size();
        // Checked before the copy, so the memory is never taken. ReadStylesPart catches the error
        // and drops all styles, including those still marked in progress.
        if (total > kMaxMergedTokenWords) ThrowError(kErrOutOfMemory);
        s.pPr.insert(s.pPr.begin(), parent.pPr.begin(), parent.pPr.end());
        s.rPr.insert(s.rPr.begin(), parent.rPr.begin(), parent.rPr.end());
        // Inherited properties count as given, so AppendHostRecord doesn't blank them in a derived
        // character style.
        s.runMasks[0] |= parent.runMasks[0];
        s.runMasks[1] |= parent.runMasks[1];
        s.flags |= kStyleMerged;
    }
    return !cycle;
}

// Runs after EndStyles, so the attribute sets are final as assigned and there are no tokens to
// merge. The name gets a variant if "Normal" is taken, and an earlier style with that id keeps it.
uint32_t ImportStyles::CreateNormalStyle(const ParaAttrSet& paraDefaults,
                                         const CharAttrSet& charDefaults) {
    StyleRecord s;
    s.type = kStyleParagraph;
    s.flags = kStyleToHost | kStyleBasedOnSettled;
    s.paraAttrs.Assign(paraDefaults);
    s.charAttrs.Assign(charDefaults);
    s.styleId = ids_.Add(u"Normal");
    s.name = names_.AddUnique(u"Normal");
    styles_.push_back(std::move(s));
    const uint32_t index = uint32_t(styles_.size());
    IndexStyleId(index);
    return index;
}

// ---------------------------------------------------------------------------
// Hand-over to the host

uint32_t ImportStyles::NumberForHost(const ParaAttrSet& paraDefaults,
                                     const CharAttrSet& charDefaults) {
    // The default paragraph style goes to the host as Normal even if another style holds the
    // Normal row.
    uint32_t normal = defaultParaStyle_ != 0 ? defaultParaStyle_ : normalStyle_;
    if (normal == 0) normal = CreateNormalStyle(paraDefaults, charDefaults);
    // Paragraphs without a style of their own take the Normal style.
    if (defaultParaStyle_ == 0) defaultParaStyle_ = normal;
    // The host holds kMaxHostStyles styles: the first ones in document order
    // are sent, with a place kept for Normal wherever it stands. A style left
    // out loses its id, so that the paragraphs and runs that name it take the
    // default paragraph or character style, as for an unknown id.
    uint32_t count = 0;
    bool normalPending = true;
    for (uint32_t i = 1; i <= styles_.size(); ++i) {
        StyleRecord& s = styles_[i - 1];
        s.hostNumber = 0;
        if ((s.flags & kStyleToHost) == 0) continue;
        if (i == normal) normalPending = false;
        // While Normal is still to come, the others stop at 0x7FFE, so that a Normal standing last
        // gets 0x7FFF. The limit in EndStyle alone isn't enough, as it exempts Normal and doesn't
        // count one made here.
        if (i == normal || count + (normalPending ? 1 : 0) < kMaxHostStyles) {
            s.hostNumber = ++count;
            continue;
        }
        s.flags &= ~kStyleToHost;
        if (IndexById(s.styleId) == i) indexById_[s.styleId] = 0;
        if (defaultCharStyle_ == i) defaultCharStyle_ = 0;
    }
    hostNormalNumber_ = styles_[normal - 1].hostNumber;
    block_.Clear();
    return count;
}

void ImportStyles::FinishHost(uint32_t count) {
    stylesSent_ = count;
    unavailable = false;
    status_ &= ~kStatusFailed;
}

void ImportStyles::AppendHostRecord(uint32_t style, const HostRunFormat& run,
                                    const HostParaFormat& para) {
    using namespace hoststyle;
    StyleRecord& s = styles_[style - 1];
    const bool character = s.type == kStyleCharacter;
    std::u16string_view name;
    if (s.name != 0) name = names_.At(s.name);
    // The limit is 32766 units: with a terminator that makes 32767 x 2 = 65534 bytes, which a u16
    // holds.
    if (name.size() > kMaxNameUnits) name = name.substr(0, kMaxNameUnits);
    HostStyleHead head;
    head.type = character ? kTypeCharacter : kTypeParagraph;
    if (s.builtin >= 0) {
        head.flags = kFlagsBuiltin;
        head.builtinIndex = uint16_t(s.builtin);
    }
    auto numberOf = [&](uint32_t index) -> uint16_t {
        const uint32_t n = styles_[index - 1].hostNumber;
        return uint16_t(n != 0 ? n : hostNormalNumber_);
    };
    if (s.basedOnIndex != 0) head.basedOn = numberOf(s.basedOnIndex);
    if (!character && s.nextId != 0) {
        const uint32_t next = IndexById(s.nextId);
        // An unknown next style, or the style itself, leaves the head's initial value.
        if (next != 0 && &styles_[next - 1] != &s) head.next = numberOf(next);
    }

    // Character part: a character style keeps only the properties it gives.
    if (character) status_ |= kStatusCharacter;
    head.charFormat = run.format;
    head.position = run.position;
    head.colour = run.colour;
    head.shading = run.shading;
    head.language = run.language;
    head.effects = run.effects;
    head.scale = run.scale;
    head.spacing = run.spacing;
    const uint32_t mask = s.runMasks[0] & kMaskAll;
    // Properties the style doesn't give are set to neutral values. With no property given, or all
    // of them, the format stays as converted and the mask alone tells the two apart.
    if (character && mask != 0 && mask != kMaskAll) {
        uint8_t* f = head.charFormat.bytes.data();
        if ((mask & kMaskFonts) == 0) {
            std::fill_n(f + HostCharFormat::kCharset, HostCharFormat::kReserved - 13, 0);
            std::fill_n(f + HostCharFormat::kWideFaceName, 2 * HostCharFormat::kWideFaceNameUnits,
                        0);
        }
        if ((mask & kMaskSize) == 0) St16(f + HostCharFormat::kHeight, 0);
        if ((mask & kMaskBold) == 0) St16(f + HostCharFormat::kWeight, 0);
        if ((mask & kMaskItalic) == 0) f[HostCharFormat::kItalic] = 0;
        if ((mask & kMaskUnderline) == 0) f[HostCharFormat::kUnderline] = 0;
        if ((mask & kMaskStrike) == 0) f[HostCharFormat::kStrikeOut] = 0;
        if ((mask & kMaskPosition) == 0) head.position = 0;
        if ((mask & kMaskColour) == 0) head.colour = kHostAutoText;
        if ((mask & kMaskShading) == 0) head.shading = kHostNoShading;
        if ((mask & kMaskLanguage) == 0) head.language = 0;
        // The vertical alignment lies in the low four bits and the capitals in bits 4 to 6: 0x35
        // becomes 0x30 without the first, or 0x05 without the second.
        if ((mask & kMaskVertAlign) == 0) head.effects &= 0xF0;
        if ((mask & kMaskCaps) == 0) head.effects &= 0x8F;
        // The neutral scale is 100, not 0.
        if ((mask & kMaskScale) == 0) head.scale = 100;
        if ((mask & kMaskSpacing) == 0) head.spacing = 0;
    }
    head.propertyMask = uint16_t(character ? mask : kMaskAll);
    status_ &= ~kStatusCharacter;
    head.SetParaFormat(para);

    const std::vector<uint8_t> record = HostStyleRecord::Encode(head, name);
    const uint64_t at = block_.Size();
    // Growing by what the block holds keeps thousands of styles linear.
    if (block_.Growth() < at) block_.SetGrowth(at);
    uint8_t* out = block_.Resize(at + record.size());
    std::copy(record.begin(), record.end(), out + at);
    // An offset, not a pointer, because a later Resize may move the bytes.
    // PointTocStyleAtHostRecord adds it to the block's data when it needs the record.
    s.hostBlockPosition = size_t(at);
}

}  // namespace mw
