// Numbering export: the host's self-contained list format of each numbered
// paragraph and style becomes a shared abstract definition and instance
// (reused whenever a level matches one already made), and
// /word/numbering.xml is written from them.
#include "export/parts/numbering_export.h"

#include <algorithm>
#include <cstdlib>

#include "common/code_page.h"
#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/parts/font_table_export.h"
#include "export/property_writers.h"
#include "export/parts/styles_export.h"
#include "host/host_list_label.h"
#include "host/le_bytes.h"
#include "xml/zel_dom_tree.h"

namespace mw {

using hostfmt::Ld16;
using hostfmt::Ld32;
using EC = ElementCode;

namespace {

// Lies in the private use area, at 0xF000 + 0xB7, the same form that a bullet byte of 0xB7 gets in
// RegisterListFormat.
constexpr char16_t kDefaultBullet = 0xF0B7;

// Compares the look that the label shares between bullets and numbers. Weights count as equal on
// the same side of 700, the limit at which WriteListLevel writes bold, so 400 and 600 match.
// Indents matter only after a tab (9).
bool SameLabelFormat(const ExportListLevel& a, const ExportListLevel& b) {
    if (a.colour != b.colour || a.shading != b.shading) return false;
    if ((a.weight >= 700) != (b.weight >= 700)) return false;
    if (a.suffixChar != b.suffixChar) return false;
    if (a.suffixChar == 9 && (a.leftIndent != b.leftIndent || a.firstIndent != b.firstIndent))
        return false;
    return true;
}

// The arguments are not interchangeable: `l` is the new level and `s` a stored one, and only `s`
// must have kUsed. A placeholder from DefaultLevel therefore does not match.
bool LevelsEqual(const ExportListLevel& l, const ExportListLevel& s) {
    if (!(s.flags & ExportListLevel::kUsed) || s.level != l.level) return false;
    if (l.numberFormat != s.numberFormat || l.labelSize != s.labelSize) return false;
    if (!SameLabelFormat(l, s)) return false;
    // For a bullet, start is the character and must agree. For a number it is left out of the
    // comparison, or the paragraphs "1." and "2." would not share a level.
    if (l.flags & ExportListLevel::kBullet) return l.start == s.start && l.fontEntry == s.fontEntry;
    return l.prefixId == s.prefixId && l.suffixId == s.suffixId &&
           (l.flags & ExportListLevel::kLegal) == (s.flags & ExportListLevel::kLegal) &&
           l.italic == s.italic &&
           l.strike == s.strike && (l.underline & 7) == (s.underline & 7);
}

// Fills a level that no paragraph has claimed. The indents grow by 360 per level: level 0 gets
// 360, level 2 gets 1080, each with a hanging 360. kUsed stays unset, which lets a later paragraph
// replace the level with its own.
ExportListLevel DefaultLevel(uint32_t i, bool bullet, uint32_t symbolFont) {
    ExportListLevel l;
    l.level = i;
    l.leftIndent = int32_t(360 * (i + 1));
    l.firstIndent = -360;
    if (bullet) {
        l.numberFormat = 2;
        l.start = kDefaultBullet;
        l.fontEntry = symbolFont;
        l.flags = ExportListLevel::kBullet;
    } else {
        l.numberFormat = 3;
        l.start = 1;
        l.suffixId = 1;  // "."
    }
    return l;
}

}  // namespace

ExportNumbering& CExporter::Numbering() {
    ExportContext& r = context;
    if (!r.numbering) r.numbering = std::make_shared<ExportNumbering>();
    return *r.numbering;
}

void CExporter::ResetListState() {
    // Clears the running state alone. Definitions and instances stay, so a later bullet can still
    // be matched with one made before the reset.
    Numbering().state.Clear();
}

void CExporter::RegisterParagraphList() {
    // RegisterListFormat leaves these two fields untouched when it finds no list, so they are
    // cleared first to keep the previous paragraph's list from carrying over.
    paragraph.listInstance = 0;
    paragraph.listLevel = 0;
    const uint32_t instance = RegisterListFormat(0);
    (void)instance;
}

void CExporter::RegisterStyleList(uint32_t entry) {
    RegisterListFormat(entry);
    if (ExportStyleEntry* e = Styles().Entry(entry)) {
        e->listInstance = paragraph.listInstance;
        e->listLevel = paragraph.listLevel;
    }
    ResetListState();
}

// Works in three stages: it builds a level from the host's list block and the current label
// format, works out its number, then finds or makes the instance that shows it. The result is the
// instance number, counted from 1, also stored in paragraph.listInstance, or 0 when there is no
// list. A non-zero styleEntry registers the list of a style, which gets a definition of its own
// and leaves the running counters alone.
uint32_t CExporter::RegisterListFormat(uint32_t styleEntry) {
    ExportNumbering& num = Numbering();
    CStringTable& texts = context.numberingNames;
    // DefaultLevel refers to string id 1 without adding it, so the table must be set up before a
    // level adds its own texts.
    if (texts.Empty()) texts.Reset();
    const uint8_t* block = &paragraph.working.bytes[HostParaFormat::kListBlock];
    const HostListLabel host = HostListLabel::DecodeFrom(block);
    const uint16_t kind = host.kind;
    const bool forStyle = styleEntry != 0;
    if (kind < 2) return 0;

    // The level.
    ExportListLevel l;
    std::copy(block, block + HostParaFormat::kListBlockSize, l.host.begin());
    const int16_t height = int16_t(Ld16(&listLabel.format.bytes[HostCharFormat::kHeight]));
    // Turns a negative font height into the half-points that w:sz takes, rounded: -240 gives (240
    // + 5) / 10 = 24, which is 12 points. Other heights fall back to 24.
    l.labelSize = height < 0 ? std::max(1, (-height + 5) / 10) : 24;
    l.weight = Ld16(&listLabel.format.bytes[HostCharFormat::kWeight]);
    l.italic = listLabel.format.bytes[HostCharFormat::kItalic];
    l.strike = listLabel.format.bytes[HostCharFormat::kStrikeOut];
    l.underline = listLabel.format.bytes[HostCharFormat::kUnderline];
    l.colour = listLabel.textColour;
    l.shading = listLabel.shading;
    l.fontEntry = listLabel.fontEntry;
    l.suffixChar = host.suffix;
    if (forStyle) {
        l.flags |= ExportListLevel::kHasStyle;
        l.style = styleEntry;
    }
    const bool bullet = kind == 2 || kind >= 8;
    if (kind >= 8) {
        l.numberFormat = 2;
        l.fontEntry = symbolFontIndex;
        l.start = kDefaultBullet;
        l.flags |= ExportListLevel::kBullet;
    } else if (kind == 2) {
        l.numberFormat = 2;
        l.fontEntry = symbolFontIndex;
        l.flags |= ExportListLevel::kBullet;
        // The bullet character itself, else its byte form (a character of a
        // symbol font moves into the symbol area below).
        l.start = host.bullet       ? host.bullet
                  : host.bulletByte ? 0xF000u + host.bulletByte
                                    : kDefaultBullet;
        // A size of its own replaces the label size for the bullet, in the same units; zero or a
        // negative value keeps the size found above.
        const int16_t size = int16_t(host.bulletSize);
        if (size > 0) l.labelSize = std::max(1, (size + 5) / 10);
        if (host.fontId) l.flags |= ExportListLevel::kLabelFontNamed;
    } else {
        // The kinds left here are 3 to 7, and they serve directly as number formats.
        l.numberFormat = kind;
        if (host.flags & hostlist::kFlagRestart) l.flags |= ExportListLevel::kRestart;
        if (host.flags & hostlist::kFlagTiered) l.flags |= ExportListLevel::kLegal;
    }
    const uint16_t hostLevel = host.level;
    // Host levels 1 to 9 become 0 to 8, and 0 also counts as the first level. Above 9, a bullet is
    // held at level 8 while a number gets no list.
    if (hostLevel == 0)
        l.level = 0;
    else if (hostLevel <= 9)
        l.level = hostLevel - 1u;
    else if (bullet)
        l.level = 8;
    else
        return 0;

    // String ids of a style belong to the document's table and those of a paragraph to its block,
    // so the same id can mean different texts. Id 0 and an id without a string give an empty text.
    auto stringOf = [&](uint16_t id) {
        std::u16string s;
        if (!id) return s;
        if (forStyle) {
            if (id <= documentStrings.Count()) s = documentStrings.At(id);
        } else if (currentBlock) {
            currentBlock->GetString(id, s);
        }
        return s;
    };
    if (l.flags & ExportListLevel::kLabelFontNamed) {
        const std::u16string fontName = stringOf(host.fontId);
        // If the name is empty, registration returns 0 and the symbol font set above stays. The
        // flag is needed only up to here and is cleared so that it is not stored with the level.
        if (const uint32_t font = RegisterFontByName(fontName, 0, 0, false)) l.fontEntry = font;
        l.flags &= ~ExportListLevel::kLabelFontNamed;
    }
    if (bullet) {
        // The font must be final at this point, because its charset decides whether the character
        // moves to the symbol area. A missing entry is treated like a symbol font.
        const ExportFontEntry* fe = FontTable().Entry(l.fontEntry);
        if (fe == nullptr || fe->charset == 2)
            l.start = MapToSymbolPrivateUse(char16_t(l.start), 0);
    }
    if (!bullet) {
        std::u16string prefix = stringOf(host.prefixId);
        std::u16string suffix = stringOf(host.suffixId);
        // A single host character stands in when the string is empty; the values 0 and 1 give no
        // text.
        if (prefix.empty() && host.charBefore >= 2) prefix = std::u16string(1, host.charBefore);
        if (suffix.empty() && host.charAfter >= 2) suffix = std::u16string(1, host.charAfter);
        l.prefixId = texts.Add(prefix);
        l.suffixId = texts.Add(suffix);
    }
    l.leftIndent = Ld16(&paragraph.working.bytes[HostParaFormat::kLeftIndent]);
    // Read as a signed value, since a hanging indent is negative: 0xFE98 is -360.
    l.firstIndent = int16_t(Ld16(&paragraph.working.bytes[HostParaFormat::kFirstIndent]));
    l.flags |= ExportListLevel::kUsed;

    // Tiered (legal) levels count in the same list state as the others, so
    // that "%1.%2." below an ordinary "%1." goes on from the outer number.
    ExportListState& state = num.state;
    const uint32_t formatSlot = std::min<uint32_t>(l.numberFormat, 7);
    if (!bullet && !forStyle) {
        // Counters are kept by level and number format, so a list of another format at the same
        // level counts by itself.
        uint32_t& counter = state.counters[l.level][formatSlot];
        const uint32_t hostStart = host.number;
        // The host's number is used to begin or restart; otherwise the count goes on. A first
        // paragraph with number 5 gives 5, and the next gives 6 whatever number the host holds.
        counter = (!(l.flags & ExportListLevel::kRestart) && counter) ? counter + 1 : hostStart;
        l.start = counter;
        // A number at this level ends the lists below it, so their next paragraph starts from the
        // host's number again.
        for (uint32_t k = l.level + 1; k < 9; ++k) state.counters[k].fill(0);
    } else if (!bullet) {
        l.start = host.number;
    }

    uint32_t result = 0;
    const uint32_t current = state.instance[l.level];
    bool makeNew = true;
    if (!bullet && !forStyle && current && current <= num.instances.size()) {
        ExportListInstance& inst = num.instances[current - 1];
        ExportListDefinition& a = num.definitions[inst.definition - 1];
        // Definitions up to styleDefinitions are kept out of reuse, so that paragraphs do not
        // alter a style's list. A restart, or a level skipped earlier, also leads to a new
        // definition.
        if (inst.definition > num.styleDefinitions && !(l.flags & ExportListLevel::kRestart) &&
            !state.restart[l.level]) {
            makeNew = false;
            ExportListLevel& al = a.levels[l.level];
            const bool hasOverride = inst.overrideCount && !inst.overrides.empty() &&
                                     (inst.overrides[l.level].flags & ExportListLevel::kUsed);
            // The level still holds its default, so the paragraph claims it for the whole
            // definition. Any level above 0 must set kMultilevel, as WriteNumberingPart otherwise
            // writes level 0 alone.
            if (!(al.flags & ExportListLevel::kUsed)) {
                al = l;
                if (l.level > 0) a.flags |= ExportListDefinition::kMultilevel;
                result = a.firstInstance;
            } else if (LevelsEqual(l, hasOverride ? inst.overrides[l.level] : al)) {
                result = current;
            } else if (hasOverride && LevelsEqual(l, al)) {
                result = a.firstInstance;
            } else {
                const ExportListLevel& compared = hasOverride ? inst.overrides[l.level] : al;
                // With the same number format, the override takes the start of the level it
                // replaces. Otherwise a mere change of look at the fourth paragraph would store
                // the counter's 4 as the start.
                if (l.numberFormat == compared.numberFormat) l.start = compared.start;
                uint32_t freeInstance = 0;
                for (uint32_t i = a.firstInstance; i && i <= a.lastInstance && !result; ++i) {
                    ExportListInstance& other = num.instances[i - 1];
                    // Instances of other definitions can lie between the first and last instance
                    // of this one, since they are appended as paragraphs come.
                    if (other.definition != inst.definition) continue;
                    if (other.overrides.empty()) {
                        if (!freeInstance) freeInstance = i;
                        continue;
                    }
                    const ExportListLevel& o = other.overrides[l.level];
                    if (LevelsEqual(l, o))
                        result = i;
                    else if (!(o.flags & ExportListLevel::kUsed) && !freeInstance)
                        freeInstance = i;
                }
                if (!result && freeInstance) {
                    ExportListInstance& fi = num.instances[freeInstance - 1];
                    if (fi.overrides.empty()) fi.overrides.resize(9);
                    fi.overrides[l.level] = l;
                    ++fi.overrideCount;
                    result = freeInstance;
                }
                if (!result) {
                    ExportListInstance ni;
                    ni.definition = inst.definition;
                    ni.overrides.resize(9);
                    ni.overrides[l.level] = l;
                    ni.overrideCount = 1;
                    num.instances.push_back(std::move(ni));
                    result = uint32_t(num.instances.size());
                    // The push_back may move the instances in memory and leave `inst` dangling, so
                    // the definition number is taken from `ni`, whose integer member survives the
                    // move.
                    num.definitions[ni.definition - 1].lastInstance = result;
                }
            }
        }
    } else if (bullet && !forStyle) {
        // Bullets have no count to continue, so every bullet definition made for paragraphs is
        // searched, not just the current list's. This pass looks for an equal level; the next one
        // claims an unclaimed level. In a single pass, an early definition with a free level would
        // win over a later one that already matches.
        for (uint32_t d = num.styleDefinitions; d < num.definitions.size() && !result; ++d) {
            ExportListDefinition& def = num.definitions[d];
            if (!(def.flags & ExportListDefinition::kBullet)) continue;
            ExportListLevel& dl = def.levels[l.level];
            if (LevelsEqual(l, dl)) result = def.firstInstance;
        }
        for (uint32_t d = num.styleDefinitions; d < num.definitions.size() && !result; ++d) {
            ExportListDefinition& def = num.definitions[d];
            if (!(def.flags & ExportListDefinition::kBullet)) continue;
            ExportListLevel& dl = def.levels[l.level];
            if (!(dl.flags & ExportListLevel::kUsed)) {
                dl = l;
                if (l.level > 0) def.flags |= ExportListDefinition::kMultilevel;
                result = def.firstInstance;
            }
        }
        makeNew = result == 0;
    }
    if (makeNew && !result) {
        ExportListDefinition def;
        // Starts with nine default levels; the new level and, for a paragraph, the levels above it
        // then replace their defaults.
        for (uint32_t i = 0; i < 9; ++i) def.levels[i] = DefaultLevel(i, bullet, symbolFontIndex);
        if (bullet) def.flags |= ExportListDefinition::kBullet;
        if (l.flags & ExportListLevel::kLegal)
            def.flags |= ExportListDefinition::kLegal | ExportListDefinition::kMultilevel;
        if (l.level > 0) def.flags |= ExportListDefinition::kMultilevel;
        if (!forStyle && current && current <= num.instances.size()) {
            const ExportListDefinition& from =
                num.definitions[num.instances[current - 1].definition - 1];
            // A level text can show the numbers of upper levels, and in a new list those begin at
            // their start values. After "3." at level 0, the copied level 0 gets start 3, so a
            // tiered level below it shows 3.1 and not 1.1.
            for (uint32_t k = 0; k < l.level; ++k) {
                def.levels[k] = from.levels[k];
                const uint32_t c =
                    state.counters[k][std::min<uint32_t>(from.levels[k].numberFormat, 7)];
                def.levels[k].start = c ? c : 1;
            }
        }
        def.levels[l.level] = l;
        num.definitions.push_back(def);
        ExportListInstance ni;
        ni.definition = uint32_t(num.definitions.size());
        num.instances.push_back(std::move(ni));
        result = uint32_t(num.instances.size());
        num.definitions.back().firstInstance = num.definitions.back().lastInstance = result;
        if (forStyle) {
            num.definitions.back().flags |= ExportListDefinition::kForStyle;
            // Moves the border over everything made so far, paragraph definitions included, so
            // styles have to be registered before the paragraphs whose lists are to be shared.
            num.styleDefinitions = uint32_t(num.definitions.size());
        }
    }
    if (!forStyle) {
        for (uint32_t k = l.level; k < 9; ++k) state.restart[k] = 0;
        // Going from level 0 straight to level 3 marks levels 1 and 2. A number that later appears
        // at level 1 then gets a new definition instead of joining one in which that level was
        // passed over.
        for (uint32_t k = state.lastLevel + 1; k < l.level; ++k) state.restart[k] = 1;
        state.lastLevel = l.level;
        // Deeper levels take the same instance, so that a paragraph one level down finds this list
        // as its current one.
        for (uint32_t k = l.level; k < 9; ++k) state.instance[k] = result;
    }
    paragraph.listInstance = result;
    paragraph.listLevel = l.level;
    return result;
}

namespace {

// The level texts of the first `count` levels of a definition. A legal
// (tiered) level shows the numbers of the upper levels before its own, each
// followed by the level's separator (its prefix) or, without one, by the
// text after that upper level's number: "%1.%2." for level 1 with suffix "."
// below "%1.", "%1.%2" for level 1 with prefix "." below "ARTICLE %1 - ".
std::vector<std::u16string> LevelTexts(const ExportListDefinition& def, uint32_t count,
                                       const CStringTable& texts) {
    auto text = [&](uint32_t id) {
        return id && id <= texts.Count() ? texts.At(id) : std::u16string();
    };
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < count && i < 9; ++i) {
        const ExportListLevel& l = def.levels[i];
        if (l.flags & ExportListLevel::kBullet) {
            out.push_back(std::u16string(1, char16_t(l.start)));
            continue;
        }
        const std::u16string prefix = text(l.prefixId);
        std::u16string t;
        if (l.flags & ExportListLevel::kLegal) {
            for (uint32_t k = 0; k < i; ++k) {
                t += u'%';
                // Placeholders count from 1, so level 0 is "%1"; the limit of nine levels keeps
                // this to a single digit.
                t += char16_t(u'1' + k);
                const ExportListLevel& upper = def.levels[k];
                const bool numbered = (upper.flags & ExportListLevel::kBullet) == 0;
                // A bulleted upper level has no text after a number to lend, so without a prefix
                // nothing follows its placeholder.
                t += !prefix.empty() ? prefix : numbered ? text(upper.suffixId) : std::u16string();
            }
        } else {
            // An ordinary level puts its prefix before its own number: prefix "(" and suffix ")"
            // give "(%1)" at level 0.
            t = prefix;
        }
        t += u'%';
        t += char16_t(u'1' + i);
        t += text(l.suffixId);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

// Writes one w:lvl, for a definition or for an override. The children go in the order that the
// WordprocessingML schema sets, so a new one must be added at its proper place. Whether the level
// is a bullet is taken from the definition's flag, not from the level.
void CExporter::WriteListLevel(DomNode* parent, const ExportListDefinition& def,
                               const ExportListLevel& l, uint32_t index,
                               const std::u16string& text) {
    const bool used = (l.flags & ExportListLevel::kUsed) != 0;
    const bool bulletDef = (def.flags & ExportListDefinition::kBullet) != 0;
    DomNode* lvl = AddW(parent, EC::lvl);
    SetAttrUInt(lvl, wattr::ilvl, index);
    // In a bullet level, start holds the character's code and must not go out as a number, so 1 is
    // written. An unclaimed level and a zero start give 1 as well.
    SetAttrUInt(AddW(lvl, EC::start), wattr::val, used && !bulletDef ? (l.start ? l.start : 1) : 1);
    AddWVal(lvl, EC::numFmt, NumberFormatName(l.numberFormat));
    if ((l.flags & ExportListLevel::kHasStyle) && Styles().Entry(l.style))
        AddWVal(lvl, EC::pStyle, StyleIdText(Styles().Entry(l.style)));
    const char16_t* suff = !used                                      ? u"tab"
                           : (l.suffixChar == 0 || l.suffixChar == 1) ? u"nothing"
                           : l.suffixChar == 32                       ? u"space"
                                                                      : u"tab";
    AddWVal(lvl, EC::suff, suff);
    AddWVal(lvl, EC::lvlText, bulletDef ? std::u16string(1, char16_t(l.start)) : text);
    if (l.leftIndent || l.firstIndent) {
        DomNode* pPr = AddW(lvl, EC::pPr);
        // With a hanging indent, the tab after the label should stop where the following lines
        // begin. For left 720 and hanging 360, the label stands at 360 and the text at 720, where
        // the tab stop is set.
        if (l.firstIndent < 0 && l.leftIndent && std::u16string_view(suff) == u"tab") {
            DomNode* tab = AddW(AddW(pPr, EC::tabs), EC::tab);
            SetAttr(tab, wattr::val, u"num");
            SetAttrInt(tab, wattr::pos, l.leftIndent);
        }
        DomNode* ind = AddW(pPr, EC::ind);
        SetAttrInt(ind, wattr::left, l.leftIndent);
        // The format has separate attributes for the two directions and takes a hanging indent as
        // a positive number, so -360 is written as hanging 360.
        if (l.firstIndent < 0)
            SetAttrInt(ind, wattr::hanging, -l.firstIndent);
        else
            SetAttrInt(ind, wattr::firstLine, l.firstIndent);
    }
    // An unclaimed level has no label format from the host, so it ends without run properties.
    if (!used) return;
    DomNode* rPr = AddW(lvl, EC::rPr);
    if (ExportFontEntry* fe = FontTable().Entry(l.fontEntry)) {
        DomNode* fonts = AddW(rPr, EC::rFonts);
        SetAttr(fonts, wattr::ascii, fe->name);
        SetAttr(fonts, wattr::hAnsi, fe->name);
        SetAttr(fonts, wattr::eastAsia, fe->name);
        SetAttr(fonts, wattr::cs, fe->name);
        SetAttr(fonts, wattr::hint, u"default");
    }
    // "off" is written out too, because a label without the property would take it from its
    // paragraph mark.
    AddWVal(rPr, EC::b, l.weight >= 700 ? u"on" : u"off");
    // LevelsEqual ignores italic, strike and underline for bullets, so bullets that differ in them
    // share a level; all three are therefore written as off.
    AddWVal(rPr, EC::i, !bulletDef && l.italic ? u"on" : u"off");
    AddWVal(rPr, EC::strike, !bulletDef && l.strike ? u"on" : u"off");
    std::u16string colour;
    FormatColor(l.colour, colour, false);
    AddWVal(rPr, EC::color, colour);
    AddWVal(rPr, EC::position, u"0");
    if (l.labelSize > 0 && l.labelSize != 0x80000000)
        SetAttrUInt(AddW(rPr, EC::sz), wattr::val, l.labelSize);
    const char16_t* u = u"none";
    if (!bulletDef && (l.underline & 7))
        u = (l.underline & 4) ? u"words" : (l.underline & 2) ? u"double" : u"single";
    AddWVal(rPr, EC::u, u);
    WriteShading(rPr, l.shading);
}

void CExporter::WriteNumberingPart() {
    ExportNumbering& num = Numbering();
    if (num.definitions.empty() || num.instances.empty()) return;
    CZelDomTree* tree =
        CreateXmlPart(u"/word/numbering.xml", ContentTypeId::kWmlNumbering, nullptr);
    // Paragraphs and styles already hold instance numbers that have no meaning without this part,
    // so the export does not go on quietly here as it does for the font table.
    if (!tree) ThrowError(kErrGeneral);
    CZelDomTree::AddRootElement(tree, EC::numbering, u"w", kWordNamespace, {}, nullptr);
    const CStringTable& texts = context.numberingNames;
    for (size_t d = 0; d < num.definitions.size(); ++d) {
        const ExportListDefinition& def = num.definitions[d];
        DomNode* abs = AddW(tree, EC::abstractNum);
        // The definitions before are final; so are all of them once the first
        // instance begins.
        CZelDomTree::WriteFinishedChildren(tree, EC::abstractNum);
        SetAttrUInt(abs, wattr::abstractNumId, uint32_t(d));
        const bool multi = (def.flags & ExportListDefinition::kMultilevel) != 0;
        AddWVal(abs, EC::multiLevelType, multi ? u"multilevel" : u"singleLevel");
        // Must agree with the flags set during registration: a singleLevel definition writes level
        // 0 and nothing else.
        const uint32_t count = multi ? 9 : 1;
        const auto lvlTexts = LevelTexts(def, count, texts);
        for (uint32_t i = 0; i < count; ++i)
            WriteListLevel(abs, def, def.levels[i], i, lvlTexts[i]);
    }
    for (size_t n = 0; n < num.instances.size(); ++n) {
        const ExportListInstance& inst = num.instances[n];
        DomNode* node = AddW(tree, EC::num);
        CZelDomTree::WriteFinishedChildren(tree, EC::num);
        // Instance numbers are written as they were handed out, counted from 1, since 0 stands for
        // no list. Definitions count from 1 in memory but from 0 in the part, hence the
        // subtraction on the next line.
        SetAttrUInt(node, wattr::numId, uint32_t(n + 1));
        SetAttrUInt(AddW(node, EC::abstractNumId), wattr::val, inst.definition - 1);
        const ExportListDefinition& def = num.definitions[inst.definition - 1];
        for (uint32_t k = 0; k < inst.overrides.size() && k < 9; ++k) {
            const ExportListLevel& o = inst.overrides[k];
            if (!(o.flags & ExportListLevel::kUsed)) continue;
            DomNode* ov = AddW(node, EC::lvlOverride);
            SetAttrUInt(ov, wattr::ilvl, k);
            // The level text is worked out on a copy with the override in place, because a tiered
            // text also needs the levels above it. An override of level 2 takes levels 0 and 1
            // from the definition.
            ExportListDefinition withOverride = def;
            withOverride.levels[k] = o;
            const auto lvlTexts = LevelTexts(withOverride, k + 1, texts);
            WriteListLevel(ov, def, o, k, lvlTexts[k]);
        }
    }
    CZelDomTree::Finish(tree);
}

}  // namespace mw
