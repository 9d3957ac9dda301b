// The styles step of the import: the styles part read into StyleRecords
// (document defaults, one record per w:style with its token lists and table
// conditions), basedOn chains resolved and merged parents first, built-in
// styles recognised, and the paragraph and character styles handed to the
// host document as host style records. A styles part that cannot be read
// leaves the import without styles; it never fails the import.
#include <algorithm>
#include <string>

#include "common/error.h"
#include "common/value_parse.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"
#include "import/props/para_format.h"
#include "xml/builtin_styles.h"

namespace mw {

namespace {

using hostfmt::St16;
using hostfmt::St32;

// Status bits of styleStatus_.
constexpr uint32_t kStatusReading = 0x1;
constexpr uint32_t kStatusCharacter = 0x2;
constexpr uint32_t kStatusFailed = 0x4;
constexpr uint32_t kStatusParsing = 0x8;

// The lists a token reader of a style fills (styleTokenKind_).
enum StyleTokenKind : uint32_t { kTokPPr = 1, kTokRPr, kTokTblPr, kTokTrPr, kTokTcPr };

constexpr int32_t kRowNormal = 0;
constexpr int32_t kRowTocFirst = 19;
constexpr int32_t kRowTocLast = 27;
constexpr int32_t kRowDefaultParagraphFont = 65;
constexpr int32_t kRowTocHeading = 266;
constexpr uint32_t kNoBuiltinRow = static_cast<uint32_t>(kBuiltinStyleCount);

// Styles kept from one part; later w:style elements are passed over.
constexpr size_t kMaxStyles = 0x7FFF;
// Token words all merged lists may hold together (parents are copied into
// every descendant, so a long chain multiplies the part's tokens).
constexpr size_t kMaxMergedTokenWords = size_t(1) << 25;
// Longest style name a host record holds: (units + 1) x 2 fits the u16.
constexpr size_t kMaxNameUnits = 0xFFFF / 2 - 1;

constexpr uint32_t kHostAutoText = 0x40000000u;
constexpr uint32_t kHostNoShading = 0x50000000u;

int32_t StyleTypeByName(const std::u16string& text) {
    // Sorted: character, numbering, paragraph, table.
    static constexpr const char16_t* kNames[] = {u"character", u"numbering", u"paragraph",
                                                 u"table"};
    const auto* end = std::end(kNames);
    const auto* at = std::lower_bound(
        std::begin(kNames), end, text,
        [](const char16_t* a, const std::u16string& b) { return std::u16string_view(a) < b; });
    if (at != end && std::u16string_view(*at) == text) return int32_t(at - std::begin(kNames));
    return kStyleUnknown;
}

int32_t ConditionByName(const std::u16string& text) {
    static constexpr const char16_t* kNames[kTableConditionCount] = {
        u"band1Horz", u"band1Vert", u"band2Horz", u"band2Vert", u"firstCol",
        u"firstRow",  u"lastCol",   u"lastRow",   u"neCell",    u"nwCell",
        u"seCell",    u"swCell",    u"wholeTable"};
    for (size_t i = 0; i < kTableConditionCount; ++i) {
        if (text == kNames[i]) return int32_t(i);
    }
    return -1;
}

// A parent fits a child of the same character, paragraph or table type;
// numbering styles have no parent.
bool ParentFits(int32_t child, int32_t parent) {
    return child == parent &&
           (child == kStyleCharacter || child == kStyleParagraph || child == kStyleTable);
}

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
    const int32_t level = FindTocStyleLevel(t, n);
    return level > 0 || (level == 0 && !allowNormal);
}

std::u16string DecimalText(uint32_t n) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}

uint8_t HostUnderlineOf(uint32_t kind) {
    switch (kind) {
        case 10:  // double
            return 2;
        case kUnderlineSingle:
        case 13:  // thick
            return 1;
        case 17:  // words
            return 5;
        default:
            return 0;
    }
}

// Copies a host paragraph format into a style record: base bytes, tab slots
// and packed leaders, list block and outline level.
void PackStyleParaFormat(const HostParaFormat& f, uint8_t* rec) {
    using namespace hoststyle;
    std::copy_n(f.bytes.data(), 20, rec + kParaFormat);
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        const uint8_t* t = &f.bytes[HostParaFormat::kTabs + HostParaFormat::kTabSize * i];
        std::copy_n(t + 1, 3, rec + kParaFormat + 20 + 3 * i);
        const uint8_t leader = t[0] & 0x0F;
        rec[kLeaders + i / 2] |= (i % 2 == 0) ? leader : uint8_t(leader << 4);
    }
    std::copy_n(&f.bytes[HostParaFormat::kListBlock], HostParaFormat::kListBlockSize,
                rec + kListBlock);
    rec[kOutline] = f.bytes[HostParaFormat::kOutline];
}

}  // namespace

// ---------------------------------------------------------------------------
// The step

void CImport::ReadStylesPart() {
    const ParaAttrSet savedParaDefaults = styleParaAttrs_;
    const CharAttrSet savedCharDefaults = styleCharAttrs_;
    bool failed = false;
    try {
        if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
        const std::u16string& name = mainParts_[kStylesPart].name;
        Part part;
        std::vector<uint8_t> data;
        if (name.empty() || !OpenPart(name, part) || part.GetData(data) != kZipOk) {
            ClearStyles();
        } else {
            styleStatus_ |= kStatusReading | kStatusParsing;
            definitionMode_ = true;
            paraFormatState_.definitionMode = true;
            stylesRead_ = 0;
            phase_ = kPhaseStyles;
            InstallRootHandler(&CImport::OnStylesRoot);
            RunSaxReader(data.data(), data.size());
            styleStatus_ &= ~kStatusParsing;
            if (styles_.empty()) {
                ClearStyles();
            } else {
                SendStylesToHost();
            }
        }
    } catch (...) {
        failed = true;
    }
    if (phase_ == kPhaseStyles) phase_ = kPhaseNone;
    styleStatus_ &= ~(kStatusReading | kStatusCharacter | kStatusParsing);
    definitionMode_ = false;
    paraFormatState_.definitionMode = false;
    fonts_.choice = FontChoice{};
    if (failed) {
        ClearStyles();
        styleParaAttrs_ = savedParaDefaults;
        styleCharAttrs_ = savedCharDefaults;
    }
    paraAttrs_.Assign(styleParaAttrs_);
    charAttrs_.Assign(styleCharAttrs_);
}

void CImport::ClearStyles() {
    styleStatus_ |= kStatusFailed;
    stylesUnavailable_ = true;
    docData_.ClearBlob();
    docData_.ClearStringTable();
    styles_.clear();
    stylesBlock_.Clear();
    styleNames_.Clear();
    styleIds_.Clear();
    styleIndexById_.clear();
    styleNameCounters_.clear();
    currentStyle_ = 0;
    stylesRead_ = 0;
    defaultParaStyle_ = normalStyle_ = defaultCharStyle_ = defaultFontStyle_ = 0;
    stylesSent_ = 0;
    hostNormalNumber_ = 0;
}

// ---------------------------------------------------------------------------
// Look-ups

uint32_t CImport::StyleIndexById(uint32_t id) const {
    return id != 0 && id < styleIndexById_.size() ? styleIndexById_[id] : 0;
}

uint32_t CImport::FindStyleIndex(const std::u16string& styleId) {
    return StyleIndexById(styleIds_.Add(styleId));
}

bool CImport::SelectStyleByIndex(uint32_t style) {
    if (style == 0 || style > styles_.size()) return false;
    const StyleRecord& s = styles_[style - 1];
    paraPosition_.builtinStyle = s.builtin;
    if (s.type != kStyleParagraph && s.type != kStyleTable) return false;
    paraAttrs_.Assign(s.paraAttrs);
    charAttrs_.Assign(s.charAttrs);
    return true;
}

bool CImport::IsWordNamespaceElement() const {
    return CurrentNs() == int32_t(NamespaceId::kWordprocessingmlMain) ||
           CurrentNs() == int32_t(NamespaceId::kStrictWordprocessingmlMain);
}

bool CImport::FindWordVal() {
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::val)) return true;
    }
    return false;
}

StyleRecord* CImport::CurrentStyle() {
    return currentStyle_ != 0 && currentStyle_ <= styles_.size() ? &styles_[currentStyle_ - 1]
                                                                 : nullptr;
}

uint32_t CImport::AddUniqueStyleName(std::u16string& name, bool checkExisting, bool allowNormal) {
    uint32_t id = 0;
    bool acceptable = true;
    if (checkExisting) {
        id = styleNames_.Find(name);
    } else {
        id = styleNames_.AddEx(name, &acceptable);
    }
    if (acceptable && !IsReservedStyleName(name, allowNormal)) {
        return id != 0 ? id : styleNames_.Add(name);
    }
    // Names are never removed from the pool, so every variant below the
    // counter kept for this text is still taken.
    const std::u16string base = name;
    uint32_t& counter = styleNameCounters_.try_emplace(base, 1).first->second;
    for (;; ++counter) {
        name = base + DecimalText(counter);
        id = styleNames_.AddEx(name, &acceptable);
        if (acceptable && !IsReservedStyleName(name, allowNormal)) {
            ++counter;
            return id;
        }
    }
}

uint32_t CImport::ResolveStyleBasedOn(const std::u16string& styleId) {
    StyleRecord* s = CurrentStyle();
    if (s == nullptr) return 0;
    const uint32_t id = styleIds_.Add(styleId);
    if (id == s->styleId) return s->basedOnIndex;
    s->basedOnId = id;
    s->basedOnIndex = 0;
    const uint32_t found = StyleIndexById(id);
    if (found != 0 && found != currentStyle_ && ParentFits(s->type, styles_[found - 1].type)) {
        s->basedOnIndex = found;
    } else if (found != 0 || id == 0 || s->type == kStyleNumbering) {
        s->basedOnId = 0;
    }
    return s->basedOnIndex;
}

uint32_t CImport::ResolveBuiltinStyle(StyleRecord& s) {
    int32_t row = -1;
    if (s.name != 0) {
        const std::u16string& name = styleNames_.At(s.name);
        row = int32_t(FindBuiltinStyleByName(name.data(), name.size()));
    }
    if (row < 0 && s.styleId != 0) {
        const std::u16string& id = styleIds_.At(s.styleId);
        row = int32_t(FindBuiltinStyleById(id.data(), id.size()));
    }
    if (row < 0 || !RowFits(row, s.type)) return kNoBuiltinRow;
    s.builtin = row;
    s.flags &= ~(kStyleTocLevel | kStyleTocTitle);
    if (row >= kRowTocFirst && row <= kRowTocLast) {
        s.flags |= kStyleTocLevel;
        s.name = styleNames_.Add(TocLevelStyleName(uint32_t(row - kRowTocFirst + 1)));
    } else if (row == kRowTocHeading) {
        s.flags |= kStyleTocTitle;
        s.name = styleNames_.Add(TocLevelStyleName(11));
    } else {
        s.name = styleNames_.Add(BuiltinStyle(BuiltinStyleIndex(row)).uiName);
    }
    return uint32_t(row);
}

// ---------------------------------------------------------------------------
// Handlers

void CImport::OnStylesRoot() {
    if (!CurrentIsW(ElementCode::styles)) return;
    PushHandlerPair(&CImport::OnStylesChild, &CImport::EndStyles);
}

void CImport::OnStylesChild() {
    if (CurrentIsW(ElementCode::docDefaults)) {
        PushHandlerPair(&CImport::OnDocDefaultsChild, &CImport::PopHandler);
    } else if (CurrentIsW(ElementCode::style)) {
        ReadStyle();
    }
    // w:latentStyles and anything else: skipped with the subtree.
}

void CImport::OnDocDefaultsChild() {
    const bool para = CurrentIsW(ElementCode::pPrDefault);
    if (!para && !CurrentIsW(ElementCode::rPrDefault)) return;
    paraAttrs_.Reset();
    charAttrs_.Assign(styleCharAttrs_);
    if (para) {
        PushHandlerPair(&CImport::OnPPrDefaultChild, &CImport::EndDefaultPPr);
    } else {
        PushHandlerPair(&CImport::OnRPrDefaultChild, &CImport::EndDefaultRPr);
    }
}

void CImport::OnPPrDefaultChild() {
    if (CurrentIsW(ElementCode::pPr)) {
        PushHandlerPair(&CImport::ReadParagraphProperties, &CImport::PopHandler);
    }
}

void CImport::OnRPrDefaultChild() {
    if (CurrentIsW(ElementCode::rPr)) {
        PushHandlerPair(&CImport::ReadRunProperties, &CImport::PopHandler);
    }
}

void CImport::EndDefaultPPr() {
    styleParaAttrs_.Assign(paraAttrs_);
}

void CImport::EndDefaultRPr() {
    // The run-property reader resolves font names to font ids as it reads.
    styleCharAttrs_.Assign(charAttrs_);
}

void CImport::ReadStyle() {
    if (styles_.size() >= kMaxStyles) return;
    styles_.emplace_back();
    currentStyle_ = uint32_t(styles_.size());
    StyleRecord& s = styles_.back();
    s.paraAttrs.Assign(styleParaAttrs_);
    s.charAttrs.Assign(styleCharAttrs_);
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::type)) {
            s.type = StyleTypeByName(cursor_.value);
        } else if (AttributeIsW(AttributeCode::styleId)) {
            s.styleId = styleIds_.Add(cursor_.value);
        } else if (AttributeIsW(AttributeCode::customStyle) ||
                   AttributeIsW(AttributeCode::default_)) {
            bool on = true;
            if (!cursor_.value.empty() && !ParseOnOff(cursor_.value, &on)) on = false;
            const uint32_t flag =
                cursor_.code == int32_t(AttributeCode::customStyle) ? kStyleCustom : kStyleDefault;
            s.flags = on ? (s.flags | flag) : (s.flags & ~flag);
        }
    }
    if (s.styleId != 0) {
        if (styleIndexById_.size() <= s.styleId) styleIndexById_.resize(s.styleId + 1, 0);
        if (styleIndexById_[s.styleId] == 0) styleIndexById_[s.styleId] = currentStyle_;
    }
    PushHandlerPair(&CImport::OnStyleChild, &CImport::EndStyle);
}

void CImport::OnStyleChild() {
    StyleRecord* s = CurrentStyle();
    if (s == nullptr || !IsWordNamespaceElement()) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::name: {
            if (!FindWordVal()) return;
            std::u16string name = cursor_.value;
            bool added = false;
            uint32_t id = styleNames_.AddEx(name, &added);
            if (!added && id != 0) id = AddUniqueStyleName(name, false, false);
            s->name = id;
            return;
        }
        case ElementCode::basedOn: {
            const bool given = FindWordVal();
            const std::u16string value = given ? cursor_.value : std::u16string();
            const uint32_t parent = ResolveStyleBasedOn(value);
            s = CurrentStyle();
            if (value.empty() ||
                (parent != 0 && (styles_[parent - 1].flags & kStyleBasedOnSettled) != 0)) {
                s->flags |= kStyleBasedOnSettled;
            }
            return;
        }
        case ElementCode::next:
            if (FindWordVal()) s->nextId = styleIds_.Add(cursor_.value);
            return;
        case ElementCode::link:
            if (FindWordVal()) s->linkId = styleIds_.Add(cursor_.value);
            return;
        case ElementCode::pPr:
        case ElementCode::rPr:
        case ElementCode::tblPr:
        case ElementCode::trPr:
        case ElementCode::tcPr:
            BeginStylePropertyTokens();
            return;
        case ElementCode::tblStylePr: {
            int32_t condition = -1;
            while (NextAttribute()) {
                if (AttributeIsW(AttributeCode::type)) condition = ConditionByName(cursor_.value);
            }
            s->condition = condition;
            if (condition < 0) return;
            PushHandlerPair(&CImport::OnTblStylePrChild, &CImport::EndStyleTblStylePr);
            return;
        }
        default:
            return;  // w:aliases and the rest: skipped
    }
}

void CImport::OnTblStylePrChild() {
    if (IsWordNamespaceElement()) BeginStylePropertyTokens();
}

void CImport::BeginStylePropertyTokens() {
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::pPr:
            BeginStyleTokens(&CImport::ReadPPrTokens, kTokPPr);
            return;
        case ElementCode::rPr:
            BeginStyleTokens(&CImport::ReadRPrTokens, kTokRPr);
            return;
        case ElementCode::tblPr:
            BeginStyleTokens(&CImport::ReadTblPrTokens, kTokTblPr);
            return;
        case ElementCode::trPr:
            BeginStyleTokens(&CImport::ReadTrPrTokens, kTokTrPr);
            return;
        case ElementCode::tcPr:
            BeginStyleTokens(&CImport::ReadTcPrTokens, kTokTcPr);
            return;
        default:
            return;
    }
}

void CImport::EndStyleTblStylePr() {
    if (StyleRecord* s = CurrentStyle()) s->condition = -1;
}

void CImport::BeginStyleTokens(ElementHandler reader, uint32_t kind) {
    tokens_.clear();
    tokenRunMasks_ = {};
    styleTokenKind_ = kind;
    PushHandlerPair(reader, &CImport::EndStyleTokens);
}

void CImport::EndStyleTokens() {
    StyleRecord* s = CurrentStyle();
    const uint32_t kind = styleTokenKind_;
    styleTokenKind_ = 0;
    if (s == nullptr) {
        tokens_.clear();
        return;
    }
    if (s->condition < 0 || size_t(s->condition) >= kTableConditionCount) {
        switch (kind) {
            case kTokPPr:
                s->pPr = std::move(tokens_);
                break;
            case kTokRPr:
                s->rPr = std::move(tokens_);
                s->runMasks[0] |= tokenRunMasks_[0];
                s->runMasks[1] |= tokenRunMasks_[1];
                break;
            case kTokTblPr:
                s->tblPr = std::move(tokens_);
                break;
            case kTokTrPr:
                s->trPr = std::move(tokens_);
                break;
            case kTokTcPr:
                s->tcPr = std::move(tokens_);
                break;
            default:
                break;
        }
        tokens_.clear();
        return;
    }
    if (tokens_.empty()) return;
    const size_t c = size_t(s->condition);
    const uint32_t bit = kTableConditionBits[c];
    switch (kind) {
        case kTokPPr:
            s->pPrMask |= bit;
            s->condPPr[c] = std::move(tokens_);
            break;
        case kTokRPr:
            s->rPrMask |= bit;
            s->condRPr[c] = std::move(tokens_);
            break;
        case kTokTblPr:
            s->tblPrMask |= bit;
            s->tablePartsMask |= bit;
            s->condTblPr[c] = std::move(tokens_);
            break;
        case kTokTrPr:
            s->trPrMask |= bit;
            s->tablePartsMask |= bit;
            s->condTrPr[c] = std::move(tokens_);
            break;
        case kTokTcPr:
            s->tcPrMask |= bit;
            s->tablePartsMask |= bit;
            s->condTcPr[c] = std::move(tokens_);
            break;
        default:
            break;
    }
    tokens_.clear();
}

void CImport::EndStyle() {
    StyleRecord* s = CurrentStyle();
    if (s == nullptr) return;
    if (s->basedOnId == 0 && s->basedOnIndex == 0) s->flags |= kStyleBasedOnSettled;
    if (s->type == kStyleCharacter || s->type == kStyleParagraph) {
        s->flags |= kStyleToHost;
        if ((s->flags & kStyleDefault) != 0) {
            uint32_t& holder = s->type == kStyleCharacter ? defaultCharStyle_ : defaultParaStyle_;
            if (holder != 0 && holder != currentStyle_) {
                styles_[holder - 1].flags &= ~kStyleDefault;
            }
            holder = currentStyle_;
        }
    }
    const uint32_t row = ResolveBuiltinStyle(*s);
    if (row >= kNoBuiltinRow && s->name != 0) {
        std::u16string name = styleNames_.At(s->name);
        s->name = AddUniqueStyleName(name, true, true);
    }
    if (row == uint32_t(kRowNormal) && s->type == kStyleParagraph) normalStyle_ = currentStyle_;
    if (row == uint32_t(kRowDefaultParagraphFont) && s->type == kStyleCharacter) {
        defaultFontStyle_ = currentStyle_;
        s->flags &= ~kStyleToHost;
    }
    ++stylesRead_;
    currentStyle_ = 0;
}

void CImport::EndStyles() {
    ResolvePendingBasedOn();
    mergedTokenWords_ = 0;
    for (const StyleRecord& s : styles_) mergedTokenWords_ += s.pPr.size() + s.rPr.size();
    for (uint32_t i = 1; i <= styles_.size(); ++i) {
        const StyleRecord& s = styles_[i - 1];
        if (s.basedOnIndex != 0 && (s.flags & kStyleMerged) == 0) ResolveBasedOn(i);
    }
    for (StyleRecord& s : styles_) {
        if (s.type != kStyleCharacter) s.paraAttrs.ApplyTokens(s.pPr);
        s.charAttrs.ApplyTokens(s.rPr, CharAttrSet::kApplyToggle);
    }
}

void CImport::ResolvePendingBasedOn() {
    for (uint32_t i = 1; i <= styles_.size(); ++i) {
        StyleRecord& s = styles_[i - 1];
        if ((s.flags & kStyleBasedOnSettled) != 0 || s.basedOnId == 0 || s.basedOnIndex != 0) {
            continue;
        }
        const uint32_t found = StyleIndexById(s.basedOnId);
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

bool CImport::ResolveBasedOn(uint32_t style) {
    // Walks up to the first style that has no parent or is merged, marking
    // the way; a style met twice is a cycle, cut below it. Then merges from
    // the top down so that every parent is complete before its child.
    std::vector<uint32_t> path;
    bool cycle = false;
    for (uint32_t at = style;;) {
        StyleRecord& s = styles_[at - 1];
        if ((s.flags & kStyleInProgress) != 0) {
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
        if (total > kMaxMergedTokenWords) ThrowError(kErrOutOfMemory);
        s.pPr.insert(s.pPr.begin(), parent.pPr.begin(), parent.pPr.end());
        s.rPr.insert(s.rPr.begin(), parent.rPr.begin(), parent.rPr.end());
        s.runMasks[0] |= parent.runMasks[0];
        s.runMasks[1] |= parent.runMasks[1];
        s.flags |= kStyleMerged;
    }
    return !cycle;
}

uint32_t CImport::CreateNormalStyle() {
    StyleRecord s;
    s.type = kStyleParagraph;
    s.flags = kStyleToHost | kStyleBasedOnSettled;
    s.paraAttrs.Assign(styleParaAttrs_);
    s.charAttrs.Assign(styleCharAttrs_);
    s.styleId = styleIds_.Add(u"Normal");
    s.name = styleNames_.AddUnique(u"Normal");
    styles_.push_back(std::move(s));
    const uint32_t index = uint32_t(styles_.size());
    if (styleIndexById_.size() <= styles_.back().styleId) {
        styleIndexById_.resize(styles_.back().styleId + 1, 0);
    }
    if (styleIndexById_[styles_.back().styleId] == 0) {
        styleIndexById_[styles_.back().styleId] = index;
    }
    return index;
}

// ---------------------------------------------------------------------------
// Hand-over to the host

void CImport::SendStylesToHost() {
    uint32_t normal = defaultParaStyle_ != 0 ? defaultParaStyle_ : normalStyle_;
    if (normal == 0) normal = CreateNormalStyle();
    // Paragraphs without a style of their own take the Normal style.
    if (defaultParaStyle_ == 0) defaultParaStyle_ = normal;
    uint32_t count = 0;
    for (StyleRecord& s : styles_) {
        s.hostNumber = (s.flags & kStyleToHost) != 0 ? ++count : 0;
    }
    if (count > 0x7FFF) ThrowError(kErrGeneral);
    hostNormalNumber_ = styles_[normal - 1].hostNumber;
    stylesBlock_.Clear();
    for (StyleRecord& s : styles_) {
        if ((s.flags & kStyleToHost) != 0) AppendHostStyleRecord(s);
    }
    stylesSent_ = count;
    docData_.ClearBlob();
    docData_.SetBlob(uint16_t(count), stylesBlock_);
    stylesUnavailable_ = false;
    styleStatus_ &= ~kStatusFailed;
}

void CImport::AppendHostStyleRecord(StyleRecord& s) {
    using namespace hoststyle;
    const bool character = s.type == kStyleCharacter;
    std::u16string_view name;
    if (s.name != 0) name = styleNames_.At(s.name);
    if (name.size() > kMaxNameUnits) name = name.substr(0, kMaxNameUnits);
    const uint32_t nameBytes = uint32_t(name.size() + 1) * 2;
    const uint32_t size = kHeadSize + nameBytes;
    std::vector<uint8_t> record(size, 0);
    uint8_t* r = record.data();
    St32(r + kSize, size);
    St16(r + kType, character ? kTypeCharacter : kTypeParagraph);
    if (s.builtin >= 0) {
        St16(r + kFlags, kFlagsBuiltin);
        St16(r + kBuiltinIndex, uint16_t(s.builtin));
    }
    auto numberOf = [&](uint32_t index) -> uint16_t {
        const uint32_t n = styles_[index - 1].hostNumber;
        return uint16_t(n != 0 ? n : hostNormalNumber_);
    };
    if (s.basedOnIndex != 0) St16(r + kBasedOn, numberOf(s.basedOnIndex));
    if (!character && s.nextId != 0) {
        const uint32_t next = StyleIndexById(s.nextId);
        if (next != 0 && &styles_[next - 1] != &s) St16(r + kNext, numberOf(next));
    }

    // Character part.
    if (character) styleStatus_ |= kStatusCharacter;
    CharAttrSet a = s.charAttrs;
    const FontChoice choice = fonts_.Choose(a, u'A', true, 0);
    HostCharFormat format;
    fonts_.RecordAt(choice.fontIndex).ToCharFormat(format);
    uint8_t& charset = format.bytes[HostCharFormat::kCharset];
    if (charset == 0 && choice.effectiveCharset < kCharsetLeftBidi) {
        charset = choice.effectiveCharset;
    }
    if (charset == kCharsetMac || choice.effectiveCharset == kCharsetLeftBidi) charset = 0;
    const bool complex = (a.flags & (kRunRtl | kRunCs)) != 0;
    const bool bold = (a.flags & (complex ? kRunBoldCs : kRunBold)) != 0;
    const bool italic = (a.flags & (complex ? kRunItalicCs : kRunItalic)) != 0;
    const uint32_t fontSize = complex ? a.csSize : a.size;
    const int32_t height = -static_cast<int32_t>(std::min<uint32_t>(fontSize, 3276) * 10);
    St16(&format.bytes[HostCharFormat::kHeight], uint16_t(int16_t(height)));
    St16(&format.bytes[HostCharFormat::kWeight], bold ? 700 : 400);
    format.bytes[HostCharFormat::kItalic] = italic ? 1 : 0;
    format.bytes[HostCharFormat::kUnderline] = HostUnderlineOf(a.underline);
    format.bytes[HostCharFormat::kStrikeOut] =
        (a.flags & (kRunStrike | kRunDoubleStrike)) != 0 ? 1 : 0;

    uint16_t language = 0;
    if (choice.language != 0 && choice.language != kLanguageNone && choice.language != 0xFFFF) {
        language = choice.language;
    }
    int16_t position = 0;
    if (a.position != 0) position = int16_t(std::clamp(a.position * 10, -960, 960));
    uint32_t colour = a.colour;
    if (colour == kAutoColour) {
        colour = ResolveThemeColour(a.themeColour, uint32_t(a.themeShade), uint32_t(a.themeTint));
    }
    if (colour == kAutoColour) colour = kHostAutoText;
    uint32_t shading = a.highlight;
    if (shading == kAutoColour) shading = ResolveShadingColor(a.shading, kHostNoShading);
    uint16_t scale = uint16_t(std::clamp<uint32_t>(a.scale, 1, 600));
    int16_t spacing = int16_t(std::clamp(a.spacing, -31680, 31680));
    uint8_t effects = 0;
    if (a.vertAlign == 1) {
        effects |= 2;
    } else if (a.vertAlign == 2) {
        effects |= 1;
    }
    if ((a.flags & kRunCaps) != 0) {
        effects |= 0x10;
    } else if ((a.flags & kRunSmallCaps) != 0) {
        effects |= 0x20;
    }

    uint32_t mask = s.runMasks[0] & kMaskAll;
    if (character && mask != 0 && mask != kMaskAll) {
        uint8_t* f = format.bytes.data();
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
        if ((mask & kMaskPosition) == 0) position = 0;
        if ((mask & kMaskColour) == 0) colour = kHostAutoText;
        if ((mask & kMaskShading) == 0) shading = kHostNoShading;
        if ((mask & kMaskLanguage) == 0) language = 0;
        if ((mask & kMaskVertAlign) == 0) effects &= 0xF0;
        if ((mask & kMaskCaps) == 0) effects &= 0x8F;
        if ((mask & kMaskScale) == 0) scale = 100;
        if ((mask & kMaskSpacing) == 0) spacing = 0;
    }
    std::copy(format.bytes.begin(), format.bytes.end(), r + kCharFormat);
    St16(r + kPosition, uint16_t(position));
    St32(r + kColour, colour);
    St32(r + kShading, shading);
    St16(r + kPropertyMask, uint16_t(character ? mask : kMaskAll));
    r[kEffects] = effects;
    St16(r + kLanguage, language);
    St16(r + kScale, scale);
    St16(r + kSpacing, uint16_t(spacing));
    styleStatus_ &= ~kStatusCharacter;

    // Paragraph part, converted as in a style definition.
    {
        const ParaAttrSet savedAttrs = paraAttrs_;
        const HostParaFormat savedFormat = paraFormat_;
        paraAttrs_.Assign(s.paraAttrs);
        paraFormat_ = HostParaFormat{};
        HostParaFormat::Init(paraFormat_, nullptr);
        paraFormatState_.tocStyleFlags = nullptr;
        paraFormatState_.tocStyleRecord = nullptr;
        BuildParagraphFormat();
        PackStyleParaFormat(paraFormat_, r);
        paraAttrs_.Assign(savedAttrs);
        paraFormat_ = savedFormat;
    }

    // Name.
    St16(r + kNameBytes, uint16_t(nameBytes));
    for (size_t i = 0; i < name.size(); ++i) St16(r + kHeadSize + 2 * i, uint16_t(name[i]));

    const uint64_t at = stylesBlock_.Size();
    uint8_t* out = stylesBlock_.Resize(at + size);
    std::copy(record.begin(), record.end(), out + at);
    s.hostBlockPosition = size_t(at);
}

}  // namespace mw
