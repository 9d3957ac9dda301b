// The choice of font slot, charset and code page for each character the
// import inserts, and the insertion of symbol characters in a font of their
// own.
#include <array>
#include <mutex>

#include "common/charset_table.h"
#include "common/code_page.h"
#include "host/host_records.h"
#include "import/core/cimport.h"
#include "import/text/fonts.h"
#include "platform/code_page.h"
#include "platform/system_values.h"

namespace mw {

namespace {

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
constexpr CharRange kTableRanges[] = {{0x00A0, 0x06FF}, {0x0E00, 0x0E7F}, {0x2000, 0x20CF}};
// 1632 + 128 + 208 = 1968 slots, with the ranges packed one after the other: U+0E00 is at slot
// 1632 and U+2000 at slot 1760. CharCodePageMask computes the same offsets, so the fill order must
// match its walk.
constexpr size_t kTableSize = (0x06FF - 0x00A0 + 1) + (0x0E7F - 0x0E00 + 1) + (0x20CF - 0x2000 + 1);

// Filled once: the bits of the code pages that hold each character of the
// covered ranges, as the platform converts them without best fit.
const std::array<uint32_t, kTableSize>& CodePageMaskTable() {
    static std::array<uint32_t, kTableSize> table{};
    static std::once_flag once;
    // The one-time guard lets several threads ask for the table; later callers read it without
    // converting again.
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
                    // A character that had to be replaced by the default character does not count
                    // as held by the code page.
                    if (n > 0 && !usedDefault) mask |= cp.bit;
                }
                table[slot] = mask;
            }
        }
    });
    return table;
}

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

// Surrogates are included because the choice sees one UTF-16 unit at a time, so both halves of a
// pair get the same slot.
bool IsEastAsianBlock(char16_t c) {
    return In(c, 0x1100, 0x11FF) || In(c, 0x2F00, 0x2FDF) || In(c, 0x2FF0, 0x319F) ||
           In(c, 0x3200, 0x4DBF) || In(c, 0x4E00, 0x9FAF) || In(c, 0xA000, 0xA4CF) ||
           In(c, 0xAC00, 0xD7AF) || In(c, 0xD800, 0xDFFF) || In(c, 0xF900, 0xFAFF) ||
           In(c, 0xFE30, 0xFE6F) || In(c, 0xFF00, 0xFFEF);
}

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
    // The low ten bits are the primary language, so regional variants share a case: 0x0420 & 0x3FF
    // gives 0x20.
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

void ImportFonts::InitCodePageMasks() {
    ansiCodePage_ = platform::GetACP();
    installedMask_ = InstalledCodePageMask();
    // Becomes 0 when the ANSI code page is not among the installed ones; ChooseCharsetForChar then
    // has no preferred bit.
    defaultCodePageBit_ = CharsetTable::FsBitOfCodePage(ansiCodePage_) & installedMask_;
    // Remembered entries may rest on the former ANSI code page and Mac test, so they are dropped
    // with them.
    memo_.clear();
    macCodePage_ = 2;
    macTested_ = false;
}

// Derives code page and signature bits from the font's own charset, without looking at the
// character. The result is remembered per charset until InitCodePageMasks runs again.
void ImportFonts::SetChoiceCodePage(FontChoice& c) {
    c.effectiveCharset = c.fontCharset;
    for (size_t i = memo_.size(); i-- > 0;) {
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
        // A charset whose code page the system lacks falls back to the ANSI code page, and the bit
        // below is then that of the fallback.
        codePage = platform::IsValidCodePage(translated) ? translated : ansiCodePage_;
    } else if (c.fontCharset == kCharsetMac) {
        // The system is asked about code page 10000 once per initialisation; if it is missing, Mac
        // fonts keep the ANSI code page.
        if (!macTested_) {
            macTested_ = true;
            if (platform::IsValidCodePage(10000)) macCodePage_ = 10000;
        }
        if (macCodePage_ == 10000) {
            codePage = 10000;
            bit = CharsetTable::FsBitOfCodePage(10000);
            // With no signature bit of its own, the Mac code page gets all bits, so a later test
            // against any non-zero character mask succeeds.
            if (bit == 0) bit = 0xFFFFFFFFu;
            bitSet = true;
        }
    }
    if (!bitSet) bit = CharsetTable::FsBitOfCodePage(codePage);
    c.codePage = codePage;
    c.signatureBits = bit;
    const MemoEntry entry{codePage, bit, c.fontCharset};
    if (c.fontCharset == kCharsetSymbol) {
        // The search above runs from the back, so the symbol entry at the front is looked at last.
        memo_.insert(memo_.begin(), entry);
    } else {
        memo_.push_back(entry);
    }
}

// Finds a charset that holds the character among the code pages in mask. On false, c is left as it
// was, so the caller's Western default stands.
bool ImportFonts::ChooseCharsetForChar(FontChoice& c, char16_t ch, uint32_t mask) const {
    if (ch < 0xA0) return false;
    uint32_t charMask = CharCodePageMask(ch);
    charMask &= mask;
    if (charMask == 0) return false;
    // The current choice wins if it can hold the character in the same font, which avoids a
    // charset change between neighbouring characters.
    if ((choice.signatureBits & charMask) != 0 && choice.fontIndex == c.fontIndex) {
        c.codePage = choice.codePage;
        c.signatureBits = choice.signatureBits;
        c.effectiveCharset = choice.effectiveCharset;
        return true;
    }
    if ((c.signatureBits & charMask) != 0) return true;
    // Of several candidates the ANSI code page is preferred. U+2116 has mask 0x20004 (932 and
    // 1251); with 1251 as the installed ANSI code page and both allowed by the font, only 0x4
    // remains.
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

// Works out the next choice in five steps, each building on the one before, and compares it with
// the current member choice. It does not store the result; ChooseRunFont does. It can change
// attrs, since a check-box request is used up here.
FontChoice ImportFonts::Choose(CharAttrSet& attrs, char16_t ch, bool formatsOnly,
                               uint8_t lastRunCharset) {
    FontChoice c;
    uint8_t bidiCharset = 0;
    const bool rtl = (attrs.flags & kRunRtl) != 0;
    // 1. The slot.
    if ((attrs.flags & (kRunCs | kRunRtl)) != 0) {
        // Complex-script and right-to-left runs use this slot whatever the character is; the
        // character's own range matters again in step 5.
        c.slot = kFontCs;
        c.languageSlot = 2;
        bidiCharset = LookupUnicodeRangeCode(ch);
    } else {
        const bool hint = attrs.fonts.hint == 2;
        const bool chinese = IsChineseLanguage(attrs.languages[1]);
        // Stays in force for characters above 0xFF that no branch below claims, and for hinted
        // ranges when the hint is absent.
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
            if (hint && (chinese || eastAsiaCharset == 134 || eastAsiaCharset == 136)) {
                slot = kFontEastAsia;
            }
        } else if (In(ch, 0x02B0, 0x04FF) || In(ch, 0x2000, 0x27BF) || In(ch, 0x2E80, 0x2EFF) ||
                   In(ch, 0xE000, 0xF8FF) || In(ch, 0xFB00, 0xFB1C)) {
            if (hint) slot = kFontEastAsia;
        } else if (In(ch, 0x1E00, 0x1EFF)) {
            if (hint && chinese) slot = kFontEastAsia;
        } else if (In(ch, 0x0590, 0x07BF) || In(ch, 0xFB1D, 0xFDFF) || In(ch, 0xFE70, 0xFEFE)) {
            // Right-to-left letters in a run without the cs or rtl flag take the ASCII font; their
            // charset is corrected in step 5.
            slot = kFontAscii;
        } else if (IsEastAsianBlock(ch)) {
            slot = kFontEastAsia;
        }
        c.slot = slot;
        c.languageSlot = slot == kFontEastAsia ? 1 : 0;
        // Below U+0590 the lookup is skipped and bidiCharset stays 0, which step 5 reads as "not a
        // right-to-left character".
        if (ch >= 0x0590) bidiCharset = LookupUnicodeRangeCode(ch);
    }

    // 2. The font.
    c.fontIndex = SlotFont(attrs, c.slot);
    c.fontCharset = RecordAt(c.fontIndex).charset;
    c.language = static_cast<uint16_t>(attrs.languages[c.languageSlot]);

    // 3. The check-box fallback.
    if ((attrs.flags & kRunCheckBoxRequest) != 0) {
        // Cleared before the font is examined, so one request affects one choice even if no
        // fallback is made.
        attrs.flags &= ~kRunCheckBoxRequest;
        if (c.fontIndex < records_.size()) {
            FontRecord& r = records_[c.fontIndex];
            r.CompleteCharsetInfo();
            ++revision_;
            // checkBoxFont counts from 1 and 0 means none, hence the subtraction for the record
            // index.
            if (r.checkBoxGlyphs == 0 && checkBoxFont != 0 && checkBoxFont <= records_.size()) {
                c.fontIndex = checkBoxFont - 1;
                c.fontCharset = checkBoxCharset;
            }
        }
    }

    // 4. Charset and code page.
    const bool same = c.fontIndex == choice.fontIndex && c.language == choice.language &&
                      c.fontCharset == choice.fontCharset;
    // A non-zero font charset decides by itself, and an unchanged one is copied from the current
    // choice. Charset 0 is settled per character from U+00A0 up. Below that an unchanged font
    // keeps the current charset, so a space after a Cyrillic letter need not break the run.
    if (!same && c.fontCharset != 0) {
        SetChoiceCodePage(c);
    } else if (same && (c.fontCharset != 0 || ch < 0xA0)) {
        c.effectiveCharset = choice.effectiveCharset;
        c.codePage = choice.codePage;
        c.signatureBits = choice.signatureBits;
    } else {
        SetWestern(c);
        const FontRecord& r = RecordAt(c.fontIndex);
        // Without a valid signature the font's coverage is unknown and the Western values remain.
        if (r.signatureValid != 0) {
            ChooseCharsetForChar(c, ch, installedMask_ & r.signatureCodePages);
        }
    }

    // 5. Right-to-left text.
    if (bidiCharset == 0) {
        const uint8_t eff = c.effectiveCharset;
        // A right-to-left run needs a right-to-left charset even for neutral characters such as
        // digits. Symbol fonts are exempt, and so are calls that only deal with formats.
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
                // The language gave no answer, so the paragraph's last run is continued if it was
                // Hebrew; anything else, including 0 for no run, gives Arabic.
                if (lastRunCharset == kCharsetHebrew) {
                    SetHebrew(c);
                } else {
                    SetArabic(c);
                }
            }
        } else if (!rtl && (eff == kCharsetHebrew || eff == kCharsetArabic)) {
            SetWestern(c);
            if (c.fontCharset == kCharsetHebrew || c.fontCharset == kCharsetArabic) {
                // A font that is itself Hebrew or Arabic gets this marker instead of the ANSI
                // charset; ChooseRunFont turns it into kCharsetAnsi when it stores a changed
                // choice.
                c.effectiveCharset = kCharsetLeftBidi;
            }
        }
    } else if (bidiCharset != c.effectiveCharset) {
        // The character's own script overrides font and language here; any non-zero code other
        // than Hebrew is treated as Arabic.
        if (bidiCharset == kCharsetHebrew) {
            SetHebrew(c);
        } else {
            SetArabic(c);
        }
    }
    c.runCodePage = c.codePage;
    return c;
}

uint32_t CharCodePageMask(char16_t ch) {
    // This and the next character lie outside the table's ranges and would otherwise give 0. 0x1FF
    // covers the nine code pages 1250 to 1258.
    if (ch == 0x2116) return 0x20004;
    if (ch == 0x2122) return 0x1FF;
    size_t base = 0;
    for (const CharRange& range : kTableRanges) {
        if (ch >= range.first && ch <= range.last) {
            // For U+0E01 the first range has added 1632 to base, so slot 1633 is read.
            return CodePageMaskTable()[base + (ch - range.first)];
        }
        base += static_cast<size_t>(range.last - range.first + 1);
    }
    // No known code page; ChooseCharsetForChar then reports failure.
    return 0;
}

// ---------------------------------------------------------------------------
// The import's font choice

void CImport::InitCodePageMasks() {
    fonts_.InitCodePageMasks();
}

uint8_t CImport::LastRunCharsetOfParagraph() const {
    if (store_ == nullptr || store_->runs.empty()) return 0;
    const TextRun& run = store_->runs.back();
    // A run that ends at or before the last paragraph's end belongs to earlier text and must not
    // influence this paragraph.
    if (run.End() <= store_->lastParagraphEnd) return 0;
    if (run.format == 0 || run.format > store_->charFormats.size()) return 0;
    // Format numbers count from 1, with 0 for none, so the test above also guards this index.
    return store_->charFormats[run.format - 1u].bytes[HostCharFormat::kCharset];
}

char16_t CImport::SelectRunFont(char16_t ch) {
    // Most calls (a paragraph's start, its properties' end, its mark, a run's
    // first character) repeat the last choice for a character below 0x80
    // under the same inputs, which keeps the choice as it is.
    const bool formatsOnly = (stateFlags_ & kStateListSuppress) != 0;
    if (ch >= 0x80) return ChooseRunFont(ch, formatsOnly);
    // Taken before the choice is made, because choosing can clear the check-box flag in
    // charAttrs_.
    const ImportFonts::AsciiKey key = fonts_.AsciiKeyOf(charAttrs_, formatsOnly);
    if (fonts_.AsciiChoiceSteady(key)) return ch;
    ChooseRunFont(ch, formatsOnly);
    fonts_.NoteAsciiChoice(key);
    return ch;
}

char16_t CImport::ChooseRunFont(char16_t ch, bool formatsOnly) {
    // The choice reads the last run's charset only for right-to-left runs.
    const uint8_t lastRunCharset =
        (charAttrs_.flags & kRunRtl) != 0 ? LastRunCharsetOfParagraph() : 0;
    FontChoice next = fonts_.Choose(charAttrs_, ch, formatsOnly, lastRunCharset);
    const FontChoice& current = fonts_.choice;
    if (next.fontIndex != current.fontIndex || next.effectiveCharset != current.effectiveCharset ||
        next.language != current.language) {
        // The flush runs while fonts_.choice still holds the old values; the new choice is stored
        // only afterwards. A change of code page alone does not cause a flush.
        FlushCharFormat(0);
        if (next.effectiveCharset == kCharsetLeftBidi) next.effectiveCharset = kCharsetAnsi;
    }
    fonts_.choice = next;
    return ch;
}

// Inserts one character under temporary attributes. The flushes on both sides separate it from the
// surrounding text, and the saved copy undoes every change, including flags altered during the
// insertion.
void CImport::InsertSymbol(char16_t ch, uint32_t font, uint32_t size, uint8_t checkBox) {
    FlushCharFormat(0);
    const CharAttrSet saved = charAttrs_;
    CharAttrSet& a = charAttrs_;
    a.flags &= ~kRunCaps;
    // Symbol fonts are often addressed through this private range; the low byte is the character
    // code, so U+F0FC reads kWindows1252 at 0xFC.
    const bool privateUse = ch >= 0xF020 && ch <= 0xF0FF;
    if (font != 0 && font <= fonts_.Records().size()) {
        // font counts from 1. Filling all slots gives the same font whichever slot Choose picks
        // for the character.
        a.fonts.fonts.fill(font - 1);
        a.fonts.themeFonts.fill(-1);
        if (privateUse || fonts_.Records()[font - 1].charset == kCharsetSymbol) {
            a.flags |= kRunSymbol;
            // A character from U+0100 up outside the private range is kept, since its low byte
            // alone would name a different character.
            if (privateUse || ch < 0x100) ch = kWindows1252[ch & 0xFF];
        }
    } else {
        // Only asked for when no usable font was named; Choose may then switch to the check-box
        // font.
        if (checkBox != 0) a.flags |= kRunCheckBoxRequest;
        if (privateUse) {
            ch = kWindows1252[ch & 0xFF];
            a.flags |= kRunSymbol;
        }
    }
    // Size 0 keeps the run's own sizes.
    if (size != 0) {
        a.size = size;
        a.csSize = size;
    }
    InsertText(&ch, 1);
    FlushCharFormat(0);
    charAttrs_ = saved;
}

}  // namespace mw
