// The font records of an import and the list that holds them: names and
// their normalisation, the look-ups by name, and the default fonts.
#include "import/text/fonts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/host_records.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Lengths are compared before any folding, so a name of another length never reaches
// FontNamesEqual. FindSpecialFont therefore cuts a name to the length of a prefix row before it
// asks here.
bool FoldedEqual(std::u16string_view a, std::u16string_view b) {
    // Names compared are most often equal as they stand.
    if (a.size() != b.size()) return false;
    // An empty view may carry a null data pointer, which memcmp must not be given even for zero
    // bytes, so two empty names are settled first.
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) {
        return true;
    }
    return platform::FontNamesEqual(a, b);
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
    // Read for prefix rows only. A value other than zero makes the text behind the prefix count,
    // and kPrefixStrict decides whether an unsuitable rest rejects the row.
    uint8_t flags;
    SpecialEffect effect;
    std::u16string_view other;  // the other form of a Japanese name
};

constexpr uint8_t kPrefixStrict = 0x4;

// The order matters: the first accepted row wins. "Wingdings-Regular" begins with the earlier
// "Wingdings" row, and only the strict flag there (6 contains 4) lets the search reach its own
// row. Records store positions in this table, so AltName depends on the same order.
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
        // For "Wingdings 2" the rest is " 2", a blank and a digit, so the row fits. For
        // "Wingdings-Regular" it is "-Regular", which fails and is strict, so the loop goes on.
        // "MvFntBold" fails too, but its row is not strict and still takes it.
        const std::u16string_view rest = name.substr(row.name.size());
        const bool suffixOk = rest.empty() || IsDigit1To9(rest[0]) ||
                              (rest.size() >= 2 && rest[0] == u' ' && IsDigit1To9(rest[1]));
        if (suffixOk || (row.flags & kPrefixStrict) == 0) return &row;
    }
    return nullptr;
}

// SetAlternativeNames turns a charset outside this list into 0. Charset 78 is absent because it is
// mapped to kCharsetShiftJis before the test.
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

}  // namespace

// ---------------------------------------------------------------------------
// FontRecord

static_assert(sizeof(FontRecord) <= 96, "a document may hold a million font records");
// The byte holds the row number plus one, with 0 for no row, so the last row plus one must fit as
// well.
static_assert(std::size(kSpecialFonts) < 255, "a row number fits the record's byte");

FontRecord FontRecord::Default(std::u16string_view name) {
    FontRecord r;
    r.SetFaceName(name);
    return r;
}

std::u16string_view FontRecord::FaceName() const {
    return std::u16string_view(faceName_.data(), faceNameLength_);
}

// The other name is not copied into the record but read from the table. "MS Gothic" is row 6, is
// stored as 7, and is read back from row 6; the view stays valid after the record is gone.
std::u16string_view FontRecord::AltName() const {
    return altNameRow_ == 0 ? std::u16string_view() : kSpecialFonts[altNameRow_ - 1].other;
}

// Copies up to the first zero unit or kFontNameMaxLength units, whichever comes first. The name
// must not be a view of this record's own face name, because the array is cleared before the copy.
// That clearing also matters to ToCharFormat, which writes the whole array and not just the stored
// length.
void FontRecord::SetFaceName(std::u16string_view name) {
    faceName_.fill(0);
    size_t n = 0;
    const size_t limit = std::min(name.size(), kFontNameMaxLength);
    while (n < limit && name[n] != 0) {
        faceName_[n] = name[n];
        ++n;
    }
    faceNameLength_ = static_cast<uint8_t>(n);
}

// A name too long to be stored cannot match. The test for an empty other name keeps a record
// without one from matching an empty name through it.
bool FontRecord::MatchesName(std::u16string_view name) const {
    if (name.size() >= kFontNameUnits) return false;
    const std::u16string_view alt = AltName();
    return FoldedEqual(FaceName(), name) || (!alt.empty() && FoldedEqual(alt, name));
}

// Brings charset, weight, pitch and sometimes the face name into the form the look-ups expect. It
// must run before the record enters the list, since the name chains read the names once and do not
// notice later changes.
void FontRecord::SetAlternativeNames(bool keepCharset) {
    altNameRow_ = 0;
    uint8_t mapped = charset == 78 ? kCharsetShiftJis : charset;
    if (!IsKeptCharset(mapped)) mapped = 0;
    const bool specific = mapped != 0;
    // The cast makes negative weights large, so -1 becomes 65535 and is reset to 0 like any weight
    // above 900.
    if (static_cast<uint16_t>(weight) > 900) weight = 0;
    // A record without a name has its weight checked but keeps its charset as read, even one such
    // as 78.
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
            altNameRow_ = static_cast<uint8_t>(row - kSpecialFonts + 1);
            break;
        case kEffectLineDraw:
            symbol = true;
            break;
        case kEffectTimes:
            pitchAndFamily = 18;
            break;
        case kEffectWingdingsPrefix: {
            // Only the nine letters of the prefix are rewritten, which settles their case and
            // keeps the suffix: "WINGDINGS 3" becomes "Wingdings 3". SetFaceName would cut the
            // suffix off.
            constexpr std::u16string_view kName = u"Wingdings";
            std::copy(kName.begin(), kName.end(), faceName_.begin());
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
    // A pitch that was already given stays; one is filled in only when none of these bits is set.
    if ((pitchAndFamily & 0x0B) == 0) {
        pitchAndFamily |=
            row->effect == kEffectLineDraw ? platform::kFixedPitch : platform::kVariablePitch;
    }
    // Charsets 0 and 1 count as undecided and give way to the symbol charset. A definite one
    // stays, so a symbol font marked 204 remains 204.
    if (!(specific && mapped != 1)) charset = kCharsetSymbol;
}

void FontRecord::ToCharFormat(HostCharFormat& out) const {
    // Every byte of the record is written: the fixed fields, the attribute
    // bytes (zero) and the face name in UTF-16LE, which is the native layout.
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is the native layout");
    // The wide name has to end exactly where the record ends, or the last copy would leave bytes
    // unset or run past the buffer.
    static_assert(HostCharFormat::kWideFaceName + sizeof(faceName_) == HostCharFormat::kSize);
    uint8_t* b = out.bytes.data();
    hostfmt::St16(b, static_cast<uint16_t>(height));
    hostfmt::St16(b + 2, static_cast<uint16_t>(width));
    hostfmt::St16(b + 4, static_cast<uint16_t>(escapement));
    hostfmt::St16(b + 6, static_cast<uint16_t>(orientation));
    hostfmt::St16(b + HostCharFormat::kWeight, static_cast<uint16_t>(weight));
    b[HostCharFormat::kItalic] = italic;
    b[HostCharFormat::kUnderline] = underline;
    b[HostCharFormat::kStrikeOut] = strikeOut;
    b[HostCharFormat::kCharset] = charset;
    b[14] = outPrecision;
    b[15] = clipPrecision;
    b[16] = quality;
    b[HostCharFormat::kPitchFamily] = pitchAndFamily;
    std::memset(b + HostCharFormat::kFaceName, 0,
                HostCharFormat::kWideFaceName - HostCharFormat::kFaceName);
    std::memcpy(b + HostCharFormat::kWideFaceName, faceName_.data(), sizeof(faceName_));
}

// ---------------------------------------------------------------------------
// ImportFonts: the list and its look-ups

ImportFonts::ImportFonts() {
    records_.reserve(10);
    InitCodePageMasks();
}

// Returns the new count, which is the record's one-based number; callers that need an index
// subtract one. The names are settled first because CompleteCharsetInfo looks the face up by them.
uint32_t ImportFonts::AppendFontRecord(FontRecord record, bool keepCharset) {
    record.SetAlternativeNames(keepCharset);
    record.CompleteCharsetInfo();
    records_.push_back(record);
    ++revision_;
    return static_cast<uint32_t>(records_.size());
}

// An FNV-1a hash over UTF-16 units with ASCII letters folded, so "Arial" and "ARIAL" start probing
// at the same slot.
uint32_t ImportFonts::NameChains::NameHash(std::u16string_view name) {
    uint32_t h = 2166136261u;
    for (const char16_t c : name) {
        // a to z lose bit 5 (to A to Z); no branch, as names mix cases.
        const uint32_t u = c;
        h = (h ^ (u ^ (static_cast<uint32_t>(u - u'a' < 26u) << 5))) * 16777619u;
    }
    return h;
}

namespace {

std::u16string_view ChainName(const FontRecord& r, bool alt) {
    return alt ? r.AltName() : r.FaceName();
}

}  // namespace

// Probes linearly for the slot of a name, or the free slot where it belongs. The slot count must
// be a power of two for the mask, and one slot must be free or the loop would not end. Slots hold
// no text: the name is read from the chain's first record.
size_t ImportFonts::NameChains::Find(const std::vector<FontRecord>& records,
                                     std::u16string_view name, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.head == kNone ||
            (slot.hash == hash && FoldedEqual(ChainName(records[slot.head], alt), name))) {
            return i;
        }
    }
}

// Doubles the slots, starting at 16. Each old slot stands for a different name, so it moves to the
// next free place without comparing names, using its stored hash.
void ImportFonts::NameChains::Grow() {
    std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.head == kNone) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].head != kNone) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// Indexes must arrive in rising order, because each is hung on the tail and VisitMerged relies on
// sorted chains.
void ImportFonts::NameChains::Add(const std::vector<FontRecord>& records, uint32_t index,
                                  std::u16string_view name) {
    if (name.empty()) return;
    if (next_.size() <= index) next_.resize(index + 1, kNone);
    // Growing comes before Find, as it would invalidate the slot reference. At most half the slots
    // are used: with 16 slots the ninth name gives 18 > 16 and doubles them.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = NameHash(name);
    Slot& slot = slots_[Find(records, name, hash)];
    if (slot.head == kNone) {
        slot = {index, index, hash};
        ++used_;
    } else {
        next_[slot.tail] = index;
        slot.tail = index;
    }
}

uint32_t ImportFonts::NameChains::First(const std::vector<FontRecord>& records,
                                        std::u16string_view name, uint32_t hash) const {
    if (used_ == 0 || name.empty()) return kNone;
    return slots_[Find(records, name, hash)].head;
}

// Brings both chains up to date with records appended since the last call. Look-ups call it first,
// or they would miss the newest records.
void ImportFonts::SyncNameIndex() {
    byAlt_.alt = true;
    for (; indexed_ < records_.size(); ++indexed_) {
        const FontRecord& r = records_[indexed_];
        const uint32_t index = static_cast<uint32_t>(indexed_);
        byFace_.Add(records_, index, r.FaceName());
        byAlt_.Add(records_, index, r.AltName());
    }
}

// Visits two sorted chains as one sorted sequence and stops when visit returns true. Chains 1, 4
// and 2, 4 give 1, 2, 4: an index in both is visited once. This keeps list order decisive,
// whichever name matched.
template <typename Visit>
bool ImportFonts::VisitMerged(uint32_t a, const NameChains& bChains, uint32_t b,
                              Visit visit) const {
    constexpr uint32_t kNone = NameChains::kNone;
    // The same chain given twice is walked once.
    if (&bChains == &byFace_ && b == a) b = kNone;
    while (a != kNone || b != kNone) {
        uint32_t next;
        if (b == kNone || (a != kNone && a < b)) {
            next = a;
            a = byFace_.Next(a);
        } else if (a == kNone || b < a) {
            next = b;
            b = bChains.Next(b);
        } else {
            next = a;
            a = byFace_.Next(a);
            b = bChains.Next(b);
        }
        if (visit(next)) return true;
    }
    return false;
}

// Returns a zero-based index, unlike FindOrAddFontByName. The charset plays no part in the match,
// and an unknown name gets a plain default record that has not been normalised.
uint32_t ImportFonts::FontIndexByName(std::u16string_view name) {
    // The stored face name holds at most 31 characters, so a longer name is
    // looked up by what would be stored for it.
    const std::u16string_view cut = name.substr(0, std::min(name.size(), kFontNameMaxLength));
    // A run often names one font in several slots. Records keep their names
    // and are only appended, so the first match of a name stays the first.
    if (lastNamedIndex_ < records_.size() && std::u16string_view(lastName_) == cut) {
        return lastNamedIndex_;
    }
    SyncNameIndex();
    uint32_t found = 0;
    const uint32_t hash = NameChains::NameHash(cut);
    if (!VisitMerged(byFace_.First(records_, cut, hash), byAlt_, byAlt_.First(records_, cut, hash),
                     [&](uint32_t i) {
            found = i;
            return records_[i].MatchesName(cut);
        })) {
        records_.push_back(FontRecord::Default(cut));
        ++revision_;
        found = static_cast<uint32_t>(records_.size() - 1);
    }
    lastName_.assign(cut);
    lastNamedIndex_ = found;
    return found;
}

// Returns a one-based number. The wanted name is normalised first, so its other form and charset
// take part in the search. The first record with the symbol charset or the wanted charset wins;
// failing that, the fallbacks below apply before a record is added.
uint32_t ImportFonts::FindOrAddFontByName(std::u16string_view name) {
    FontRecord record = FontRecord::Default(name);
    record.SetAlternativeNames(false);
    SyncNameIndex();
    const uint32_t byAlt = byFace_.First(records_, record.AltName());
    int64_t first = -1;
    int64_t lastAnsi = -1;
    uint32_t found = 0;
    if (VisitMerged(byFace_.First(records_, record.FaceName()), byFace_, byAlt, [&](uint32_t i) {
            const FontRecord& r = records_[i];
            found = i;
            if (r.charset == kCharsetSymbol || r.charset == record.charset) return true;
            // The first miss is kept in first even when it is ANSI; lastAnsi covers later misses
            // only. If kCharsetShiftJis is wanted and indexes 3, 5 and 8 have charsets 134, ANSI
            // and ANSI, lastAnsi ends as 8 and the result is 9.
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

// Looks for current by either name form together with its charset, and returns a zero-based index.
// A match without pitch and family takes them from current.
uint32_t ImportFonts::FindOrAddFont() {
    SyncNameIndex();
    const std::u16string_view name = current.FaceName();
    uint32_t found = 0;
    const uint32_t hash = NameChains::NameHash(name);
    if (VisitMerged(byFace_.First(records_, name, hash), byAlt_, byAlt_.First(records_, name, hash),
                    [&](uint32_t i) {
            FontRecord& r = records_[i];
            found = i;
            return r.MatchesName(name) && r.charset == current.charset;
        })) {
        FontRecord& r = records_[found];
        if (r.pitchAndFamily == 0 && current.pitchAndFamily != 0) {
            r.pitchAndFamily = current.pitchAndFamily;
            ++revision_;
        }
        return found;
    }
    return AppendFontRecord(current, false) - 1;
}

// Run this after the document's fonts are in the list, so that matching records are reused.
// defaultFont is zero-based, while checkBoxFont is one-based and uses 0 for no font with check-box
// glyphs.
void ImportFonts::SetupDefaultFonts(CharAttrSet& defaults) {
    current = FontRecord::Default(u"Times New Roman");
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

// ---------------------------------------------------------------------------
// The import's look-ups

uint32_t CImport::FontIndexByName(std::u16string_view name) {
    return fonts_.FontIndexByName(name);
}

uint32_t CImport::FindOrAddFontByName(std::u16string_view name) {
    return fonts_.FindOrAddFontByName(name);
}

uint32_t CImport::FindOrAddFont() {
    return fonts_.FindOrAddFont();
}

}  // namespace mw
