// The styles step of the import: the handlers that read the styles part
// into the import's styles (document defaults, one record per w:style with
// its token lists and table conditions), and the hand-over of the paragraph
// and character styles to the host document as host style records. A styles
// part that cannot be read leaves the import without styles; it never fails
// the import.
#include <algorithm>
#include <string>

#include "common/error.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/para_format.h"

namespace mw {

namespace {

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

}  // namespace

// ---------------------------------------------------------------------------
// The step

void CImport::ReadStylesPart() {
    bool failed = false;
    try {
        if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
        const std::u16string& name = mainParts_[kStylesPart].name;
        Part part;
        std::vector<uint8_t> data;
        if (name.empty() || !OpenPart(name, part) || part.GetData(data) != kZipOk) {
            ClearStyles();
        } else {
            styles_.BeginPart();
            paraFormatState_.definitionMode = true;
            phase_ = kPhaseStyles;
            InstallRootHandler(&CImport::OnStylesRoot);
            RunSaxReader(data.data(), data.size());
            styles_.EndParse();
            if (styles_.Records().empty()) {
                ClearStyles();
            } else {
                SendStylesToHost();
            }
        }
    } catch (...) {
        failed = true;
    }
    if (phase_ == kPhaseStyles) phase_ = kPhaseNone;
    styles_.EndPart();
    paraFormatState_.definitionMode = false;
    fonts_.choice = FontChoice{};
    // A part that fails keeps the document defaults it gave before failing.
    if (failed) ClearStyles();
    paraAttrs_.Assign(styleParaAttrs_);
    charAttrs_.Assign(styleCharAttrs_);
}

void CImport::ClearStyles() {
    styles_.Clear();
    docData_.ClearBlob();
    docData_.ClearStringTable();
}

bool CImport::SelectStyleByIndex(uint32_t style) {
    const StyleRecord* s = styles_.At(style);
    if (s == nullptr) return false;
    paraPosition_.builtinStyle = s->builtin;
    if (s->type != kStyleParagraph && s->type != kStyleTable) return false;
    paraAttrs_.Assign(s->paraAttrs);
    charAttrs_.Assign(s->charAttrs);
    return true;
}

bool CImport::FindWordVal() {
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::val)) return true;
    }
    return false;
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
    StyleRecord* s = styles_.BeginStyle(styleParaAttrs_, styleCharAttrs_);
    if (s == nullptr) return;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::type)) {
            s->type = StyleTypeByName(cursor_.value);
        } else if (AttributeIsW(AttributeCode::styleId)) {
            styles_.SetStyleId(cursor_.value);
        } else if (AttributeIsW(AttributeCode::customStyle) ||
                   AttributeIsW(AttributeCode::default_)) {
            bool on = true;
            if (!cursor_.value.empty() && !ParseOnOff(cursor_.value, &on)) on = false;
            const uint32_t flag =
                cursor_.code == int32_t(AttributeCode::customStyle) ? kStyleCustom : kStyleDefault;
            s->flags = on ? (s->flags | flag) : (s->flags & ~flag);
        }
    }
    styles_.EndStyleAttributes();
    PushHandlerPair(&CImport::OnStyleChild, &CImport::EndStyle);
}

void CImport::OnStyleChild() {
    StyleRecord* s = styles_.Current();
    if (s == nullptr || !IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::name:
            if (FindWordVal()) styles_.SetName(cursor_.value);
            return;
        case ElementCode::basedOn:
            styles_.SetBasedOn(FindWordVal() ? cursor_.value.View() : std::u16string_view());
            return;
        case ElementCode::next:
            if (FindWordVal()) styles_.SetNext(cursor_.value);
            return;
        case ElementCode::link:
            if (FindWordVal()) styles_.SetLink(cursor_.value);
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
    if (IsWordmlNamespace(CurrentNs())) BeginStylePropertyTokens();
}

void CImport::BeginStylePropertyTokens() {
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::pPr:
            BeginStyleTokens(&CImport::ReadPPrTokens, kStyleTokensPPr);
            return;
        case ElementCode::rPr:
            BeginStyleTokens(&CImport::ReadRPrTokens, kStyleTokensRPr);
            return;
        case ElementCode::tblPr:
            BeginStyleTokens(&CImport::ReadTblPrTokens, kStyleTokensTblPr);
            return;
        case ElementCode::trPr:
            BeginStyleTokens(&CImport::ReadTrPrTokens, kStyleTokensTrPr);
            return;
        case ElementCode::tcPr:
            BeginStyleTokens(&CImport::ReadTcPrTokens, kStyleTokensTcPr);
            return;
        default:
            return;
    }
}

void CImport::EndStyleTblStylePr() {
    if (StyleRecord* s = styles_.Current()) s->condition = -1;
}

void CImport::BeginStyleTokens(ElementHandler reader, uint32_t kind) {
    tokens_.clear();
    tokenRunMasks_ = {};
    styles_.BeginTokens(kind);
    PushHandlerPair(reader, &CImport::EndStyleTokens);
}

void CImport::EndStyleTokens() {
    styles_.TakeTokens(tokens_, tokenRunMasks_);
}

void CImport::EndStyle() {
    styles_.EndStyle();
}

void CImport::EndStyles() {
    styles_.EndStyles();
}

// ---------------------------------------------------------------------------
// Hand-over to the host

void CImport::SendStylesToHost() {
    const uint32_t count = styles_.NumberForHost(styleParaAttrs_, styleCharAttrs_);
    for (uint32_t i = 1; i <= styles_.Records().size(); ++i) {
        if ((styles_.At(i)->flags & kStyleToHost) != 0) AppendHostStyleRecord(i);
    }
    docData_.ClearBlob();
    docData_.SetBlob(uint16_t(count), styles_.HostBlock());
    // The styles' list labels name their texts and fonts by ids of the
    // document string table.
    SendDocumentStringsToHost();
    styles_.FinishHost(count);
}

void CImport::SendDocumentStringsToHost() {
    // The host's table holds 0xFFFF strings, and no label names a string
    // beyond (its id is stored as 0), so a longer table loses its excess
    // rather than costing the document its styles.
    constexpr uint32_t kMaxHostStrings = 0xFFFF;
    const CStringTable& strings = DocumentStrings();
    if (strings.Count() <= kMaxHostStrings) {
        docData_.SetStringTable(strings);
        return;
    }
    CStringTable kept;
    for (uint32_t id = 1; id <= kMaxHostStrings; ++id) kept.Add(strings.At(id));
    docData_.SetStringTable(kept);
}

void CImport::AppendHostStyleRecord(uint32_t style) {
    const StyleRecord& s = *styles_.At(style);
    // Character part: the style's run attributes as a run of the style
    // would record them.
    CharAttrSet a = s.charAttrs;
    const FontChoice choice = fonts_.Choose(a, u'A', true, 0);
    const HostRunFormat run = HostRunFormatOf(a, choice);

    // Paragraph part, converted as in a style definition.
    const ParaAttrSet savedAttrs = paraAttrs_;
    const CharAttrSet savedCharAttrs = charAttrs_;
    const HostParaFormat savedFormat = paraFormat_;
    paraAttrs_.Assign(s.paraAttrs);
    charAttrs_.Assign(s.charAttrs);
    paraFormat_ = HostParaFormat{};
    HostParaFormat::Init(paraFormat_, nullptr);
    paraFormatState_.tocStyleFlags = nullptr;
    paraFormatState_.tocStyleRecord = nullptr;
    // A paragraph style with a list carries its label; the counters the
    // label moved belong to no story.
    if (s.type == kStyleParagraph && s.paraAttrs.numId != 0) {
        ParagraphNumberingToHost();
        ResetListLevelState();
    }
    BuildParagraphFormat();
    const HostParaFormat para = paraFormat_;
    paraAttrs_.Assign(savedAttrs);
    charAttrs_.Assign(savedCharAttrs);
    paraFormat_ = savedFormat;

    styles_.AppendHostRecord(style, run, para);
}

void CImport::PointTocStyleAtHostRecord() {
    paraFormatState_.tocStyleFlags = nullptr;
    paraFormatState_.tocStyleRecord = nullptr;
    if (styles_.unavailable || paraFormatState_.definitionMode) return;
    StyleRecord* s = styles_.MutableAt(CurrentParagraphStyle());
    if (s == nullptr || (s->flags & (kStyleTocLevel | kStyleTocTitle)) == 0 ||
        (s->flags & kStyleToHost) == 0) {
        return;
    }
    // The host records share their bytes with the document data's blob, so
    // the tab part written there reaches the host.
    const SharedBuffer& block = styles_.HostBlock();
    if (s->hostBlockPosition > block.Size() ||
        block.Size() - s->hostBlockPosition < hoststyle::kHeadSize) {
        return;
    }
    paraFormatState_.tocStyleFlags = &s->flags;
    paraFormatState_.tocStyleRecord = block.Data() + s->hostBlockPosition;
}

}  // namespace mw
