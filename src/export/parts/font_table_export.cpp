// The font table: registration of every font that the document names, its
// data from the system's font service, and /word/fontTable.xml.
#include "export/parts/font_table_export.h"

#include <algorithm>
#include <array>

#include "common/charset_table.h"
#include "common/code_page.h"
#include "common/wide_string.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/parts/font_names.h"
#include "host/le_bytes.h"
#include "platform/font_service.h"
#include "platform/system_values.h"
#include "xml/zel_dom_tree.h"

namespace mw {

using EC = ElementCode;

namespace {

// What EqualsNoCase compares of a name: its length and its code units with
// a..z folded up to the first zero code unit.
std::u16string FoldedKey(const std::u16string& name) {
    std::u16string key;
    key.reserve(name.size() + 2);
    for (char16_t c : name) {
        if (c == 0) break;
        key.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    // The full length is added as two code units because the loop stops at a zero unit: two names
    // that agree up to the zero but differ in length must not share a key. "Arial" gives "ARIAL"
    // followed by 5 and 0.
    key.push_back(char16_t(name.size() & 0xFFFF));
    key.push_back(char16_t(name.size() >> 16));
    return key;
}

}  // namespace

void ExportFontTable::AddName(const std::u16string& name, uint32_t entry) {
    if (!names_.emplace(name, entry).second) return;
    auto [it, added] = folded_.try_emplace(FoldedKey(name), name, entry);
    // Keeping the smallest name makes the folded answer independent of the order in which
    // spellings were added. "ARIAL" is smaller than "Arial", since 'R' comes before 'r', and takes
    // over the folded form even when added second.
    if (!added && name < it->second.first) it->second = {name, entry};
}

uint32_t ExportFontTable::Find(const std::u16string& name, bool* folded) {
    if (folded) *folded = false;
    if (auto it = names_.find(name); it != names_.end()) return it->second;
    const auto it = folded_.find(FoldedKey(name));
    if (it == folded_.end()) return 0;
    const uint32_t found = it->second.second;
    // A lookup by folded form changes the table: the new spelling becomes a key, so the next
    // search for it ends at names_.
    AddName(name, found);
    if (folded) *folded = true;
    return found;
}

std::u16string_view FontFamilyValue(uint8_t pitchAndFamily) {
    // The family is in bits 4 to 6, so 0x22 gives "swiss" whatever its pitch bits say.
    switch (pitchAndFamily & 0x70) {
        case 0x10:
            return u"roman";
        case 0x20:
            return u"swiss";
        case 0x30:
            return u"modern";
        case 0x40:
            return u"script";
        case 0x50:
            return u"decorative";
        default:
            return u"auto";
    }
}

std::u16string_view FontPitchValue(uint8_t pitchAndFamily) {
    switch (pitchAndFamily & 0x03) {
        case 1:
            return u"fixed";
        case 2:
            return u"variable";
        default:
            return u"default";
    }
}

namespace {

constexpr uint32_t kMaxFaceNameUnits = 31;

// East Asian code-page bits of a name's language.
uint32_t EastAsianCodePageBit(uint32_t language) {
    // The four bits together make the mask 0x1E0000 that CharsetOfSignature applies to csb0, so
    // the results can be compared with it directly.
    switch (language) {
        case 1028:
            return 0x100000;
        case 1041:
            return 0x20000;
        case 1042:
            return 0x80000;
        case 2052:
            return 0x40000;
        default:
            return 0;
    }
}

// The face's names: the name it was found by first, then the family names
// of its 'name' table by preference (user's language, English, East Asian,
// others), then any further names the font service gives (rank 0, no
// language). The first name takes the language under which the table gives
// it (0 when the table does not). *eastAsianMask gets the East Asian
// code-page bits of the names' languages.
std::vector<FontNameRecord> FaceNames(const platform::FontFaceInfo& info, uint32_t* eastAsianMask) {
    const uint32_t userLcid = platform::GetUserDefaultLCID();
    std::vector<FontNameRecord> names(1);
    // REQUIRES: familyNames is not empty, which the caller tests.
    names.front().name = info.familyNames.front();
    if (!info.nameTable.empty()) {
        // This first reading starts from an empty list, so nothing is pinned and the face name
        // turns up with its own language and rank. The second reading pins the front record and
        // skips an equal name, so it could not supply them.
        std::vector<FontNameRecord> all;
        ReadFontFamilyNames(info.nameTable, all, userLcid);
        for (const FontNameRecord& r : all) {
            if (EqualsNoCase(r.name, names.front().name)) {
                names.front().language = r.language;
                names.front().rank = r.rank;
                break;
            }
        }
        ReadFontFamilyNames(info.nameTable, names, userLcid);
    }
    for (size_t i = 1; i < info.familyNames.size(); ++i) {
        const std::u16string& other = info.familyNames[i];
        if (std::none_of(names.begin(), names.end(),
                         [&](const FontNameRecord& r) { return EqualsNoCase(r.name, other); })) {
            names.push_back(FontNameRecord{other, {}, 0, 0});
        }
    }
    *eastAsianMask = 0;
    for (const FontNameRecord& r : names) *eastAsianMask |= EastAsianCodePageBit(r.language);
    return names;
}

// The charset that a face's code-page coverage gives (0 keeps `fallback`);
// East Asian coverage is narrowed by the code pages of the face's name
// languages when that leaves one.
uint8_t CharsetOfSignature(uint32_t csb0, uint32_t eastAsianMask, uint8_t fallback) {
    if (csb0 == 0) return fallback;
    if (csb0 & 0x80000000u) return 2;
    if (uint32_t eastAsian = csb0 & 0x1E0000) {
        // A face covering 0x60000 would give 128 by the order of the tests below; if its names are
        // only in language 2052, the mask 0x40000 narrows that to 134. When no bit is shared, the
        // full coverage is kept.
        if (eastAsian & eastAsianMask) eastAsian &= eastAsianMask;
        if (eastAsian & 0x20000) return 128;
        if (eastAsian & 0x80000) return 129;
        if (eastAsian & 0x40000) return 134;
        return 136;
    }
    const int32_t row = CharsetTable::FindByFsBit(csb0);
    return row >= 0 ? CharsetTable::Row(uint32_t(row)).charset : fallback;
}

}  // namespace

ExportFontTable& CExporter::FontTable() {
    ExportContext& r = context;
    // Made on first use and held by the context, so callers need no set-up and share one table.
    if (!r.fontTable) r.fontTable = std::make_shared<ExportFontTable>();
    return *r.fontTable;
}

// Returns the number of the font's entry, counted from 1, or 0 when the format names no font. A
// name the table knows, in whatever case, leads to its entry. Otherwise the font service is asked,
// and the new entry combines the format's values with what the service reports. Unless noMerge is
// set, the format's pitch and family then fill gaps in the entry.
uint32_t CExporter::RegisterFontByFormat(const HostCharFormat& format, bool noMerge) {
    std::u16string name = format.WideFaceName();
    if (name.empty()) {
        // Without a wide name the byte name is converted from the system's ANSI code page. The
        // count is bounded because a name that fills its field has no closing zero.
        const uint8_t* ansi = &format.bytes[HostCharFormat::kFaceName];
        int32_t n = 0;
        while (n < int32_t(HostCharFormat::kFaceNameBytes) && ansi[n]) ++n;
        if (n) MultiByteToWString(name, ansi, n, platform::GetACP());
    }
    if (name.empty()) return 0;
    ExportFontTable& table = FontTable();
    uint32_t entry = table.Find(name, nullptr);
    const uint8_t pitch = format.bytes[HostCharFormat::kPitchFamily];
    if (!entry) {
        ExportFontEntry e;
        e.name = name;
        e.weight = hostfmt::Ld16(&format.bytes[HostCharFormat::kWeight]);
        if (e.weight == 0) e.weight = 400;
        e.charset = format.bytes[HostCharFormat::kCharset];
        e.pitchAndFamily = pitch;
        if (CharsetTable::FindNameSuffix(name) >= 0) e.suffixedName = name;
        // The number is fixed here but the entry is appended further down, after its names have
        // become keys. Nothing in between may append another entry, or those keys would point to
        // the wrong one.
        const uint32_t n = uint32_t(table.entries.size()) + 1;
        entry = n;
        platform::FontFaceInfo info;
        if (platform::Fonts().FindFace(name, &info) && !info.familyNames.empty()) {
            uint32_t eastAsianMask = 0;
            const std::vector<FontNameRecord> names = FaceNames(info, &eastAsianMask);
            const std::u16string& face = names.front().name;
            // The name asked for may be another name of a face that already has an entry. It then
            // becomes one more key of that entry, and no second entry with the same w:name arises.
            if (const uint32_t existing = table.Find(face, nullptr); existing) {
                table.AddName(name, existing);
                return existing;
            }
            e.name = face;
            table.AddName(face, n);
            table.AddName(name, n);
            // The names under which the face is found too; the second, when
            // the 'name' table gives both it and the face name and in other
            // languages, is the face's alternative name.
            std::vector<const FontNameRecord*> kept{&names.front()};
            for (size_t i = 1; i < names.size(); ++i) {
                const FontNameRecord& other = names[i];
                // The asked name became a key just above, so the table.Find test below would drop
                // it. It has to be recognised first to remain a candidate for the alternative
                // name.
                if (other.name == name) {
                    kept.push_back(&other);
                    continue;
                }
                // A name that already leads to an entry stays with it, so two fonts sharing a
                // family name do not compete for it.
                if (other.name.size() > kMaxFaceNameUnits || table.Find(other.name, nullptr)) {
                    continue;
                }
                table.AddName(other.name, n);
                kept.push_back(&other);
            }
            // Rank 0 marks a name that came from the service without a language, so it does not
            // qualify. A face name in 1033 followed by a name in 1041 does; two names in 1033 do
            // not.
            if (kept.size() >= 2 && kept[0]->language != 0 && kept[1]->rank > 0 &&
                kept[1]->language != kept[0]->language) {
                e.alternativeNames.push_back(kept[1]->name);
            }
            for (int i = 0; i < 4; ++i) e.signature[size_t(i)] = info.signature.usb[size_t(i)];
            e.signature[4] = info.signature.csb[0];
            e.signature[5] = info.signature.csb[1];
            e.panose = info.panose;
            if (info.weight) e.weight = info.weight;
            // Pitch and family given by the format win; the service's values go in only where
            // those bits are zero.
            if (!(e.pitchAndFamily & 0x03))
                e.pitchAndFamily |= (info.pitchAndFamily & 0x03) ? (info.pitchAndFamily & 0x03) : 1;
            if (!(e.pitchAndFamily & 0x70)) e.pitchAndFamily |= info.pitchAndFamily & 0x70;
            // Charset 2, the symbol charset, is kept as the format gave it. Other charsets give
            // way to the one derived from the code-page coverage.
            if (e.charset != 2) {
                e.charset = CharsetOfSignature(e.signature[4], eastAsianMask, e.charset);
            }
        } else {
            // A font the system does not have still gets an entry, with the format's values and no
            // signature or panose.
            table.AddName(name, n);
        }
        // The code page follows from the charset, so this must come after the signature has had
        // its say.
        e.codePage = CharsetTable::CodePageOfCharset(e.charset);
        table.entries.push_back(std::move(e));
    }
    if (!noMerge && pitch) {
        ExportFontEntry& e = table.entries[entry - 1];
        if (pitch != e.pitchAndFamily) {
            // The mask 0x0B takes the pitch bits and bit 3 as one group, filled only when the
            // whole group is zero. An entry with 0x02 that meets a format with 0x22 keeps its
            // pitch and gains the family, giving 0x22.
            if (!(e.pitchAndFamily & 0x0B)) e.pitchAndFamily |= pitch & 0x0B;
            if (!(e.pitchAndFamily & 0x70)) e.pitchAndFamily |= pitch & 0x70;
        }
    }
    return entry;
}

uint32_t CExporter::RegisterFontByCharRecord(const uint8_t* record50, const uint8_t* ext80) {
    if (!record50) return 0;
    HostCharFormat format;
    ConvertHostCharFormat(format, record50, ext80, 0);
    return RegisterFontByFormat(format, false);
}

uint32_t CExporter::RegisterFontByName(std::u16string_view name, uint8_t pitchAndFamily,
                                       uint8_t charset, bool noMerge) {
    HostCharFormat format;
    // A name of 40 units is registered and looked up by its first 31, so longer names that differ
    // only after that share an entry.
    format.SetWideFaceName(name.substr(0, kMaxFaceNameUnits));
    format.bytes[HostCharFormat::kPitchFamily] = pitchAndFamily;
    format.bytes[HostCharFormat::kCharset] = charset;
    return RegisterFontByFormat(format, noMerge);
}

void CExporter::WriteFontTablePart() {
    ExportFontTable& table = FontTable();
    if (table.entries.empty()) return;
    CZelDomTree* tree =
        CreateXmlPart(u"/word/fontTable.xml", ContentTypeId::kWmlFontTable, nullptr);
    if (!tree) return;
    CZelDomTree::AddRootElement(tree, EC::fonts, u"w", kWordNamespace, {}, nullptr);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // Writes exactly `digits` digits, highest first, so leading zeros are kept: charset 2 becomes
    // "02".
    auto hex = [](std::u16string& out, uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 0xF]);
    };
    for (const ExportFontEntry& e : table.entries) {
        DomNode* font = AddW(tree, EC::font);
        CZelDomTree::WriteFinishedChildren(tree, EC::font);  // the fonts before are final
        SetAttr(font, u"w:name", e.name);
        if (!e.alternativeNames.empty()) AddWVal(font, EC::altName, e.alternativeNames.front());
        // An entry without data from the font service has ten zero bytes here, and the element is
        // then left out; the signature below is treated the same way.
        if (std::any_of(e.panose.begin(), e.panose.end(), [](uint8_t b) { return b != 0; })) {
            std::u16string text;
            for (uint8_t b : e.panose) hex(text, b, 2);
            AddWVal(font, EC::panose1, text);
        }
        std::u16string charset;
        hex(charset, e.charset, 2);
        AddWVal(font, EC::charset, charset);
        AddWVal(font, EC::family, FontFamilyValue(e.pitchAndFamily));
        AddWVal(font, EC::pitch, FontPitchValue(e.pitchAndFamily));
        if (std::any_of(e.signature.begin(), e.signature.end(), [](uint32_t v) { return v; })) {
            DomNode* sig = AddW(font, EC::sig);
            // The order must match ExportFontEntry::signature, as the loop pairs the two by index.
            const char16_t* names[] = {u"w:usb0", u"w:usb1", u"w:usb2",
                                       u"w:usb3", u"w:csb0", u"w:csb1"};
            for (size_t i = 0; i < 6; ++i) {
                std::u16string v;
                hex(v, e.signature[i], 8);
                SetAttr(sig, names[i], v);
            }
        }
    }
    CZelDomTree::Finish(tree);
}

}  // namespace mw
