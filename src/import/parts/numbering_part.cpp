// The numbering step of the import: the handlers that read the numbering
// part into the import's lists (abstract definitions with their levels,
// instances with their level overrides), and the host list label of each
// numbered paragraph and paragraph style.
#include <algorithm>

#include "common/code_page.h"
#include "common/error.h"
#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/value_tables.h"

namespace mw {

namespace {

// The position of a name is the number stored in AbstractNumRecord::multiLevelType ("multilevel"
// stores 1), so reordering the names would change what the stored values mean.
constexpr const char16_t* kMultiLevelNames[] = {u"hybridMultilevel", u"multilevel",
                                                u"singleLevel"};
constexpr ValueTable kMultiLevelValues = {kMultiLevelNames, 3};

// These code units are Unicode noncharacters, which stand for no real character.
// ParagraphNumberingToHost leaves them out when it copies a level's text into a paragraph.
bool IsObjectPlaceholder(char16_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

// ---------------------------------------------------------------------------
// The step

void CImport::ImportNumbering() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    // Definitions, instances and counters of an earlier read go first, so that the duplicate
    // checks and the label counts start from nothing.
    lists_.Clear();
    ReadPartStep(mainParts_[kNumberingPart].name, kPhaseNumbering, &CImport::OnNumberingRoot);
    // The cursor points into records that lists_ owns, and EndPart sorts the definitions, which
    // can move them. Emptying it first leaves no stale pointer behind.
    numberingCursor_ = NumberingCursor{};
    lists_.EndPart(DocumentStrings());
}

void CImport::OnNumberingRoot() {
    if (CurrentIsW(ElementCode::numbering))
        PushHandlerPair(&CImport::OnNumberingChild, &CImport::PopHandler);
}

void CImport::OnNumberingChild() {
    if (CurrentIsW(ElementCode::abstractNum)) {
        ReadAbstractNum();
    } else if (CurrentIsW(ElementCode::num)) {
        ReadNum();
    }
}

void CImport::ReadAbstractNum() {
    // The id has to be known before a record can be created, so the attributes are read before any
    // handler is pushed. Without the attribute the id stays 0.
    int32_t id = 0;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::abstractNumId)) ParseInt32(cursor_.value, &id);
    }
    AbstractNumRecord* a = lists_.BeginAbstract(id);
    if (a == nullptr) return;  // the first definition of an id wins
    // The pointer goes into the vector of definitions and holds only until another one is added.
    // EndAbstractNum clears it when the element closes.
    numberingCursor_.abstract = a;
    PushHandlerPair(&CImport::OnAbstractNumChild, &CImport::EndAbstractNum);
}

void CImport::OnAbstractNumChild() {
    AbstractNumRecord& a = *numberingCursor_.abstract;
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::lvl:
            ReadLevel(false);
            return;
        case ElementCode::multiLevelType:
            if (FindWordVal()) {
                const int32_t v = FindValue(kMultiLevelValues, cursor_.value);
                // An unknown name counts as "singleLevel" (2), while a missing w:multiLevelType
                // keeps the record's default of 1.
                a.multiLevelType = v < 0 ? 2 : uint32_t(v);
            }
            return;
        case ElementCode::tmpl:
            a.tmpl = 0;
            if (FindWordVal()) ParseHexDigits(cursor_.value, &a.tmpl, 8);
            return;
        case ElementCode::numStyleLink:
            // Only the style id is kept here. Label finds the list behind it later, through the
            // callback that ParagraphNumberingToHost hands over.
            if (FindWordVal()) a.numStyleLink = cursor_.value;
            return;
        default:
            return;  // w:nsid, w:name, w:styleLink and the rest
    }
}

void CImport::EndAbstractNum() {
    numberingCursor_.abstract = nullptr;
}

void CImport::ReadNum() {
    // BeginNum refuses 0, so a w:num without a w:numId attribute gets no record and its children
    // are not read into one.
    int32_t numId = 0;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::numId)) ParseInt32(cursor_.value, &numId);
    }
    NumRecord* n = lists_.BeginNum(numId);
    if (n == nullptr) return;
    numberingCursor_.num = n;
    PushHandlerPair(&CImport::OnNumChild, &CImport::EndNum);
}

void CImport::OnNumChild() {
    NumRecord& n = *numberingCursor_.num;
    if (CurrentIsW(ElementCode::abstractNumId)) {
        // The definition's id is stored unresolved. EndPart links it to a record once the whole
        // part has been read.
        if (ReadValInt(0)) n.abstractNumId = cursor_.intValue;
    } else if (CurrentIsW(ElementCode::lvlOverride)) {
        // A missing w:ilvl leaves -1, which AddOverride refuses, so the override is dropped. A
        // value that is present but unreadable counts as level 0 instead.
        int32_t ilvl = -1;
        while (NextAttribute()) {
            if (AttributeIsW(AttributeCode::ilvl) && !ParseInt32(cursor_.value, &ilvl)) ilvl = 0;
        }
        LevelOverrideRecord* o = n.AddOverride(ilvl);
        if (o == nullptr) return;
        numberingCursor_.override = o;
        PushHandlerPair(&CImport::OnLvlOverrideChild, &CImport::EndLvlOverride);
    }
}

void CImport::EndNum() {
    numberingCursor_.num = nullptr;
}

void CImport::OnLvlOverrideChild() {
    LevelOverrideRecord& o = *numberingCursor_.override;
    if (CurrentIsW(ElementCode::startOverride)) {
        if (ReadValInt(0)) {
            o.startOverride = cursor_.intValue;
            // The flag tells a given start of 0 from the field's default, which is also 0.
            o.flags |= LevelOverrideRecord::kStartGiven;
        }
    } else if (CurrentIsW(ElementCode::lvl)) {
        ReadLevel(true);
    }
}

void CImport::EndLvlOverride() {
    numberingCursor_.override = nullptr;
}

// Chooses the record that the following w:lvl children fill, in the definition or in the
// instance's own levels, and leaves it in the cursor for OnLevelChild and EndLevel. When it
// returns early no handlers are pushed, so those children change nothing.
void CImport::ReadLevel(bool inOverride) {
    int32_t ilvl = 0;
    bool tentative = false;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::ilvl)) {
            if (!ParseInt32(cursor_.value, &ilvl)) ilvl = 0;
        } else if (AttributeIsW(AttributeCode::tentative)) {
            if (!ParseOnOff(cursor_.value, &tentative)) tentative = false;
        }
    }
    NumLevelRecord* level = nullptr;
    if (inOverride) {
        // The override's ilvl decides; a later w:lvl of the same override
        // replaces the earlier one rather than piling up records.
        NumRecord& n = *numberingCursor_.num;
        LevelOverrideRecord& o = *numberingCursor_.override;
        // The override keeps a 1-based index rather than a pointer, because adding a level for
        // another override can move the records. The first level added makes the size 1, so
        // o.level becomes 1 and the record is levels[0].
        if (o.level == 0) {
            n.levels.emplace_back();
            o.level = uint32_t(n.levels.size());
        }
        level = &n.levels[o.level - 1];
        *level = NumLevelRecord();
        // Restart levels count from 1 and ilvl from 0, so the same number names the level just
        // outside. An override of ilvl 2 restarts after the second level, and one of ilvl 0 gets
        // 0, which never restarts.
        level->ilvl = level->lvlRestart = o.ilvl;
    } else {
        if (ilvl < 0 || ilvl >= int32_t(kListLevels)) return;
        AbstractNumRecord& a = *numberingCursor_.abstract;
        // Marks the definition as having levels of its own, in contrast to one that takes those of
        // another definition with the same tmpl.
        a.flags |= AbstractNumRecord::kOwnLevels;
        level = &a.levels[uint32_t(ilvl)];
        if ((level->flags & NumLevelRecord::kUnread) == 0) return;  // first w:lvl wins
        level->flags &= ~NumLevelRecord::kUnread;
    }
    if (tentative) level->flags |= NumLevelRecord::kTentative;
    numberingCursor_.level = level;
    PushHandlerPair(&CImport::OnLevelChild, &CImport::EndLevel);
}

void CImport::OnLevelChild() {
    NumLevelRecord& l = *numberingCursor_.level;
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::start:
            if (ReadValInt(0)) l.start = cursor_.intValue;
            return;
        case ElementCode::numFmt:
            if (FindWordVal()) {
                const int32_t v = FindValue(kNumberFormatValues, cursor_.value);
                // An unknown format gets a value that matches none of the format constants, so it
                // is not mistaken for decimal, which is the default when w:numFmt is missing.
                l.numFmt = v < 0 ? kNumFmtUnknown : uint32_t(v);
            }
            return;
        case ElementCode::lvlRestart:
            // A negative level is ignored and the earlier value stays. An explicit 0 is kept and
            // means that the level never restarts.
            if (ReadValInt(0) && cursor_.intValue >= 0) l.lvlRestart = uint32_t(cursor_.intValue);
            return;
        case ElementCode::pStyle:
            if (FindWordVal()) l.pStyle = cursor_.value;
            return;
        case ElementCode::isLgl: {
            const bool on = ReadOnOff();
            l.flags = on ? (l.flags | NumLevelRecord::kLegal) : (l.flags & ~NumLevelRecord::kLegal);
            return;
        }
        case ElementCode::suff:
            if (FindWordVal()) {
                // The suffix is stored as the character to append, 9 for a tab and 32 for a space.
                // "nothing" and unknown names give 1, which the test for 2 or more in
                // ParagraphNumberingToHost leaves out.
                l.suffix = cursor_.value == u"tab" ? 9 : cursor_.value == u"space" ? 32 : 1;
            }
            return;
        case ElementCode::lvlText:
            while (NextAttribute()) {
                if (AttributeIsW(AttributeCode::null)) {
                    bool on = false;
                    if (!ParseOnOff(cursor_.value, &on)) on = false;
                    l.flags = on ? (l.flags | NumLevelRecord::kTextNull)
                                 : (l.flags & ~NumLevelRecord::kTextNull);
                } else if (AttributeIsW(AttributeCode::val)) {
                    l.lvlText = cursor_.value;
                }
            }
            return;
        case ElementCode::legacy:
            // The element alone switches legacy on. Only a w:legacy attribute that reads as off
            // takes it back, and an unreadable one counts as on.
            l.flags |= NumLevelRecord::kLegacy;
            while (NextAttribute()) {
                if (AttributeIsW(AttributeCode::legacy)) {
                    bool on = true;
                    if (!ParseOnOff(cursor_.value, &on)) on = true;
                    if (!on) l.flags &= ~NumLevelRecord::kLegacy;
                } else if (AttributeIsW(AttributeCode::legacyIndent)) {
                    int32_t twips = 0;
                    if (ParseSignedTwipsMeasure(cursor_.value, &twips)) l.legacyIndent = twips;
                } else if (AttributeIsW(AttributeCode::legacySpace)) {
                    int32_t twips = 0;
                    // The indent may be negative, but the space is unsigned, so a negative value
                    // is dropped instead of wrapping to a huge one.
                    if (ParseSignedTwipsMeasure(cursor_.value, &twips) && twips >= 0)
                        l.legacySpace = uint32_t(twips);
                }
            }
            return;
        case ElementCode::pPr:
            // tokens_ is shared by both kinds of level properties. It is emptied before reading so
            // that leftovers do not end up in this level, and EndLevelPPr copies it out before
            // emptying it again.
            tokens_.clear();
            PushHandlerPair(&CImport::ReadPPrTokens, &CImport::EndLevelPPr);
            return;
        case ElementCode::rPr:
            tokens_.clear();
            PushHandlerPair(&CImport::ReadRPrTokens, &CImport::EndLevelRPr);
            return;
        default:
            // w:lvlJc and the rest; a picture bullet (w:lvlPicBulletId) is
            // drawn from its level text, which Word writes as its fallback.
            return;
    }
}

void CImport::EndLevelPPr() {
    numberingCursor_.level->pPrTokens = tokens_;
    tokens_.clear();
}

void CImport::EndLevelRPr() {
    numberingCursor_.level->rPrTokens = tokens_;
    tokens_.clear();
}

void CImport::EndLevel() {
    // The end-of-level rules need the complete level text, so they run when the element closes and
    // not while its children arrive.
    ImportLists::EndLevel(*numberingCursor_.level, DocumentStrings());
    numberingCursor_.level = nullptr;
}

// ---------------------------------------------------------------------------
// Labels

void CImport::ParagraphNumberingToHost() {
    const bool definition = paraFormatState_.definitionMode;
    // Resolves a numbering style link to the numId in that style's paragraph attributes. A missing
    // style, one of another type or unavailable styles give 0, which means no list.
    const ImportLists::StyleNumbering styleNumbering = [this](std::u16string_view styleId) {
        if (styles_.unavailable) return uint32_t(0);
        const StyleRecord* s = styles_.At(styles_.FindIndex(styleId));
        return s != nullptr && s->type == kStyleNumbering ? s->paraAttrs.numId : uint32_t(0);
    };
    // Each call advances the list's counters, so a numbered paragraph must pass here once and in
    // document order. A second call would number it twice.
    const ListLabelResult result = lists_.Label(paraAttrs_.numId, paraAttrs_.ilvl, definition,
                                                styleNumbering, DocumentStrings());
    if (!result.shown) return;
    const NumLevelRecord& level = *result.level;
    HostListLabel label = result.label;

    // The level's paragraph properties lie under the paragraph's own (read
    // after this), its run properties give the label's font.
    paraAttrs_.ApplyTokens(level.pPrTokens);
    // The level's run properties go onto a copy, so they format the label without changing the
    // characters of the paragraph.
    CharAttrSet labelAttrs = charAttrs_;
    labelAttrs.ApplyTokens(level.rPrTokens, 0);

    // A bullet level that is also marked legal is not drawn as a symbol and keeps the label that
    // Label computed.
    const bool bullet = level.numFmt == kNumFmtBullet &&
                        (level.flags & NumLevelRecord::kLegal) == 0;
    if (result.glyph != 0) {
        SymbolBulletToHost(label, result.glyph, labelAttrs);
    } else if (bullet) {
        char16_t c = 0;
        // Finds the first character that is not part of a placeholder. In "%1*" the loop steps
        // over both "%" and "1" and takes "*", while a "%" not followed by 1 to 9 is taken as the
        // bullet itself.
        for (size_t i = 0; i < level.lvlText.size(); ++i) {
            if (level.lvlText[i] == u'%' && i + 1 < level.lvlText.size() &&
                level.lvlText[i + 1] >= u'1' && level.lvlText[i + 1] <= u'9') {
                ++i;
                continue;
            }
            c = level.lvlText[i];
            break;
        }
        // Level text made only of placeholders passes 0, for which SymbolBulletToHost finds a
        // substitute. Empty text leaves the computed label as it is.
        if (!level.lvlText.empty()) SymbolBulletToHost(label, c, labelAttrs);
    } else if (level.numFmt == kNumFmtNone && !definition && store_ != nullptr) {
        // A level without a number shows its text: the characters before its
        // first placeholder become the paragraph's own, then its suffix.
        for (size_t i = 0; i < level.lvlText.size(); ++i) {
            const char16_t c = level.lvlText[i];
            if (c == u'%' && i + 1 < level.lvlText.size() && level.lvlText[i + 1] >= u'1' &&
                level.lvlText[i + 1] <= u'9') {
                break;
            }
            if (IsObjectPlaceholder(c) || c < 0x20) continue;
            // The font is chosen anew for each character, since the choice depends on the
            // character, and it has to precede the append.
            SelectRunFont(c);
            AppendChar(c, false);
        }
        if (level.suffix >= 2) {
            SelectRunFont(char16_t(level.suffix));
            AppendChar(char16_t(level.suffix), false);
        }
    }
    // Text appended above stays in the paragraph even when there is no label to store.
    if (label.kind == hostlist::kKindNone) return;
    label.StoreIn(paraFormat_);
    paraFormatState_.listLabelEmitted = true;
}

void CImport::SymbolBulletToHost(HostListLabel& label, char16_t c, CharAttrSet& attrs) {
    label.kind = hostlist::kKindBullet;
    label.bulletByte = hostlist::kDefaultBulletByte;
    // The scaled size must fit 16 bits: 6553 gives 65530, but 6554 would give 65540, so from there
    // on the default size is used. A size equal to the paragraph's also gives the default.
    label.bulletSize =
        attrs.size != charAttrs_.size && attrs.size <= 0xFFFF / 10 ? uint16_t(attrs.size * 10)
                                                                  : hostlist::kDefaultBulletSize;
    // Half of a surrogate pair is no character by itself, so it is treated like a missing bullet.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0;
    const FontChoice choice = fonts_.Choose(attrs, c == 0 ? u' ' : c, true, 0);
    const FontRecord& font = fonts_.RecordAt(choice.fontIndex);
    const bool symbolCharset = font.charset == kCharsetSymbol;
    // Symbol fonts address glyphs by byte, often written at U+F000 plus the byte. U+F0B7 is
    // reduced to 0xB7 and looked up in the Windows-1252 table, which gives U+00B7.
    if (symbolCharset && c != 0 && ((c >= 0xF020 && c <= 0xF0FF) || c < 256))
        c = kWindows1252[c & 0xFF];
    std::u16string_view name = font.FaceName();
    if (name.size() > 31) name = name.substr(0, 31);
    std::u16string_view chosen = u"Symbol";
    // Without a face name, or with a symbol font and no character, the label falls back to the
    // default bullet in Symbol.
    if (!name.empty() && !(symbolCharset && c == 0)) {
        chosen = name;
        if (name != u"Symbol") {
            if (c == 0) c = hostlist::kDefaultBulletByte;
        } else if (c < 256) {
            label.bulletByte = uint8_t(c);
        }
    } else {
        c = hostlist::kDefaultBulletByte;
    }
    label.bullet = c;
    const uint32_t id = DocumentStrings().Add(chosen);
    // The label has 16 bits for the font's string id. A larger id becomes 0, since cutting it
    // would name another string.
    label.fontId = id <= 0xFFFF ? uint16_t(id) : uint16_t(0);
}

void CImport::ResetListLevelState() {
    lists_.ResetCounters();
}

}  // namespace mw
