// The content of a run in the content pass: its properties into the current
// run attributes, its text and special characters into the story, the runs
// recorded for the host, the bidirectional wrappers, and the reduced readers
// of a comment's plain text.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/code_page.h"
#include "common/colour.h"
#include "common/language_tag.h"
#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/run_values.h"
#include "import/props/value_tables.h"
#include "import/text/run_format.h"

namespace mw {

namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kTab = 0x0009;
// InsertUnits drops units below 0x20 other than tab, so a control character inside w:t does not
// turn into one of these marks. They are written for their own elements instead.
constexpr char16_t kLineBreak = 0x000B;
constexpr char16_t kPageBreak = 0x000C;
constexpr char16_t kColumnBreak = 0x000E;
constexpr char16_t kSoftHyphen = 0x001F;
// Closes an embedding as well as an override, so w:dir and w:bdo share it.
constexpr char16_t kPopDirectional = 0x202C;

// Breaks (w:br w:type).
constexpr int32_t kBreakColumn = 0;
constexpr int32_t kBreakPage = 1;
constexpr int32_t kBreakTextWrapping = 2;

bool IsPlaceholder(char16_t c) {
    // These are the Unicode noncharacters of the basic plane. Those of the higher planes, whose
    // code points end in FFFE or FFFF, are caught where surrogate pairs are joined.
    return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
}
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The number of leading units of [p, p + n) that are tabs or in 0x20..0x7F:
// the characters text takes as they stand. Four units at a time while all
// four are in 0x20..0x7F, then one at a time.
size_t KeptAsciiPrefix(const char16_t* p, size_t n) {
    constexpr uint64_t kHigh = 0xFF80FF80FF80FF80ull;  // set in a unit of 0x80 or above
    constexpr uint64_t kLift = 0x0060006000600060ull;  // takes 0x20..0x7F to 0x80..0xDF
    constexpr uint64_t kSign = 0x0080008000800080ull;
    // A tab ends the fast loop, because 0x09 + 0x60 is 0x69 and leaves the sign bit clear. The
    // slow loop accepts it and then takes the rest one unit at a time. Its subtraction wraps for
    // units below 0x20, so 0x0A becomes 0xFFEA and fails the single comparison.
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        // No unit is 0x80 or above, so adding kLift carries out of no unit.
        if ((w & kHigh) != 0 || ((w + kLift) & kSign) != kSign) break;
    }
    while (i < n && (static_cast<char16_t>(p[i] - 0x20) < 0x60 || p[i] == kTab)) ++i;
    return i;
}

// The run flag set by an on/off run property; 0 for other elements.
uint32_t RunFlagOf(ElementCode code) {
    switch (code) {
        case ElementCode::b:
            return kRunBold;
        case ElementCode::bCs:
            return kRunBoldCs;
        case ElementCode::i:
            return kRunItalic;
        case ElementCode::iCs:
            return kRunItalicCs;
        case ElementCode::caps:
            return kRunCaps;
        case ElementCode::smallCaps:
            return kRunSmallCaps;
        case ElementCode::strike:
            return kRunStrike;
        case ElementCode::dstrike:
            return kRunDoubleStrike;
        case ElementCode::noProof:
            return kRunNoProof;
        case ElementCode::vanish:
            return kRunVanish;
        case ElementCode::rtl:
            return kRunRtl;
        case ElementCode::cs:
            return kRunCs;
        case ElementCode::specVanish:
            return kRunSpecVanish;
        default:
            return 0;
    }
}

// 0.299 R + 0.587 G + 0.114 B of a COLORREF is 60 or less.
bool IsDarkColour(uint32_t colour) {
    const uint32_t r = colour & 0xFF;
    const uint32_t g = (colour >> 8) & 0xFF;
    const uint32_t b = (colour >> 16) & 0xFF;
    // The weights add up to 0x01010101, so white gives exactly 0xFFFFFFFF and the sum cannot
    // overflow. The top byte is then the brightness from 0 to 255, and the comparison accepts up
    // to 0x3C, which is 60. Pure blue gives 29 and is dark; pure red gives 76 and is not.
    const uint32_t sum = r * 5036060u + g * 9886846u + b * 1920103u;
    return (sum & 0xFF000000u) < 0x3C000001u;
}

}  // namespace

// ---------------------------------------------------------------------------
// Run content

void CImport::ReadRunContent() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::t:
        case ElementCode::delText:
            // Text of a field nested in a formula becomes the formula's
            // operand although it does not reach the story.
            if (!CanInsertText() && !FieldTakesFormulaOperand()) return;
            // The characters that follow are sent to InsertText until the end of the element,
            // where ClearTextHandler takes the handler away again. Deleted text goes the same way
            // as normal text.
            charactersHandler_ = &CImport::InsertText;
            PushEndHandler(&CImport::ClearTextHandler);
            return;
        case ElementCode::tab:
            AppendSpecialChar(kTab);
            return;
        case ElementCode::br:
            OnBreak();
            return;
        case ElementCode::cr:
            if (!CanInsertText()) return;
            SelectRunFont(kLineBreak);
            AppendChar(kLineBreak, true);
            FlushCharFormat(0);
            return;
        case ElementCode::softHyphen:
            AppendSpecialChar(kSoftHyphen);
            return;
        // Written as a plain hyphen, and through InsertText rather than AppendSpecialChar, so it
        // can also become part of a formula's operand.
        case ElementCode::noBreakHyphen: {
            const char16_t hyphen = u'-';
            InsertText(&hyphen, 1);
            return;
        }
        case ElementCode::sym:
            OnSym();
            return;
        case ElementCode::pgNum:
            BeginStoryField(0, false, true);
            return;
        case ElementCode::fldChar:
            OnFieldChar();
            return;
        case ElementCode::instrText:
        case ElementCode::delInstrText:
            OnInstrText();
            return;
        case ElementCode::drawing:
            if (CanInsertText()) OnDrawing();
            return;
        case ElementCode::object:
            if (CanInsertText()) BeginObject();
            return;
        case ElementCode::pict:
            // IsWordmlNamespace accepts more than one namespace, but a picture is read only from
            // the main one.
            if (CurrentNs() == static_cast<int32_t>(NamespaceId::kWordprocessingmlMain) &&
                CanInsertText()) {
                BeginPict();
            }
            return;
        case ElementCode::rPr:
            PushHandlerPair(&CImport::ReadRunProperties, &CImport::EndRunProperties);
            return;
        default:
            return;
    }
}

void CImport::OnBreak() {
    // A break without a type is a line break. A type with an unknown name leaves the method
    // without writing anything.
    int32_t type = kBreakTextWrapping;
    if (FindAttribute(AttributeCode::type)) {
        if (cursor_.value == u"column") {
            type = kBreakColumn;
        } else if (cursor_.value == u"page") {
            type = kBreakPage;
        } else if (cursor_.value != u"textWrapping") {
            return;
        }
    }
    switch (type) {
        case kBreakTextWrapping:
            AppendSpecialChar(kLineBreak);
            break;
        case kBreakPage:
            AppendSpecialChar(kPageBreak);
            // The text after a page or column break may stand in an area of another width, so the
            // width is worked out anew. A line break does not need this.
            UpdateTextAreaWidth();
            break;
        default:
            AppendSpecialChar(kColumnBreak);
            UpdateTextAreaWidth();
            break;
    }
}

bool CImport::CanInsertText() {
    // Hidden text is left out of the story altogether rather than stored with a hidden attribute.
    // Otherwise the open fields decide.
    if ((charAttrs_.flags & kRunVanish) != 0) return false;
    return FieldStackAllowsText();
}

void CImport::AppendSpecialChar(char16_t c) {
    if (store_ == nullptr || !CanInsertText()) return;
    // The font must be chosen for this character before it is appended, and the flush records it
    // as part of a run at once.
    SelectRunFont(c);
    AppendChar(c, true);
    FlushCharFormat(0);
}

namespace {

// The units of UTF-16 text, as InsertUnits reads them.
struct Utf16Units {
    const char16_t* at;
    const char16_t* end;
    // Take() may be called only while this is false, since it reads without checking the end.
    bool Done() const { return at == end; }
    char16_t Take() { return *at++; }
    // The low surrogate that follows, taken; false when none does.
    bool TakeLowSurrogate(char16_t* low) {
        if (at == end || !IsLowSurrogate(*at)) return false;
        *low = *at++;
        return true;
    }
    // Appends the kept ASCII characters that follow, taken.
    void TakeKeptAscii(std::u16string& text) {
        const size_t kept = KeptAsciiPrefix(at, static_cast<size_t>(end - at));
        text.append(at, kept);
        at += kept;
    }
};

// The UTF-16 units of UTF-8 text (as AppendUtf8AsUtf16 gives them),
// decoded as they are read.
struct Utf8Units {
    const unsigned char* at;
    const unsigned char* end;
    char16_t low = 0;  // of a character above U+FFFF whose high half was taken
    // A character above U+FFFF gives two units from one decoding step. While its low half waits
    // the text is not finished, even if all bytes are used up.
    bool Done() const { return at == end && low == 0; }
    char16_t Take() {
        if (low != 0) {
            const char16_t c = low;
            low = 0;
            return c;
        }
        uint32_t cp = 0;
        at += platform::DecodeUtf8(at, static_cast<size_t>(end - at), &cp);
        if (cp < 0x10000) return static_cast<char16_t>(cp);
        // For U+1F600 the remainder is 0xF600: its low ten bits, 0x200, give the low half 0xDE00,
        // kept for the next call, and the upper bits, 0x3D, give the high half 0xD83D returned
        // now.
        cp -= 0x10000;
        low = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return static_cast<char16_t>(0xD800 + (cp >> 10));
    }
    bool TakeLowSurrogate(char16_t* out) {
        if (low == 0) return false;
        *out = low;
        low = 0;
        return true;
    }
    void TakeKeptAscii(std::u16string& text) {
        // A waiting low half has to come out before any of the bytes behind it.
        if (low != 0) return;
        // Kept ASCII (0x20..0x7F and tab), checked and widened eight bytes
        // at a time into a chunk on the stack that is appended when full or
        // at the end: each unit is written to the text once, and the text
        // grows by what was kept rather than by all the bytes that are left.
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        constexpr size_t kChunk = 512;
        char16_t chunk[kChunk];
        const unsigned char* p = at;
        char16_t* w = chunk;
        for (;;) {
#if defined(__SSE2__)
            // Sixteen bytes at a time where the target has 16-byte vectors:
            // a byte above 0x1F as a signed byte is one of 0x20..0x7F.
            const auto widen16 = [](const unsigned char* from, char16_t* to) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                // Bytes of 0x80 and above are negative as signed bytes and fail the same
                // comparison, so one test covers both ends of the range.
                if (_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F))) != 0xFFFF) {
                    return false;
                }
                // Interleaving with zero bytes turns each byte into a 16-bit unit of the same
                // value, the first eight in one store and the last eight in the other.
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
                return true;
            };
            for (; end - p >= 16; p += 16, w += 16) {
                // The chunk is emptied as soon as sixteen more units would not fit, so the store
                // below stays inside it.
                if (w > chunk + kChunk - 16) {
                    text.append(chunk, static_cast<size_t>(w - chunk));
                    w = chunk;
                }
                if (!widen16(p, w)) break;
            }
            // A rest of fewer than sixteen bytes behind at least as many
            // taken into the chunk: the last sixteen bytes are checked and
            // widened in one step, the units of those already taken written
            // again as they were.
            const ptrdiff_t rest = end - p;
            if (rest > 0 && rest < 16 && p - at >= 16 - rest && w - chunk >= 16 - rest &&
                w + rest <= chunk + kChunk && widen16(end - 16, w - (16 - rest))) {
                p = end;
                w += rest;
            }
#endif
            for (; end - p >= 8; p += 8, w += 8) {
                if (w > chunk + kChunk - 8) {
                    text.append(chunk, static_cast<size_t>(w - chunk));
                    w = chunk;
                }
                // Subtracting 0x20 sets the top bit of a byte below it: 0x09 becomes 0xE9. A
                // borrow into the next byte can only start at such a byte, so the test as a whole
                // gives no false alarm.
                uint64_t bytes;
                std::memcpy(&bytes, p, sizeof bytes);
                // A byte of 0x80 or above, or one below 0x20.
                if (((bytes | ((bytes - 0x20 * kOnes) & ~bytes)) & kHigh) != 0) break;
                platform::WidenAscii8(bytes, w);
            }
            // One byte is taken singly, then the outer loop tries the wide steps again, so a tab
            // costs only one slow step. The first byte that is neither kept ASCII nor a tab ends
            // the scan and is left for Take().
            if (p == end || !((*p >= 0x20 && *p < 0x80) || *p == kTab)) break;
            if (w == chunk + kChunk) {
                text.append(chunk, kChunk);
                w = chunk;
            }
            *w++ = *p++;
        }
        // The rest of the chunk is appended before the read position moves, so at and the text
        // agree again when the method returns.
        text.append(chunk, static_cast<size_t>(w - chunk));
        at = p;
    }
};

}  // namespace

// One filter for both encodings: control characters other than tab are dropped, while
// noncharacters and unpaired surrogates become spaces. The caller must have checked store_ and
// must flush afterwards, since the appended text is not yet covered by a run.
template <typename Units>
void CImport::InsertUnits(Units& units) {
    std::u16string& text = store_->text;
    // The font choice depends on a character below 0x80 only through its
    // range, and nothing it reads changes while text is appended. So once a
    // repeat of the choice for such a character would keep it (it consumed no
    // check-box request), the next such characters would choose exactly the
    // same and skip the call.
    bool asciiSteady = false;
    while (!units.Done()) {
        char16_t c = units.Take();
        if (c < 0xD800 || c > 0xDFFF) {
            if (c < 0x20 && c != kTab) continue;
            if (IsPlaceholder(c)) c = kSpace;
            if (c < 0x80) {
                if (!asciiSteady) {
                    SelectRunFont(c);
                    // The character that made the choice is still appended singly; the bulk path
                    // starts with the next one.
                    asciiSteady = fonts_.AsciiRepeatKeepsChoice();
                    text.push_back(c);
                    continue;
                }
                // Steady: the kept ASCII characters that follow go in at once
                // (c may be a placeholder turned into a space).
                text.push_back(c);
                units.TakeKeptAscii(text);
                continue;
            }
            // A character outside ASCII may bring another font, so the next ASCII character has to
            // choose again.
            asciiSteady = false;
            // The character SelectRunFont returns is stored, not c itself, so the choice can put
            // another one in its place. For ASCII the result is ignored.
            text.push_back(SelectRunFont(c));
            continue;
        }
        asciiSteady = false;
        char16_t low = 0;
        if (IsHighSurrogate(c) && units.TakeLowSurrogate(&low)) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            const uint32_t codePoint = 0x10000u + ((uint32_t(c) - 0xD800u) << 10) + (low - 0xDC00u);
            // D83F DFFE gives U+1FFFE, a noncharacter. Both halves are already taken, so the pair
            // falls through to a single space.
            if ((codePoint & 0xFFFEu) != 0xFFFEu) {
                text.push_back(SelectRunFont(c));
                text.push_back(SelectRunFont(low));
                continue;
            }
        }
        text.push_back(SelectRunFont(kSpace));
    }
}

void CImport::InsertText(const char16_t* chars, int32_t count) {
    if (count <= 0 || chars == nullptr || store_ == nullptr) return;
    // This comes before the CanInsertText() test because a formula takes its operand from text
    // that the story itself does not accept.
    if (DivertFormulaOperandText(chars, count)) return;
    if (!CanInsertText()) return;
    // A field result still waiting belongs ahead of this text, so it is written first.
    FlushPendingFieldResult();
    Utf16Units units{chars, chars + count};
    InsertUnits(units);
    FlushCharFormat(0);
}

void CImport::InsertTextUtf8(const unsigned char* chars, size_t length) {
    if (length == 0 || chars == nullptr || store_ == nullptr) return;
    // Only a formula needs the whole text as UTF-16, so it is widened into the shared buffer just
    // for that case. On the normal path Utf8Units decodes while the text is being filtered,
    // without a second copy.
    if (FieldTakesFormulaOperand()) {
        // The field's formula keeps the text as it stands.
        widenedText_.clear();
        platform::AppendUtf8AsUtf16(widenedText_, chars, length);
        DivertFormulaOperandText(widenedText_.data(), static_cast<int32_t>(widenedText_.size()));
        return;
    }
    if (!CanInsertText()) return;
    FlushPendingFieldResult();
    Utf8Units units{chars, chars + length};
    InsertUnits(units);
    FlushCharFormat(0);
}

void CImport::OnSym() {
    uint32_t ch = 0;
    std::u16string font;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::char_)) {
            // A character code that is not valid hexadecimal becomes 0, and the element is then
            // ignored, as it is without a font name.
            if (!ParseHexDigits(cursor_.value, &ch, 4)) ch = 0;
        } else if (AttributeIsW(AttributeCode::font)) {
            font = cursor_.value;
        }
    }
    if (ch == 0 || font.empty()) return;
    const uint32_t index = FindOrAddFontByName(font);
    if ((stateFlags_ & kStateCommentText) != 0) {
        char16_t c = static_cast<char16_t>(ch);
        // Symbol fonts place their characters in the private range from 0xF020. A comment is plain
        // text without fonts, so the low byte is looked up as a Windows-1252 character: 0xF041
        // becomes the entry at 0x41.
        if (c >= 0xF020 && c <= 0xF0FF) c = kWindows1252[c & 0xFF];
        AppendCommentText(&c, 1);
        return;
    }
    InsertSymbol(static_cast<char16_t>(ch), index, 0, 0);
}

// ---------------------------------------------------------------------------
// Directional wrappers

// Writes the opening mark of w:bdo or w:dir (`ltr` or `rtl` by the val
// attribute; none for any other value) and reads the wrapped content.
void CImport::BeginDirectionalRun(char16_t ltr, char16_t rtl, bool appendFlag) {
    // Without a val attribute the run counts as left-to-right. Any value other than "rtl" and
    // "ltr" gives no mark, but the wrapped content is still read.
    char16_t start = ltr;
    if (FindAttribute(AttributeCode::val)) {
        if (cursor_.value == u"rtl") {
            start = rtl;
        } else if (cursor_.value != u"ltr") {
            start = 0;
        }
    }
    bool written = false;
    if (start != 0) {
        if ((stateFlags_ & kStateCommentText) != 0) {
            comments_.Text().push_back(start);
            written = true;
        } else if (store_ != nullptr && CanInsertText()) {
            SelectRunFont(start);
            AppendChar(start, appendFlag);
            FlushCharFormat(0);
            written = true;
        }
    }
    // The end handler depends on whether the opening mark was really written. Otherwise a closing
    // mark would end a direction that was not opened.
    PushHandlerPair(&CImport::DispatchParagraphContent,
                    written ? &CImport::EndDirectionalRun : &CImport::PopHandler);
}

void CImport::OnBidiOverride() {
    // Unicode's left-to-right and right-to-left override characters, which force the direction of
    // the characters inside.
    BeginDirectionalRun(0x202D, 0x202E, false);
}

void CImport::OnDir() {
    // Unicode's left-to-right and right-to-left embedding characters, which set the surrounding
    // direction but leave each character its own.
    BeginDirectionalRun(0x202A, 0x202B, true);
}

void CImport::EndDirectionalRun() {
    if ((stateFlags_ & kStateCommentText) != 0) {
        comments_.Text().push_back(kPopDirectional);
        return;
    }
    if (store_ == nullptr || !CanInsertText()) return;
    SelectRunFont(kPopDirectional);
    AppendChar(kPopDirectional, false);
    FlushCharFormat(0);
}

// ---------------------------------------------------------------------------
// Run properties

void CImport::ReadRunProperties() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    // The target is the current set, whoever owns it: a run's attributes, or those of the
    // paragraph mark when the call comes from ReadMarkRunProperty.
    CharAttrSet& a = charAttrs_;
    const ElementCode code = static_cast<ElementCode>(CurrentCode());
    if (const uint32_t flag = RunFlagOf(code); flag != 0) {
        if (ReadOnOff()) {
            a.flags |= flag;
        } else {
            a.flags &= ~flag;
        }
        return;
    }
    switch (code) {
        case ElementCode::color:
            ReadColour();
            return;
        case ElementCode::sz:
        case ElementCode::szCs: {
            uint32_t halfPoints = 0;
            // A missing or unreadable size leaves the inherited one. Position, spacing and scale
            // differ: for them a missing val goes back to the neutral value.
            if (FindAttribute(AttributeCode::val) && ParseRunFontSize(cursor_.value, &halfPoints)) {
                (code == ElementCode::sz ? a.size : a.csSize) = halfPoints;
            }
            return;
        }
        case ElementCode::position: {
            if (!FindAttribute(AttributeCode::val)) {
                a.position = 0;
                return;
            }
            int32_t halfPoints = 0;
            if (ParseSignedHalfPoints(cursor_.value, &halfPoints)) a.position = halfPoints;
            return;
        }
        case ElementCode::spacing: {
            if (!FindAttribute(AttributeCode::val)) {
                a.spacing = 0;
                return;
            }
            int32_t twips = 0;
            if (ParseSignedTwipsMeasure(cursor_.value, &twips)) {
                a.spacing = std::clamp(twips, -31680, 31680);
            }
            return;
        }
        case ElementCode::w: {
            if (!FindAttribute(AttributeCode::val)) {
                a.scale = 100;
                return;
            }
            int32_t percent = 0;
            if (ParseBoundedPercent(cursor_.value, &percent)) {
                // A percentage below 1 cannot be used as a scale and is read as normal width.
                a.scale = percent < 1 ? 100 : static_cast<uint32_t>(percent);
            }
            return;
        }
        case ElementCode::highlight:
            // Without a value the highlight becomes automatic, which lets the shading show in
            // MakeRunFormat.
            a.highlight =
                FindAttribute(AttributeCode::val) ? HighlightColour(cursor_.value) : kAutoColour;
            return;
        case ElementCode::u:
            if (FindAttribute(AttributeCode::val)) a.underline = RunUnderlineKind(cursor_.value);
            return;
        case ElementCode::vertAlign:
            if (FindAttribute(AttributeCode::val)) a.vertAlign = RunVertAlign(cursor_.value);
            return;
        case ElementCode::lang:
            ReadLanguages();
            return;
        case ElementCode::shd:
            ReadShdAttributes(a.shading);
            return;
        case ElementCode::rFonts:
            ReadRunFonts();
            return;
        case ElementCode::rStyle:
            ReadRunStyle();
            return;
        default:
            return;
    }
}

void CImport::ReadColour() {
    CharAttrSet& a = charAttrs_;
    bool valGiven = false;
    bool themeGiven = false;
    while (NextAttribute()) {
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::val: {
                COLORREF colour = 0;
                if (ParseColourOrAuto(cursor_.value, &colour)) {
                    a.colour = colour;
                    valGiven = true;
                }
                break;
            }
            case AttributeCode::themeColor: {
                // A name that is not in the list counts as no theme colour, so an RGB value in the
                // same element is then used.
                uint32_t theme = ThemeColorIndex(cursor_.value);
                if (theme >= kThemeColourValueCount) theme = kThemeColourNone;
                a.themeColour = theme;
                themeGiven = theme != kThemeColourNone;
                break;
            }
            case AttributeCode::themeShade:
                a.themeShade = ParseShadeOrTint(cursor_.value);
                break;
            case AttributeCode::themeTint:
                a.themeTint = ParseShadeOrTint(cursor_.value);
                break;
            default:
                break;
        }
    }
    // Decided after the loop so that the attribute order has no influence. A theme colour wins,
    // and the explicit colour is set to automatic because MakeRunFormat looks at the theme only
    // then. An explicit colour alone clears the inherited theme colour with its shade and tint.
    if (themeGiven) {
        a.colour = kAutoColour;
    } else if (valGiven) {
        a.themeColour = kThemeColourNone;
        a.themeShade = -1;
        a.themeTint = -1;
    }
}

void CImport::ReadLanguages() {
    CharAttrSet& a = charAttrs_;
    while (NextAttribute()) {
        // Slot 3 lies outside the list and stands for attributes that name no language.
        size_t slot = 3;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::val:
                slot = 0;
                break;
            case AttributeCode::eastAsia:
                slot = 1;
                break;
            case AttributeCode::bidi:
                slot = 2;
                break;
            default:
                break;
        }
        if (slot > 2) continue;
        // Cleared first, so a tag that cannot be parsed means no language instead of leaving the
        // inherited one in force.
        a.languages[slot] = kLanguageNone;
        uint32_t lcid = 0;
        if (ParseLanguageValue(cursor_.value, &lcid)) a.languages[slot] = lcid;
    }
}

void CImport::ReadRunFonts() {
    RunFontSet& f = charAttrs_.fonts;
    std::array<bool, kFontSlotCount> nameGiven{};
    std::array<bool, kFontSlotCount> themeGiven{};
    while (NextAttribute()) {
        size_t slot = kFontSlotCount;
        bool theme = false;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::ascii:
                slot = kFontAscii;
                break;
            case AttributeCode::eastAsia:
                slot = kFontEastAsia;
                break;
            case AttributeCode::hAnsi:
                slot = kFontHAnsi;
                break;
            case AttributeCode::cs:
                slot = kFontCs;
                break;
            case AttributeCode::asciiTheme:
                slot = kFontAscii;
                theme = true;
                break;
            case AttributeCode::eastAsiaTheme:
                slot = kFontEastAsia;
                theme = true;
                break;
            case AttributeCode::hAnsiTheme:
                slot = kFontHAnsi;
                theme = true;
                break;
            case AttributeCode::cstheme:
                slot = kFontCs;
                theme = true;
                break;
            case AttributeCode::hint: {
                const int32_t hint = FindValue(kHintValues, cursor_.value);
                // An unknown hint name is stored as 1.
                f.hint = hint < 0 ? 1 : static_cast<uint32_t>(hint);
                continue;
            }
            default:
                continue;
        }
        if (theme) {
            f.themeFonts[slot] = FindValue(kThemeFontValues, cursor_.value);
            themeGiven[slot] = true;
        } else {
            f.fonts[slot] = FontIndexByName(cursor_.value);
            nameGiven[slot] = true;
        }
    }
    // A slot given only by name drops its inherited theme font, which would otherwise remain
    // beside the new name. If both are given, both are kept, and slots the element does not
    // mention stay as they were. A second pass is needed because either attribute may come first.
    for (size_t slot = 0; slot < kFontSlotCount; ++slot) {
        if (nameGiven[slot] && !themeGiven[slot]) f.themeFonts[slot] = -1;
    }
}

void CImport::ReadRunStyle() {
    if (styles_.unavailable || !FindAttribute(AttributeCode::val)) return;
    if (!IsWordmlNamespace(cursor_.ns)) return;
    const uint32_t style = styles_.FindIndex(cursor_.value);
    if (style == 0) return;
    // The null paragraph set limits the style to its character part. The tokens are laid over the
    // current attributes, so direct properties read after this element override the style.
    styles_.ApplyStyleTokens(style, nullptr, &charAttrs_, CharAttrSet::kApplyToggle);
    charAttrs_.style = style;
}

void CImport::EndRunProperties() {
    // The font is chosen once, after the last property, because language, hint, fonts and
    // direction can all have changed.
    SelectRunFont(1);
}

// ---------------------------------------------------------------------------
// Recording a run

void CImport::FlushCharFormat(uint32_t mode) {
    if (store_ == nullptr || (stateFlags_ & kStateFinalParagraphDone) != 0) return;
    TextStore& store = *store_;
    const uint32_t length = store.TextLength();
    // No text since the last flush normally means no run. Mode 1 still records one while a field
    // run is active, or in an empty story without runs, so that such a story gets at least one.
    if (length == store.flushedLength) {
        const bool forced = mode == 1 && (FieldRunActive() || (length == 0 && store.runs.empty()));
        if (!forced) return;
    }
    // The new run covers the text from here to length, and RecordRunRevisions needs both ends. The
    // old value must be saved before it is overwritten.
    const uint32_t oldFlush = store.flushedLength;
    store.flushedLength = length;

    const CharAttrSet& a = charAttrs_;
    const uint64_t fontsRevision = fonts_.Revision();
    // The lookup has to come before Remake, which replaces the key it compares with.
    const HostRunFormat* kept = runFormats_.Find(a, fonts_.choice, fontsRevision);
    // Outside fields and style definitions a run is its form, its format
    // and its style: a run of the kept form (a paragraph's mark after its
    // text, the next run alike) whose format and style come out as those of
    // the run last made from it is that run again.
    const bool plain = mode != 2 && !FieldRunActive() && !styles_.definitionMode;
    const TextRun* keptRun = kept != nullptr && plain ? runFormats_.KeptRun() : nullptr;
    uint32_t format = 0;
    if (keptRun != nullptr) {
        format = InternCharFormat(store.charFormats, kept->format, false);
        // The memo does not compare the style, so it is checked here along with the interned
        // format. When either differs, a new run is built below from the same kept form.
        if (format == keptRun->format && RunStyleId(a) == keptRun->style) {
            store.AppendRun(*keptRun);
            if (revisions_.runInsertion.IsOpen() || revisions_.runDeletion.IsOpen()) {
                RecordRunRevisions(oldFlush, length);
            }
            return;
        }
    }
    // Either way this refers to the form inside the memo: one found there, or one just remade in
    // place. It holds until the next Remake.
    const HostRunFormat& host =
        kept != nullptr ? *kept
                        : MakeRunFormat(a, fonts_.choice,
                                        runFormats_.Remake(a, fonts_.choice, fontsRevision));
    TextRun run;
    ApplyFieldRun(run, mode);
    // If a kept run was tried and did not match, its format is already interned and the number is
    // used again.
    if (keptRun == nullptr) {
        format = InternCharFormat(store.charFormats, host.format, styles_.definitionMode);
    }
    run.format = static_cast<uint16_t>(format);
    run.language = host.language;
    run.shift = host.position;
    run.textColour = host.colour;
    // Automatic text on a dark shading shows white.
    if (a.highlight == kAutoColour && run.textColour == kHostAutoText && !styles_.definitionMode &&
        host.shading <= 0xFFFFFFu && IsDarkColour(host.shading)) {
        run.textColour = 0xFFFFFFu;
    }
    run.shading = host.shading;
    run.scale = host.scale;
    run.spacing = static_cast<uint16_t>(host.spacing);
    run.flags |= host.effects;
    if ((a.flags & kRunNoProof) != 0 && FieldRunActive()) run.markerFlags |= 1;
    run.style = RunStyleId(a);
    // While a style is being defined no run is recorded, and so no revision either.
    if (styles_.definitionMode) return;
    // KeepRun has to follow the Remake above, which forgets the earlier run. Runs of fields are
    // not kept because their extra members would be repeated for plain text.
    if (plain) runFormats_.KeepRun(run);
    store.AppendRun(run);
    if (revisions_.runInsertion.IsOpen() || revisions_.runDeletion.IsOpen()) {
        RecordRunRevisions(oldFlush, length);
    }
}

uint16_t CImport::RunStyleId(const CharAttrSet& a) const {
    if (styles_.unavailable) return 0;
    uint32_t style = a.style;
    // A run without a character style, or with the default one, is recorded under its paragraph's
    // style.
    if (style == 0 || style == styles_.DefaultCharacterStyle()) style = CurrentParagraphStyle();
    return styles_.HostStyleId(style);
}

HostRunFormat CImport::HostRunFormatOf(const CharAttrSet& a, const FontChoice& choice) {
    HostRunFormat out;
    MakeRunFormat(a, choice, out);
    return out;
}

const HostRunFormat& CImport::MakeRunFormat(const CharAttrSet& a, const FontChoice& choice,
                                            HostRunFormat& out) {
    uint32_t colour = a.colour;
    // The theme is asked only if no explicit colour is set; a missing shade or tint of -1 is
    // passed on as 0xFFFFFFFF. If the result is still automatic, the host's own automatic value is
    // used.
    if (colour == kAutoColour) {
        colour = theme_.Resolve(a.themeColour, static_cast<uint32_t>(a.themeShade),
                                static_cast<uint32_t>(a.themeTint));
    }
    if (colour == kAutoColour) colour = kHostAutoText;
    // A highlight covers the shading, so the shading is looked at only when the highlight is
    // automatic.
    uint32_t shading = a.highlight;
    if (shading == kAutoColour) {
        shading = ShowsDefaultShading(a.shading) ? kHostNoShading
                                                 : ResolveShadingColor(a.shading, kHostNoShading);
    }
    MakeHostRunFormat(a, choice, fonts_.RecordAt(choice.fontIndex), colour, shading, out);
    return out;
}

// ---------------------------------------------------------------------------
// Comment text

void CImport::ReadCommentRunContent() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::t:
            // Sent straight to the comment's text, without the checks for hidden text and open
            // fields that the story applies.
            charactersHandler_ = &CImport::AppendCommentText;
            PushEndHandler(&CImport::ClearTextHandler);
            return;
        case ElementCode::tab:
            comments_.Text().push_back(kTab);
            return;
        case ElementCode::noBreakHyphen:
            comments_.Text().push_back(u'-');
            return;
        case ElementCode::sym:
            OnSym();
            return;
        case ElementCode::fldChar:
            OnFieldChar();
            return;
        case ElementCode::br:
            // A break adds nothing to the comment's text.
            FindAttribute(AttributeCode::type);
            return;
        default:
            return;
    }
}

void CImport::AppendCommentText(const char16_t* chars, int32_t count) {
    // The same filter as InsertUnits, only without font choices. A change to what counts as text
    // in one has to be made in the other too.
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = chars[i];
        if (c < 0xD800 || c > 0xDFFF) {
            if (c < 0x20 && c != kTab) continue;
            comments_.Text().push_back(IsPlaceholder(c) ? kSpace : c);
            continue;
        }
        if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate(chars[i + 1])) {
            const char16_t low = chars[i + 1];
            const uint32_t codePoint = 0x10000u + ((uint32_t(c) - 0xD800u) << 10) + (low - 0xDC00u);
            // The low half is skipped even when the pair is a noncharacter, so the pair gives one
            // space and not two.
            ++i;
            if ((codePoint & 0xFFFEu) != 0xFFFEu) {
                comments_.Text().push_back(c);
                comments_.Text().push_back(low);
                continue;
            }
        }
        comments_.Text().push_back(kSpace);
    }
}

void CImport::OnCommentParagraphChild() {
    // Paragraph properties have no meaning in a comment's plain text, so their whole content is
    // passed over.
    if (CurrentIsW(ElementCode::pPr)) return;
    DispatchParagraphContent();
}

void CImport::EndCommentParagraph() {
    // Added after each paragraph, so the text of a comment also ends with a line break after its
    // last one.
    comments_.Text().append(u"\r\n");
}

}  // namespace mw
