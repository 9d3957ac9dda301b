/*
 * Keeps the fonts of an import and decides, character by character, which font, charset and code
 * page the text gets. The font table handlers gather one font element at a time in current, and
 * its end normalises the record, completes it from the installed face and appends it; default
 * fonts follow once the table is read. For text, SelectRunFont asks Choose for a result, compares
 * it with the stored choice and flushes the character format when font, charset or language
 * changes. Choose itself reads the previous choice, so characters must be passed in text order.
 * Some methods return zero-based indexes and others one-based numbers, so check which before using
 * a result.
 */
#include "import/text/fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "common/charset_table.h"
#include "common/code_page.h"
#include "common/error.h"
#include "common/value_parse.h"
#include "host/host_records.h"
#include "import/core/cimport.h"
#include "platform/code_page.h"
#include "platform/system_values.h"

namespace mw {

namespace {

// Also serves as the equality of the name index, so two spellings that compare equal here share
// one entry when their hashes agree.
bool FoldedEqual(std::u16string_view a, std::u16string_view b) {
    // Names compared are most often equal as they stand.
    if (a.size() != b.size()) return false;
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) {
        return true;
    }
    return platform::FontNamesEqual(a, b);
}

// The scan is bounded by the field, so a field without a zero unit gives its full length instead
// of reading on.
std::u16string_view Terminated(const std::array<char16_t, kFontNameUnits>& field) {
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::u16string_view(field.data(), n);
}

// At most kFontNameMaxLength units are copied into the cleared field, which leaves the zero that
// Terminated looks for. The source must not lie in the same field, as the clearing would wipe it
// first.
void StoreName(std::array<char16_t, kFontNameUnits>& field, std::u16string_view name) {
    field.fill(0);
    const size_t n = std::min(name.size(), kFontNameMaxLength);
    std::copy_n(name.data(), n, field.data());
}

// Names the normalisation treats specially. A whole row matches only the
// whole name; a prefix row matches names that begin with it.
enum SpecialEffect : uint8_t {
    kEffectSymbol,
    kEffectCourier,
    kEffectCourierNew,
    kEffectCyrillic,
    kEffectJapanese,
    kEffectLineDraw,
    kEffectTimes,
    kEffectWingdingsPrefix,
    kEffectWingdingsRegular,
    kEffectZapf,
};

struct SpecialFont {
    std::u16string_view name;
    bool prefix;
    uint8_t flags;
    SpecialEffect effect;
    std::u16string_view other;  // the other form of a Japanese name
};

constexpr uint8_t kPrefixStrict = 0x4;

// The strict "Wingdings" row must let "Wingdings-Regular" pass to its own row further down. The
// two Japanese fonts appear under both spellings, each row naming the other, so either spelling in
// a document leads to the same pair.
constexpr SpecialFont kSpecialFonts[] = {
    {u"Bookshelf Symbol ", true, 1, kEffectSymbol, {}},
    {u"Courier", false, 0, kEffectCourier, {}},
    {u"Courier New", false, 0, kEffectCourierNew, {}},
    {u"ER Kurier 1251", false, 0, kEffectCyrillic, {}},
    {u"Marlett", false, 0, kEffectSymbol, {}},
    {u"Monotype Sorts", false, 0, kEffectSymbol, {}},
    {u"MS Gothic", false, 0, kEffectJapanese, u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
    {u"MS LineDraw", false, 0, kEffectLineDraw, {}},
    {u"MS Mincho", false, 0, kEffectJapanese, u"\uFF2D\uFF33 \u660E\u671D"},
    {u"MT Extra", false, 0, kEffectSymbol, {}},
    {u"Russian Baltica", false, 0, kEffectCyrillic, {}},
    {u"StarBats", false, 0, kEffectSymbol, {}},
    {u"StarMath", false, 0, kEffectSymbol, {}},
    {u"Symbol", false, 0, kEffectSymbol, {}},
    {u"Times New Roman", false, 0, kEffectTimes, {}},
    {u"MvFntB", true, 1, kEffectSymbol, {}},
    {u"MvFntN", true, 1, kEffectSymbol, {}},
    {u"Webdings", false, 0, kEffectSymbol, {}},
    {u"Wingdings", true, 6, kEffectWingdingsPrefix, {}},
    {u"Wingdings-Regular", false, 0, kEffectWingdingsRegular, {}},
    {u"Zapf Dingbats", false, 0, kEffectZapf, {}},
    {u"ZapfDingbats", false, 0, kEffectSymbol, {}},
    {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", false, 0, kEffectJapanese, u"MS Gothic"},
    {u"\uFF2D\uFF33 \u660E\u671D", false, 0, kEffectJapanese, u"MS Mincho"},
};

bool IsDigit1To9(char16_t c) {
    return c >= u'1' && c <= u'9';
}

// The row for a face name, or null. A prefix row with flags accepts the name
// when the prefix ends it or is followed by a digit 1..9 (or a blank and such
// a digit); otherwise only a row without the strict flag accepts it, and the
// search goes on behind a strict row.
const SpecialFont* FindSpecialFont(std::u16string_view name) {
    for (const SpecialFont& row : kSpecialFonts) {
        if (!row.prefix) {
            if (FoldedEqual(row.name, name)) return &row;
            continue;
        }
        if (name.size() < row.name.size() ||
            !FoldedEqual(row.name, name.substr(0, row.name.size()))) {
            continue;
        }
        if (row.flags == 0) return &row;
        const std::u16string_view rest = name.substr(row.name.size());
        // The size test guards the second unit: a rest of a single blank is not a valid suffix and
        // must not be read beyond its end.
        const bool suffixOk = rest.empty() || IsDigit1To9(rest[0]) ||
                              (rest.size() >= 2 && rest[0] == u' ' && IsDigit1To9(rest[1]));
        if (suffixOk || (row.flags & kPrefixStrict) == 0) return &row;
    }
    return nullptr;
}

bool IsKeptCharset(uint8_t c) {
    switch (c) {
        case 0:
        case 1:
        case 2:
        case 77:
        case 128:
        case 129:
        case 130:
        case 134:
        case 136:
        case 161:
        case 162:
        case 163:
        case 177:
        case 178:
        case 186:
        case 204:
        case 222:
        case 238:
            return true;
        default:
            return false;
    }
}

// Code pages of the per-character table, with their signature bits.
struct CodePageBit {
    uint32_t codePage;
    uint32_t bit;
};
constexpr CodePageBit kTableCodePages[] = {
    {1252, 0x1},  {1250, 0x2},  {1251, 0x4},   {1253, 0x8},    {1254, 0x10},   {1255, 0x20},
    {1256, 0x40}, {1257, 0x80}, {1258, 0x100}, {874, 0x10000}, {932, 0x20000},
};

struct CharRange {
    char16_t first;
    char16_t last;
};
// The ranges lie one after the other in the table, in this order. Filling and look-up both count
// through them, so a change here must keep kTableSize in step: 1632 + 128 + 208 = 1968 entries.
constexpr CharRange kTableRanges[] = {{0x00A0, 0x06FF}, {0x0E00, 0x0E7F}, {0x2000, 0x20CF}};
constexpr size_t kTableSize = (0x06FF - 0x00A0 + 1) + (0x0E7F - 0x0E00 + 1) + (0x20CF - 0x2000 + 1);

// Filled once: the bits of the code pages that hold each character of the
// covered ranges, as the platform converts them without best fit.
const std::array<uint32_t, kTableSize>& CodePageMaskTable() {
    static std::array<uint32_t, kTableSize> table{};
    static std::once_flag once;
    std::call_once(once, [] {
        size_t slot = 0;
        for (const CharRange& range : kTableRanges) {
            for (uint32_t c = range.first; c <= range.last; ++c, ++slot) {
                const char16_t ch = static_cast<char16_t>(c);
                uint32_t mask = 0;
                for (const CodePageBit& cp : kTableCodePages) {
                    char out[8];
                    BOOL usedDefault = 0;
                    const int32_t n = platform::WideCharToMultiByte(
                        cp.codePage, platform::WC_NO_BEST_FIT_CHARS, &ch, 1, out, sizeof out,
                        nullptr, &usedDefault);
                    // A character counts as held only if it was converted without the default
                    // character. Best fit is turned off because a look-alike would otherwise pass
                    // as the character itself.
                    if (n > 0 && !usedDefault) mask |= cp.bit;
                }
                table[slot] = mask;
            }
        }
    });
    return table;
}

// Whole language identifiers are compared, so only these two count and not every language with the
// same primary part.
bool IsChineseLanguage(uint32_t language) {
    return language == 1028 || language == 2052;
}

// Latin-1 characters that the eastAsia hint sends to the East Asian font.
bool IsHintedLatin1(char16_t c) {
    switch (c) {
        case 0xA1:
        case 0xA4:
        case 0xA7:
        case 0xA8:
        case 0xAA:
        case 0xAD:
        case 0xAF:
        case 0xB0:
        case 0xB1:
        case 0xB2:
        case 0xB3:
        case 0xB4:
        case 0xB6:
        case 0xB7:
        case 0xB8:
        case 0xB9:
        case 0xBA:
        case 0xBC:
        case 0xBD:
        case 0xBE:
        case 0xBF:
        case 0xD7:
        case 0xF7:
            return true;
        default:
            return false;
    }
}

// These letters go to the East Asian font only when the hint is set and the East Asian language is
// Chinese. With the hint alone, 0xE9 stays in the hAnsi slot while 0xB0 moves.
bool IsChineseHintedLatin1(char16_t c) {
    switch (c) {
        case 0xE0:
        case 0xE1:
        case 0xE8:
        case 0xE9:
        case 0xEA:
        case 0xEC:
        case 0xED:
        case 0xF2:
        case 0xF3:
        case 0xF9:
        case 0xFA:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

bool In(char16_t c, char16_t first, char16_t last) {
    return c >= first && c <= last;
}

// The surrogate range is included, so both halves of a pair get the same slot and are not split
// between fonts.
bool IsEastAsianBlock(char16_t c) {
    return In(c, 0x1100, 0x11FF) || In(c, 0x2F00, 0x2FDF) || In(c, 0x2FF0, 0x319F) ||
           In(c, 0x3200, 0x4DBF) || In(c, 0x4E00, 0x9FAF) || In(c, 0xA000, 0xA4CF) ||
           In(c, 0xAC00, 0xD7AF) || In(c, 0xD800, 0xDFFF) || In(c, 0xF900, 0xFAFF) ||
           In(c, 0xFE30, 0xFE6F) || In(c, 0xFF00, 0xFFEF);
}

// Charset, code page and signature bit describe one choice and must change together. fontCharset
// is left alone, because Choose still has to know what the font itself declares.
void SetHebrew(FontChoice& c) {
    c.effectiveCharset = kCharsetHebrew;
    c.codePage = 1255;
    c.signatureBits = 0x20;
}

void SetArabic(FontChoice& c) {
    c.effectiveCharset = kCharsetArabic;
    c.codePage = 1256;
    c.signatureBits = 0x40;
}

void SetWestern(FontChoice& c) {
    c.effectiveCharset = kCharsetAnsi;
    c.codePage = 1252;
    c.signatureBits = 1;
}

// The default ANSI code page of a language whose script is written from
// right to left (primary languages other than Arabic, Farsi and Hebrew);
// 0 for every other language.
uint32_t RightToLeftAnsiCodePage(uint32_t language) {
    // The low ten bits are the primary language, so regional variants share a result: 0x0420 and
    // 0x0820 both give 0x20 and thus 1256.
    switch (language & 0x3FF) {
        case 0x20:  // Urdu
        case 0x59:  // Sindhi
        case 0x60:  // Kashmiri
        case 0x63:  // Pashto
        case 0x80:  // Uyghur
        case 0x8C:  // Dari
        case 0x92:  // Central Kurdish
            return 1256;
        case 0x3D:  // Yiddish
            return 1255;
        default:
            return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// FontRecord

FontRecord FontRecord::Default(std::u16string_view name, uintptr_t deviceContext) {
    FontRecord r;
    r.SetFaceName(name);
    r.deviceContext = deviceContext;
    return r;
}

std::u16string_view FontRecord::FaceName() const {
    return Terminated(faceName);
}

std::u16string_view FontRecord::AltName() const {
    return Terminated(altName);
}

void FontRecord::SetFaceName(std::u16string_view name) {
    StoreName(faceName, name);
}

void FontRecord::SetAltName(std::u16string_view name) {
    StoreName(altName, name);
}

bool FontRecord::MatchesName(std::u16string_view name) const {
    if (name.size() >= kFontNameUnits) return false;
    const std::u16string_view alt = AltName();
    return FoldedEqual(FaceName(), name) || (!alt.empty() && FoldedEqual(alt, name));
}

// Reads at most kFontNameUnits units. A name with no zero among them gets that length, which
// MatchesName rejects as too long.
bool FontRecord::MatchesNameZ(const char16_t* name) const {
    if (name == nullptr) return false;
    size_t n = 0;
    while (n < kFontNameUnits && name[n] != 0) ++n;
    return MatchesName(std::u16string_view(name, n));
}

// Call this before the record is indexed, since it can change the face name and sets the other
// one. keepCharset matters for the Japanese rows alone, where it stops the Shift-JIS charset from
// replacing the one read.
void FontRecord::SetAlternativeNames(bool keepCharset) {
    altName.fill(0);
    uint8_t mapped = charset == 78 ? kCharsetShiftJis : charset;
    if (!IsKeptCharset(mapped)) mapped = 0;
    // Remembers whether a definite charset was given before the cases below change it. A Cyrillic
    // font name supplies 204 only when it was not.
    const bool specific = mapped != 0;
    if (static_cast<uint16_t>(weight) > 900) weight = 0;
    if (FaceName().empty()) return;
    charset = mapped;
    const SpecialFont* row = FindSpecialFont(FaceName());
    if (row == nullptr) return;

    bool symbol = false;
    switch (row->effect) {
        case kEffectSymbol:
            symbol = true;
            break;
        case kEffectCourier:
            pitchAndFamily = 0x30;
            break;
        case kEffectCourierNew:
            if (charset == kCharsetShiftJis) charset = 0;
            break;
        case kEffectCyrillic:
            if (!specific) charset = 204;
            break;
        case kEffectJapanese:
            if (!keepCharset) charset = kCharsetShiftJis;
            SetAltName(row->other);
            break;
        case kEffectLineDraw:
            symbol = true;
            break;
        case kEffectTimes:
            pitchAndFamily = 18;
            break;
        case kEffectWingdingsPrefix: {
            constexpr std::u16string_view kName = u"Wingdings";
            // The copy covers the prefix and leaves the units behind it, so "wingdings 2" becomes
            // "Wingdings 2" with its number kept.
            std::copy(kName.begin(), kName.end(), faceName.begin());
            symbol = true;
            break;
        }
        case kEffectWingdingsRegular:
            SetFaceName(u"Wingdings");
            symbol = true;
            break;
        case kEffectZapf:
            SetFaceName(u"ZapfDingbats");
            symbol = true;
            break;
    }
    if (!symbol) return;
    if ((pitchAndFamily & 0x0B) == 0) {
        pitchAndFamily |=
            row->effect == kEffectLineDraw ? platform::kFixedPitch : platform::kVariablePitch;
    }
    // For a symbol font, mapped charsets 0 and 1 become kCharsetSymbol, while a definite one such
    // as 128 is kept.
    if (!(specific && mapped != 1)) charset = kCharsetSymbol;
}

// Asks the platform about the face, at most once for each record. The mark is set before the
// look-up, so a font that is not installed is not searched for again.
void FontRecord::CompleteCharsetInfo() {
    if (infoComplete != 0) return;
    infoComplete = 1;
    if (FaceName().empty()) return;
    platform::FontService& service = platform::Fonts();
    platform::FontFaceInfo info;
    std::u16string_view found = FaceName();
    // The other name is tried when the face name is not installed, and found then holds the name
    // that worked for the glyph tests. If both fail, the signature read from the document stays as
    // it is.
    if (!service.FindFace(found, &info)) {
        found = AltName();
        if (found.empty() || !service.FindFace(found, &info)) return;
    }
    // Both box characters are required; a font with only one of them does not count as able to
    // draw check boxes.
    if (service.HasGlyph(found, 0x2610) && service.HasGlyph(found, 0x2612)) checkBoxGlyphs = 1;
    // The signature of the installed face replaces the one from the font table. It is valid only
    // if the Unicode part and the code page part each have a bit set, and Choose does not use it
    // otherwise.
    signature = info.signature;
    const bool usb =
        std::any_of(signature.usb.begin(), signature.usb.end(), [](uint32_t w) { return w != 0; });
    const bool csb = signature.csb[0] != 0 || signature.csb[1] != 0;
    signatureValid = (usb && csb) ? 1 : 0;
}

void FontRecord::ToCharFormat(HostCharFormat& out) const {
    out.bytes.fill(0);
    uint8_t* b = out.bytes.data();
    // Writes the low byte first whatever the machine's byte order: 400 is 0x0190 and is stored as
    // 0x90, 0x01. The cast keeps the bit pattern of negative values.
    auto put16 = [b](size_t at, int16_t v) {
        const uint16_t u = static_cast<uint16_t>(v);
        b[at] = static_cast<uint8_t>(u & 0xFF);
        b[at + 1] = static_cast<uint8_t>(u >> 8);
    };
    put16(0, height);
    put16(2, width);
    put16(4, escapement);
    put16(6, orientation);
    put16(HostCharFormat::kWeight, weight);
    b[HostCharFormat::kItalic] = italic;
    b[HostCharFormat::kUnderline] = underline;
    b[HostCharFormat::kStrikeOut] = strikeOut;
    b[HostCharFormat::kCharset] = charset;
    b[14] = outPrecision;
    b[15] = clipPrecision;
    b[16] = quality;
    b[HostCharFormat::kPitchFamily] = pitchAndFamily;
    std::copy(attributes.begin(), attributes.end(), b + HostCharFormat::kFaceName);
    for (size_t i = 0; i < kFontNameUnits; ++i) {
        put16(HostCharFormat::kWideFaceName + 2 * i, static_cast<int16_t>(faceName[i]));
    }
}

// ---------------------------------------------------------------------------
// ImportFonts

ImportFonts::ImportFonts() {
    records_.reserve(10);
    InitCodePageMasks();
}

// The remembered code pages depend on the system values read here, so they are dropped, and the
// Macintosh code page will be tested again. defaultCodePageBit_ becomes 0 when the system's own
// code page is not among the installed ones.
void ImportFonts::InitCodePageMasks() {
    ansiCodePage_ = platform::GetACP();
    installedMask_ = InstalledCodePageMask();
    defaultCodePageBit_ = CharsetTable::FsBitOfCodePage(ansiCodePage_) & installedMask_;
    memo_.clear();
    macCodePage_ = 2;
    macTested_ = false;
}

// An index outside the list gives a shared default record instead of failing. A reference into the
// list must not be held across an append, which may move the records.
const FontRecord& ImportFonts::RecordAt(uint32_t index) const {
    static const FontRecord kDefault;
    return index < records_.size() ? records_[index] : kDefault;
}

// The record is taken by value, so current stays as it was read. The result is one-based;
// OnFontEnd ignores it and FindOrAddFont subtracts one.
uint32_t ImportFonts::AppendFontRecord(FontRecord record, bool keepCharset) {
    record.SetAlternativeNames(keepCharset);
    record.CompleteCharsetInfo();
    records_.push_back(record);
    return static_cast<uint32_t>(records_.size());
}

// FNV-1a over units with a to z folded to capitals. Folding is needed because the index compares
// names without regard to case, and names that compare equal must also hash equal.
size_t ImportFonts::FoldedNameHash::operator()(std::u16string_view name) const {
    size_t h = 14695981039346656037ull;
    for (char16_t c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

bool ImportFonts::FoldedNameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
    return FoldedEqual(a, b);
}

// Only records from indexed_ onwards are read, so a record's names must be final once it has been
// indexed. The keys are copies, because views into the records would dangle when the list grows.
// Indexes are added in rising order, as VisitMerged needs.
void ImportFonts::SyncNameIndex() {
    for (; indexed_ < records_.size(); ++indexed_) {
        const FontRecord& r = records_[indexed_];
        const uint32_t index = static_cast<uint32_t>(indexed_);
        byFace_[std::u16string(r.FaceName())].push_back(index);
        if (!r.AltName().empty()) byAlt_[std::u16string(r.AltName())].push_back(index);
    }
}

// Null stands for an unknown name, and VisitMerged takes it as an empty list.
const std::vector<uint32_t>* ImportFonts::Named(const NameIndex& index, std::u16string_view name) {
    if (index.empty()) return nullptr;
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &found->second;
}

// Merges two rising lists and visits each index once: lists 0, 5 and 3, 5 give 0, 3, 5. The walk
// ends early when visit returns true, so callers find the earliest match in the order of the list.
template <typename Visit>
bool ImportFonts::VisitMerged(const std::vector<uint32_t>* a, const std::vector<uint32_t>* b,
                              Visit visit) {
    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& x = a != nullptr ? *a : kNone;
    const std::vector<uint32_t>& y = b != nullptr && b != a ? *b : kNone;
    size_t i = 0, j = 0;
    while (i < x.size() || j < y.size()) {
        uint32_t next;
        if (j == y.size() || (i < x.size() && x[i] < y[j])) {
            next = x[i++];
        } else if (i == x.size() || y[j] < x[i]) {
            next = y[j++];
        } else {
            next = x[i++];
            ++j;
        }
        if (visit(next)) return true;
    }
    return false;
}

uint32_t ImportFonts::FontIndexByName(std::u16string_view name) {
    // The stored face name holds at most 31 characters, so a longer name is
    // looked up by what would be stored for it.
    const std::u16string_view cut = name.substr(0, std::min(name.size(), kFontNameMaxLength));
    // A run often names one font in several slots. Records keep their names
    // and are only appended, so the first match of a name stays the first.
    if (lastNamedIndex_ < records_.size() && lastName_ == cut) return lastNamedIndex_;
    SyncNameIndex();
    uint32_t found = 0;
    if (!VisitMerged(Named(byFace_, cut), Named(byAlt_, cut), [&](uint32_t i) {
            found = i;
            return records_[i].MatchesName(cut);
        })) {
        // The new record is neither normalised nor completed here. Choose completes it later if a
        // check box is asked for, and the next SyncNameIndex adds its name to the index.
        records_.push_back(FontRecord::Default(cut, deviceContext));
        found = static_cast<uint32_t>(records_.size() - 1);
    }
    lastName_.assign(cut);
    lastNamedIndex_ = found;
    return found;
}

// Prefers a record that suits the charset over one that merely has the name. The walk covers
// records whose face name is either form of the wanted name. The order of preference is a symbol
// or equal charset, then the last ANSI record after the first candidate, then the first candidate,
// then a new record. The result is one-based.
uint32_t ImportFonts::FindOrAddFontByName(std::u16string_view name) {
    FontRecord record = FontRecord::Default(name, deviceContext);
    record.SetAlternativeNames(false);
    SyncNameIndex();
    const std::vector<uint32_t>* byAlt =
        record.AltName().empty() ? nullptr : Named(byFace_, record.AltName());
    // Signed 64-bit values leave room for -1 as "none" beside every possible index.
    int64_t first = -1;
    int64_t lastAnsi = -1;
    uint32_t found = 0;
    if (VisitMerged(Named(byFace_, record.FaceName()), byAlt, [&](uint32_t i) {
            const FontRecord& r = records_[i];
            found = i;
            if (r.charset == kCharsetSymbol || r.charset == record.charset) return true;
            if (first < 0) {
                first = i;
            } else if (r.charset == kCharsetAnsi) {
                lastAnsi = i;
            }
            return false;
        })) {
        return found + 1;
    }
    if (lastAnsi >= 0) return static_cast<uint32_t>(lastAnsi + 1);
    if (first >= 0) return static_cast<uint32_t>(first + 1);
    return AppendFontRecord(record, false);
}

// Name and charset must both match, so one face can have several records with different charsets.
// The comparison uses current as it stands; normalisation happens only to the copy that is
// appended.
uint32_t ImportFonts::FindOrAddFont() {
    SyncNameIndex();
    const std::u16string_view name = current.FaceName();
    uint32_t found = 0;
    if (VisitMerged(Named(byFace_, name), Named(byAlt_, name), [&](uint32_t i) {
            FontRecord& r = records_[i];
            found = i;
            return r.MatchesNameZ(current.faceName.data()) && r.charset == current.charset;
        })) {
        FontRecord& r = records_[found];
        if (r.pitchAndFamily == 0) r.pitchAndFamily = current.pitchAndFamily;
        return found;
    }
    return AppendFontRecord(current, false) - 1;
}

// FindOrAddFont gives an index and FindOrAddFontByName a number, hence the subtraction for the
// second. checkBoxFont keeps the number, so that 0 can mean there is no such font.
void ImportFonts::SetupDefaultFonts(CharAttrSet& defaults) {
    current = FontRecord::Default(u"Times New Roman", deviceContext);
    current.pitchAndFamily = 18;
    defaultFont = FindOrAddFont();
    defaults.fonts.fonts.fill(defaultFont);
    const uint32_t gothic = FindOrAddFontByName(u"MS Gothic");
    const FontRecord& r = records_[gothic - 1];
    if (r.checkBoxGlyphs != 0) {
        checkBoxFont = gothic;
        checkBoxCharset = r.charset;
    } else {
        checkBoxFont = 0;
        checkBoxCharset = 0;
    }
}

// Finds the code page for a font's charset and remembers it. A charset with no known code page, or
// one whose code page is not valid on this system, gets the system's ANSI code page, while
// effectiveCharset still shows the font's charset.
void ImportFonts::SetChoiceCodePage(FontChoice& c) {
    c.effectiveCharset = c.fontCharset;
    for (size_t i = memo_.size(); i-- > 0;) {
        // An entry with code page 0 is not treated as an answer, so the charset is worked out
        // again.
        if (memo_[i].charset == c.fontCharset && memo_[i].codePage != 0) {
            c.codePage = memo_[i].codePage;
            c.signatureBits = memo_[i].signatureBit;
            return;
        }
    }
    uint32_t codePage = ansiCodePage_;
    uint32_t bit = 0;
    bool bitSet = false;
    if (c.fontCharset == kCharsetSymbol) {
        codePage = 1252;
    } else if (const uint32_t translated = CharsetTable::CodePageOfCharset(c.fontCharset);
               translated != 0) {
        codePage = platform::IsValidCodePage(translated) ? translated : ansiCodePage_;
    } else if (c.fontCharset == kCharsetMac) {
        // The system is asked about code page 10000 once and the answer is kept until
        // InitCodePageMasks resets it.
        if (!macTested_) {
            macTested_ = true;
            if (platform::IsValidCodePage(10000)) macCodePage_ = 10000;
        }
        if (macCodePage_ == 10000) {
            codePage = 10000;
            bit = CharsetTable::FsBitOfCodePage(10000);
            // With no signature bit for this code page, all bits are set, so a test against any
            // mask other than 0 succeeds.
            if (bit == 0) bit = 0xFFFFFFFFu;
            bitSet = true;
        }
    }
    if (!bitSet) bit = CharsetTable::FsBitOfCodePage(codePage);
    c.codePage = codePage;
    c.signatureBits = bit;
    const MemoEntry entry{codePage, bit, c.fontCharset};
    if (c.fontCharset == kCharsetSymbol) {
        memo_.insert(memo_.begin(), entry);
    } else {
        memo_.push_back(entry);
    }
}

// Looks for a code page that holds the character and is allowed by mask. On false, c is unchanged
// and keeps the western values that Choose set before the call.
bool ImportFonts::ChooseCharsetForChar(FontChoice& c, char16_t ch, uint32_t mask) const {
    if (ch < 0xA0) return false;
    uint32_t charMask = CharCodePageMask(ch);
    charMask &= mask;
    if (charMask == 0) return false;
    // The previous choice is tried before c, to avoid breaking runs. With mask 0x5, 0x2116 leaves
    // 0x4 and selects that bit; a following 0x2122 leaves 0x5, which still contains 0x4, so the
    // run goes on instead of switching back to bit 0x1.
    if ((choice.signatureBits & charMask) != 0 && choice.fontIndex == c.fontIndex) {
        c.codePage = choice.codePage;
        c.signatureBits = choice.signatureBits;
        c.effectiveCharset = choice.effectiveCharset;
        return true;
    }
    if ((c.signatureBits & charMask) != 0) return true;
    // When several code pages hold the character, the system's own is preferred. Otherwise
    // InfoOfFsBits picks from the bits that remain.
    const uint32_t narrowed =
        (charMask & defaultCodePageBit_) != 0 ? defaultCodePageBit_ : charMask;
    uint32_t bit = 0;
    uint32_t codePage = 0;
    uint8_t charset = 0;
    if (!CharsetTable::InfoOfFsBits(narrowed, &bit, &codePage, &charset)) return false;
    c.signatureBits = bit;
    c.codePage = codePage;
    c.effectiveCharset = charset;
    return true;
}

// Works out the font for one character in five steps, each building on the last. It does not store
// the result, which is left to SelectRunFont, but it clears the check-box request in attrs and may
// complete a font record.
FontChoice ImportFonts::Choose(CharAttrSet& attrs, char16_t ch, bool formatsOnly,
                               uint8_t lastRunCharset) {
    FontChoice c;
    uint8_t bidiCharset = 0;
    const bool rtl = (attrs.flags & kRunRtl) != 0;
    // 1. The slot.
    if ((attrs.flags & (kRunCs | kRunRtl)) != 0) {
        c.slot = kFontCs;
        c.languageSlot = 2;
        // Complex script and right-to-left runs take the cs slot for each character, digits and
        // Latin letters included. The character's range still matters for the charset in step 5.
        bidiCharset = LookupUnicodeRangeCode(ch);
    } else {
        const bool hint = attrs.fonts.hint == 2;
        const bool chinese = IsChineseLanguage(attrs.languages[1]);
        uint32_t slot = kFontHAnsi;
        if (ch <= 0x7F) {
            slot = kFontAscii;
        } else if (ch <= 0x9F) {
            slot = kFontHAnsi;
        } else if (ch <= 0xFF) {
            if (hint && (IsHintedLatin1(ch) || (chinese && IsChineseHintedLatin1(ch)))) {
                slot = kFontEastAsia;
            }
        } else if (ch <= 0x2AF) {
            const uint8_t eastAsiaCharset = RecordAt(attrs.fonts.fonts[kFontEastAsia]).charset;
            // For 0x100 to 0x2AF the hint is not enough; the language must be Chinese, or the font
            // named directly in the East Asian slot must have charset 134 or 136.
            if (hint && (chinese || eastAsiaCharset == 134 || eastAsiaCharset == 136)) {
                slot = kFontEastAsia;
            }
        } else if (In(ch, 0x02B0, 0x04FF) || In(ch, 0x2000, 0x27BF) || In(ch, 0x2E80, 0x2EFF) ||
                   In(ch, 0xE000, 0xF8FF) || In(ch, 0xFB00, 0xFB1C)) {
            if (hint) slot = kFontEastAsia;
        } else if (In(ch, 0x1E00, 0x1EFF)) {
            if (hint && chinese) slot = kFontEastAsia;
        } else if (In(ch, 0x0590, 0x07BF) || In(ch, 0xFB1D, 0xFDFF) || In(ch, 0xFE70, 0xFEFE)) {
            // Hebrew and Arabic characters in a run that is not marked right-to-left or complex
            // script use the ASCII slot; step 5 still corrects their charset.
            slot = kFontAscii;
        } else if (IsEastAsianBlock(ch)) {
            slot = kFontEastAsia;
        }
        c.slot = slot;
        c.languageSlot = slot == kFontEastAsia ? 1 : 0;
        // Below 0x0590 the range look-up is skipped and bidiCharset stays 0.
        if (ch >= 0x0590) bidiCharset = LookupUnicodeRangeCode(ch);
    }

    // 2. The font.
    const int32_t theme = attrs.fonts.themeFonts[c.slot];
    // A theme font takes precedence over the font named directly. A negative or unknown theme
    // number falls back to the direct one.
    if (theme >= 0 && static_cast<size_t>(theme) < themeFonts.size()) {
        c.fontIndex = themeFonts[static_cast<size_t>(theme)];
    } else {
        c.fontIndex = attrs.fonts.fonts[c.slot];
    }
    // Indexes beyond the list are replaced before the record is read, so font, charset and later
    // comparisons refer to the same record.
    if (c.fontIndex >= records_.size()) c.fontIndex = defaultFont;
    c.fontCharset = RecordAt(c.fontIndex).charset;
    c.language = static_cast<uint16_t>(attrs.languages[c.languageSlot]);

    // 3. The check-box fallback.
    if ((attrs.flags & kRunCheckBoxRequest) != 0) {
        // The request is cleared whether or not the font changes, so it applies to a single
        // character.
        attrs.flags &= ~kRunCheckBoxRequest;
        if (c.fontIndex < records_.size()) {
            FontRecord& r = records_[c.fontIndex];
            // Records added by FontIndexByName have not been completed, and without this call
            // checkBoxGlyphs would not yet reflect the installed face.
            r.CompleteCharsetInfo();
            if (r.checkBoxGlyphs == 0 && checkBoxFont != 0 && checkBoxFont <= records_.size()) {
                c.fontIndex = checkBoxFont - 1;
                c.fontCharset = checkBoxCharset;
            }
        }
    }

    // 4. Charset and code page.
    const bool same = c.fontIndex == choice.fontIndex && c.language == choice.language &&
                      c.fontCharset == choice.fontCharset;
    if (!same && c.fontCharset != 0) {
        SetChoiceCodePage(c);
    } else if (same && (c.fontCharset != 0 || ch < 0xA0)) {
        c.effectiveCharset = choice.effectiveCharset;
        c.codePage = choice.codePage;
        c.signatureBits = choice.signatureBits;
    } else {
        SetWestern(c);
        const FontRecord& r = RecordAt(c.fontIndex);
        if (r.signatureValid != 0) {
            ChooseCharsetForChar(c, ch, installedMask_ & r.signature.csb[0]);
        }
    }

    // 5. Right-to-left text.
    if (bidiCharset == 0) {
        const uint8_t eff = c.effectiveCharset;
        // Characters without a direction of their own, such as digits, take a right-to-left
        // charset from the language, then from the last run. 1037 has the primary language 13 and
        // gives Hebrew; 1065 has 41 and gives Arabic. A symbol font is left alone.
        if (rtl && !formatsOnly && eff != kCharsetHebrew && eff != kCharsetArabic &&
            eff != kCharsetSymbol) {
            const uint32_t lang = c.language;
            const bool valid = lang != 0 && lang != kLanguageNone && lang < 0xFFFF;
            const uint32_t primary = lang & 0x3FF;
            bool decided = false;
            if (valid && (primary == 1 || primary == 41)) {
                SetArabic(c);
                decided = true;
            } else if (valid && primary == 13) {
                SetHebrew(c);
                decided = true;
            } else if (valid) {
                const uint32_t cp = RightToLeftAnsiCodePage(lang);
                if (cp == 1256) {
                    SetArabic(c);
                    decided = true;
                } else if (cp == 1255) {
                    SetHebrew(c);
                    decided = true;
                }
            }
            if (!decided) {
                if (lastRunCharset == kCharsetHebrew) {
                    SetHebrew(c);
                } else {
                    SetArabic(c);
                }
            }
        } else if (!rtl && (eff == kCharsetHebrew || eff == kCharsetArabic)) {
            // Text that is not right-to-left must not keep a Hebrew or Arabic charset. If the font
            // itself has one, kCharsetLeftBidi marks the case, and SelectRunFont turns the mark
            // into kCharsetAnsi when it starts the new run.
            SetWestern(c);
            if (c.fontCharset == kCharsetHebrew || c.fontCharset == kCharsetArabic) {
                c.effectiveCharset = kCharsetLeftBidi;
            }
        }
    } else if (bidiCharset != c.effectiveCharset) {
        if (bidiCharset == kCharsetHebrew) {
            SetHebrew(c);
        } else {
            SetArabic(c);
        }
    }
    c.runCodePage = c.codePage;
    return c;
}

// The two characters tested first lie outside the table's ranges and have fixed masks. For the
// rest, base adds up the lengths of the ranges passed: 0x0E01 is entry 1632 + 1 = 1633. A result
// of 0 means no code page is known to hold the character.
uint32_t CharCodePageMask(char16_t ch) {
    if (ch == 0x2116) return 0x20004;
    if (ch == 0x2122) return 0x1FF;
    size_t base = 0;
    for (const CharRange& range : kTableRanges) {
        if (ch >= range.first && ch <= range.last) {
            return CodePageMaskTable()[base + (ch - range.first)];
        }
        base += static_cast<size_t>(range.last - range.first + 1);
    }
    return 0;
}

}  // namespace mw

// ---------------------------------------------------------------------------
// The import's font operations

namespace mw {

namespace {

bool IsWordNs(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kWordprocessingmlMain) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
}

}  // namespace

void CImport::InitCodePageMasks() {
    fonts_.InitCodePageMasks();
}

uint32_t CImport::FontIndexByName(std::u16string_view name) {
    return fonts_.FontIndexByName(name);
}

uint32_t CImport::FindOrAddFontByName(std::u16string_view name) {
    return fonts_.FindOrAddFontByName(name);
}

uint32_t CImport::FindOrAddFont() {
    return fonts_.FindOrAddFont();
}

// Must run before any other part is being read, or it throws. The default fonts come after the
// table, so that a matching font from the document is reused instead of being added twice.
void CImport::ReadFontTable() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    fontsSeen_ = false;
    ReadPartStep(mainParts_[kFontTablePart].name, kPhaseFontTable, &CImport::OnFontsElement);
    fonts_.SetupDefaultFonts(styleCharAttrs_);
    fontTableRead_ = true;
    // The token lists of styles and list levels name fonts too.
    fontIndexByName_ = [this](const std::u16string& name) { return FontIndexByName(name); };
}

void CImport::OnFontsElement() {
    // Only the first fonts element is read; fontsSeen_ makes a second one in the part pass without
    // handlers.
    if (!CurrentIsW(ElementCode::fonts) || fontsSeen_) return;
    fontsSeen_ = true;
    PushHandlerPair(&CImport::OnFontElement, &CImport::PopHandler);
}

void CImport::OnFontElement() {
    if (!CurrentIsW(ElementCode::font)) return;
    // Starts from a fresh record, so nothing of the previous font carries over. A font without a
    // name pushes no handlers, which means its children are not read and nothing is appended.
    fonts_.current = FontRecord::Default(u"", fonts_.deviceContext);
    if (!FindAttribute(AttributeCode::name) || cursor_.value.empty()) return;
    fonts_.current.SetFaceName(cursor_.value);
    PushHandlerPair(&CImport::OnFontChild, &CImport::OnFontEnd);
}

// Each child changes one aspect of current, and values that cannot be read leave it as it was.
// Family and pitch share a byte but use separate masks, so their elements may come in either
// order.
void CImport::OnFontChild() {
    if (!IsWordNs(CurrentNs())) return;
    FontRecord& r = fonts_.current;
    const bool strictElement =
        CurrentNs() == static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::charset:
            while (NextAttribute()) {
                if (cursor_.code == static_cast<int32_t>(AttributeCode::characterSet)) {
                    int32_t charset = 0;
                    if (CharsetNameToCharset(cursor_.value, &charset) && charset > 0) {
                        r.charset = static_cast<uint8_t>(charset & 0xFF);
                    }
                } else if (cursor_.code == static_cast<int32_t>(AttributeCode::val) &&
                           strictElement &&
                           cursor_.ns ==
                               static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain)) {
                    uint32_t v = 0;
                    if (ParseHexDigits(cursor_.value, &v, 2) ||
                        ParseUnsignedDecimal(cursor_.value, &v)) {
                        r.charset = static_cast<uint8_t>(v & 0xFF);
                    }
                }
            }
            return;
        case ElementCode::family:
            if (FindAttribute(AttributeCode::val)) {
                uint8_t family = 0;
                const std::u16string& v = cursor_.value;
                if (v == u"decorative") {
                    family = platform::kFamilyDecorative;
                } else if (v == u"modern") {
                    family = platform::kFamilyModern;
                } else if (v == u"roman") {
                    family = platform::kFamilyRoman;
                } else if (v == u"script") {
                    family = platform::kFamilyScript;
                } else if (v == u"swiss") {
                    family = platform::kFamilySwiss;
                }
                if (family != 0) {
                    // The mask keeps the pitch bits and clears the old family. An unknown word
                    // leaves family at 0 and skips this line, so the former value stays.
                    r.pitchAndFamily = static_cast<uint8_t>((r.pitchAndFamily & ~0xF4) | family);
                }
            }
            return;
        case ElementCode::pitch:
            if (FindAttribute(AttributeCode::val)) {
                int32_t pitch = -1;
                if (cursor_.value == u"default") {
                    pitch = 0;
                } else if (cursor_.value == u"fixed") {
                    pitch = 1;
                } else if (cursor_.value == u"variable") {
                    pitch = 2;
                }
                if (pitch >= 0) {
                    // Only the two low bits are replaced: 0x12 with "fixed" becomes 0x11.
                    r.pitchAndFamily = static_cast<uint8_t>((r.pitchAndFamily & ~0x3) | pitch);
                }
            }
            return;
        case ElementCode::sig:
            while (NextAttribute()) {
                uint32_t* word = nullptr;
                switch (static_cast<AttributeCode>(cursor_.code)) {
                    case AttributeCode::usb0:
                        word = &r.signature.usb[0];
                        break;
                    case AttributeCode::usb1:
                        word = &r.signature.usb[1];
                        break;
                    case AttributeCode::usb2:
                        word = &r.signature.usb[2];
                        break;
                    case AttributeCode::usb3:
                        word = &r.signature.usb[3];
                        break;
                    case AttributeCode::csb0:
                        word = &r.signature.csb[0];
                        break;
                    case AttributeCode::csb1:
                        word = &r.signature.csb[1];
                        break;
                    default:
                        break;
                }
                uint32_t v = 0;
                // A word is stored only if its attribute is known and its text parses as
                // hexadecimal with the limit of 8 digits. These values last only if
                // CompleteCharsetInfo does not find the face installed.
                if (word != nullptr && ParseHexDigits(cursor_.value, &v, 8)) *word = v;
            }
            return;
        default:
            return;
    }
}

// Appends without searching first, so two font elements with the same name give two records.
// Look-ups by name alone then return the earlier one.
void CImport::OnFontEnd() {
    fonts_.AppendFontRecord(fonts_.current, false);
}

// Gives Choose a hint for characters whose direction is open. It returns 0 when the paragraph has
// no run yet, or the run has no usable format.
uint8_t CImport::LastRunCharsetOfParagraph() const {
    if (store_ == nullptr || store_->runs.empty()) return 0;
    const TextRun& run = store_->runs.back();
    // A run that ends at or before the last paragraph end belongs to earlier text and must not
    // influence this paragraph.
    if (run.End() <= store_->lastParagraphEnd) return 0;
    if (run.format == 0 || run.format > store_->charFormats.size()) return 0;
    // Run formats are numbered from 1, with 0 for none.
    return store_->charFormats[run.format - 1u].bytes[HostCharFormat::kCharset];
}

// The format is flushed while choice still holds the old values, and only then is the new choice
// stored. A difference in code page alone does not start a new run. The character is returned
// unchanged.
char16_t CImport::SelectRunFont(char16_t ch) {
    FontChoice next = fonts_.Choose(charAttrs_, ch, (stateFlags_ & kStateListSuppress) != 0,
                                    LastRunCharsetOfParagraph());
    const FontChoice& current = fonts_.choice;
    if (next.fontIndex != current.fontIndex || next.effectiveCharset != current.effectiveCharset ||
        next.language != current.language) {
        FlushCharFormat(0);
        if (next.effectiveCharset == kCharsetLeftBidi) next.effectiveCharset = kCharsetAnsi;
    }
    fonts_.choice = next;
    return ch;
}

// Inserts one character with attributes of its own. The flushes before and after keep it in a
// separate run, and the saved attributes are put back at the end, so following text is not
// affected. font is a one-based number; 0 or a number beyond the list means no font was given.
void CImport::InsertSymbol(char16_t ch, uint32_t font, uint32_t size, uint8_t checkBox) {
    FlushCharFormat(0);
    const CharAttrSet saved = charAttrs_;
    CharAttrSet& a = charAttrs_;
    a.flags &= ~kRunCaps;
    const bool privateUse = ch >= 0xF020 && ch <= 0xF0FF;
    if (font != 0 && font <= fonts_.Records().size()) {
        // Every slot gets the font and every theme entry is switched off, because Choose picks the
        // slot by character and would let a theme font win.
        a.fonts.fonts.fill(font - 1);
        a.fonts.themeFonts.fill(-1);
        if (privateUse || fonts_.Records()[font - 1].charset == kCharsetSymbol) {
            a.flags |= kRunSymbol;
            // Symbol characters are taken by their low byte, so 0xF0FC and 0x00FC both use entry
            // 0xFC. A character from 0x100 upwards outside the private range stays as it is.
            if (privateUse || ch < 0x100) ch = kWindows1252[ch & 0xFF];
        }
    } else {
        // The search for a font with check-box glyphs is requested only when no usable font was
        // named.
        if (checkBox != 0) a.flags |= kRunCheckBoxRequest;
        if (privateUse) {
            ch = kWindows1252[ch & 0xFF];
            a.flags |= kRunSymbol;
        }
    }
    if (size != 0) {
        a.size = size;
        a.csSize = size;
    }
    InsertText(&ch, 1);
    FlushCharFormat(0);
    charAttrs_ = saved;
}

}  // namespace mw
