#include "platform/xml_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/sax_reader.h"

namespace mw::platform {

namespace {

// The longest name, attribute value and comment, CDATA section or
// processing instruction the libxml2 reader takes without its "huge" option.
constexpr size_t kMaxNameLength = 50000;
constexpr size_t kMaxTextLength = 10000000;
// A tag, comment, CDATA section or processing instruction longer than this,
// or more bytes of distinct names, is unusual: the parser's limits on its
// window and name dictionary may refuse such a document.
constexpr size_t kUnusualLength = 1000000;

constexpr size_t kInitialSlots = 256;
// Interned names are copied into blocks of this many words; a name longer
// than kOwnBlockName bytes gets a block of its own.
constexpr size_t kNameBlock = 512;
constexpr size_t kOwnBlockName = 1024;
// Attributes compared pair by pair for repeats; more are sorted.
constexpr size_t kPairwiseLimit = 8;

// Name characters: ASCII by the XML rules; any byte of a multibyte sequence
// is taken (a name is handed on as its bytes). Bit 1: may start a name; bit
// 2: may stand in one; bit 4: white space.
constexpr std::array<uint8_t, 256> kNameBytes = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool inside = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        const bool space = c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
        t[c] = static_cast<uint8_t>((start ? 1 : 0) | (inside ? 2 : 0) | (space ? 4 : 0));
    }
    return t;
}();

bool IsSpace(unsigned char c) {
    return (kNameBytes[c] & 4) != 0;
}

// Bytes text may hold as they stand: ASCII but for controls other than tab
// and line feed, '&', ']' (which may start "]]>") and '<' (its end).
constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x80; ++c)
        t[c] = (c >= 0x20 || c == 0x09 || c == 0x0A) && c != '&' && c != ']' && c != '<';
    return t;
}();

bool IsNameStart(unsigned char c) {
    return (kNameBytes[c] & 1) != 0;
}

bool IsNameChar(unsigned char c) {
    return (kNameBytes[c] & 2) != 0;
}

// Bytes a start tag's markup may hold between its name and its end without
// a look: anything but '>' and the quotes (for a skipped start tag).
constexpr std::array<bool, 256> kTagPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c != '>' && c != '"' && c != '\'';
    return t;
}();

// Bytes an attribute value may hold as they stand: printable ASCII but for
// '&', '<' and the quotes.
constexpr std::array<bool, 256> kPlainValue = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = c != '&' && c != '<' && c != '"' && c != '\'';
    return t;
}();

// Words are searched by their bytes in memory order, lowest bits first.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

uint64_t Load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint16_t Load16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// True when [a, a + n) and [b, b + n) hold the same bytes. Names are short:
// they are compared inline, eight bytes at a time, the last (partial) step
// by loads that overlap the one before; nothing outside either range is read.
[[gnu::always_inline]] inline bool SameBytes(const unsigned char* a, const unsigned char* b,
                                             size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (Load64(a + i) != Load64(b + i)) return false;
        }
        return Load64(a + n - 8) == Load64(b + n - 8);
    }
    if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
    if (n >= 2) return Load16(a) == Load16(b) && Load16(a + n - 2) == Load16(b + n - 2);
    return n == 0 || a[0] == b[0];
}

// Copies [from, from + n) to [to, to + n): short ones inline by overlapping
// loads and stores, touching nothing outside either range.
[[gnu::always_inline]] inline void CopyBytes(unsigned char* to, const unsigned char* from,
                                             size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        const uint64_t head = Load64(from), tail = Load64(from + n - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        const uint32_t head = Load32(from), tail = Load32(from + n - 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n >= 2) {
        const uint16_t head = Load16(from), tail = Load16(from + n - 2);
        std::memcpy(to, &head, 2);
        std::memcpy(to + n - 2, &tail, 2);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

// A hash of the name [p, p + n), from the same overlapping loads.
[[gnu::always_inline]] inline uint64_t HashName(const unsigned char* p, size_t n) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = n * 0xC2B2AE3D27D4EB4Full;
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) mix(Load64(p + i));
        mix(Load64(p + n - 8));
    } else if (n >= 4) {
        mix(Load32(p) | static_cast<uint64_t>(Load32(p + n - 4)) << 32);
    } else if (n > 0) {
        mix(p[0] | static_cast<uint64_t>(p[n / 2]) << 8 | static_cast<uint64_t>(p[n - 1]) << 16);
    }
    h *= kMul;
    return h ^ (h >> 32);
}

#if !defined(__SSE2__)
// False when none of the eight bytes of `w` can end plain text: none is a
// control, beyond ASCII, '<', '&' or ']' (tab and line feed, which are
// plain, answer true too and are then looked at byte by byte).
bool MayEndText(uint64_t w) {
    auto zeroByte = [](uint64_t v) { return (v - kOnes) & ~v; };
    const uint64_t below = (w - 0x20 * kOnes) & ~w;
    return ((w | below | zeroByte(w ^ ('<' * kOnes)) | zeroByte(w ^ ('&' * kOnes)) |
             zeroByte(w ^ (']' * kOnes))) &
            kHigh) != 0;
}
#endif

bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence of an XML character at
// p[0 .. n) (its code point in *cp), or 0.
size_t DecodeXmlChar(const unsigned char* p, size_t n, uint32_t* cp) {
    const size_t length = DecodeUtf8(p, n, cp);
    // A malformed sequence decodes as U+FFFD for its lead byte alone.
    if (length == 1 && p[0] >= 0x80) return 0;
    return IsXmlChar(*cp) ? length : 0;
}

size_t Utf8CharLength(const unsigned char* p, size_t n) {
    uint32_t cp = 0;
    return DecodeXmlChar(p, n, &cp);
}

// The length of the name character at p[0 .. n) (one that may start a name
// when `first`), or 0.
size_t NameCharLength(const unsigned char* p, size_t n, bool first) {
    if (p[0] < 0x80) return (kNameBytes[p[0]] & (first ? 1 : 2)) != 0 ? 1 : 0;
    uint32_t cp = 0;
    const size_t length = DecodeXmlChar(p, n, &cp);
    if (length == 0) return 0;
    return (first ? IsNameStartCodePoint(cp) : IsNameCodePoint(cp)) ? length : 0;
}

// True when [p, end) holds only characters allowed in XML.
bool AllXmlChars(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned char c = *p;
        if ((c >= 0x20 && c < 0x80) || c == 0x09 || c == 0x0A || c == 0x0D) {
            ++p;
            continue;
        }
        const size_t n = Utf8CharLength(p, static_cast<size_t>(end - p));
        if (n == 0) return false;
        p += n;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

const unsigned char* Find(const unsigned char* from, const unsigned char* end, unsigned char c) {
    return from < end ? static_cast<const unsigned char*>(std::memchr(from, c, end - from))
                      : nullptr;
}

#if !defined(__SSE2__)
// The high bit of each zero byte of `v`; exact for the lowest zero byte (a
// borrow may mark bytes above it), which is all the searches below use.
uint64_t ZeroBytes(uint64_t v) {
    return (v - kOnes) & ~v & kHigh;
}

// The offset of the lowest byte marked in `m` (not zero).
size_t FirstMarked(uint64_t m) {
    return static_cast<size_t>(std::countr_zero(m)) >> 3;
}
#endif

#if defined(__SSE2__)
// Sixteen bytes at a time (SSE2 is part of every x86-64 processor; other
// machines take the word-at-a-time paths): each search below loads a block,
// marks the bytes it looks for (one bit a byte, lowest address lowest) and
// takes the first.
__m128i LoadBlock(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

uint32_t Marked(__m128i m) {
    return static_cast<uint32_t>(_mm_movemask_epi8(m));
}

__m128i Equal(__m128i v, unsigned char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

// Bytes below 0x20 or beyond ASCII (negative as signed bytes).
__m128i ControlOrHigh(__m128i v) {
    return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
}

// The bytes of `v` that may not stand in a name: the name-byte table's
// ASCII classes by ranges ('-' to ':' but '/', the letters folded to lower
// case, '_'); a byte beyond ASCII counts as a name byte when kWithHigh.
template <bool kWithHigh>
uint32_t NotNameBytes(__m128i v) {
    auto in = [](__m128i x, unsigned char lo, unsigned char hi) {
        // x - lo, as signed bytes shifted by 0x80, is below hi - lo + 1.
        const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo + 0x80)));
        return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo + 1 - 0x80)));
    };
    const __m128i letter = in(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i punct = _mm_andnot_si128(Equal(v, '/'), in(v, '-', ':'));
    __m128i name = _mm_or_si128(_mm_or_si128(letter, punct), Equal(v, '_'));
    if (kWithHigh) name = _mm_or_si128(name, _mm_cmplt_epi8(v, _mm_setzero_si128()));
    return ~Marked(name) & 0xFFFF;
}
#endif

// Name entries hold at least this many bytes (the name, its NUL and
// padding), so that a short name is compared as one block.
constexpr size_t kNameRoom = 16;

// True when [a, a + n) and [b, b + n) hold the same bytes, for n up to
// kNameRoom with kNameRoom bytes readable from each: one compare of a block
// and a mask of its first n bytes, whatever n is.
[[gnu::always_inline]] inline bool SameShort(const unsigned char* a, const unsigned char* b,
                                             size_t n) {
#if defined(__SSE2__)
    const uint32_t differ = ~Marked(_mm_cmpeq_epi8(LoadBlock(a), LoadBlock(b)));
    return (differ & ((1u << n) - 1)) == 0;
#else
    const uint64_t low = Load64(a) ^ Load64(b), high = Load64(a + 8) ^ Load64(b + 8);
    const uint64_t lowMask = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
    const uint64_t highMask = n <= 8 ? 0 : n >= 16 ? ~0ull : (1ull << (8 * (n - 8))) - 1;
    return ((low & lowMask) | (high & highMask)) == 0;
#endif
}

// True when the input at [in, inEnd) starts with the n bytes of `name`,
// which has kNameRoom bytes readable when the input has (an interned name,
// or a name earlier in the input).
[[gnu::always_inline]] inline bool StartsWithName(const unsigned char* in,
                                                  const unsigned char* inEnd,
                                                  const unsigned char* name, size_t n) {
    if (n <= kNameRoom && inEnd - in >= static_cast<ptrdiff_t>(kNameRoom))
        return SameShort(in, name, n);
    return static_cast<size_t>(inEnd - in) >= n && SameBytes(in, name, n);
}

// The first `c` in [p, end), or null: the first blocks inline (most
// searches of markup end within a few bytes), the rest by memchr.
[[gnu::always_inline]] inline const unsigned char* FindByte(const unsigned char* p,
                                                            const unsigned char* end,
                                                            unsigned char c) {
#if defined(__SSE2__)
    for (int k = 0; k < 4 && end - p >= 16; ++k, p += 16) {
        if (const uint32_t m = Marked(Equal(LoadBlock(p), c))) return p + std::countr_zero(m);
    }
#else
    const uint64_t pattern = c * kOnes;
    for (int k = 0; k < 4 && end - p >= 8; ++k, p += 8) {
        if (const uint64_t m = ZeroBytes(Load64(p) ^ pattern)) return p + FirstMarked(m);
    }
#endif
    return Find(p, end, c);
}

// The first '>' or quote in [p, end) (end when there is none): where a
// skipped start tag ends or a value in it starts.
const unsigned char* FindTagStop(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = LoadBlock(p);
        const uint32_t m =
            Marked(_mm_or_si128(_mm_or_si128(Equal(v, '>'), Equal(v, '"')), Equal(v, '\'')));
        if (m != 0) return p + std::countr_zero(m);
    }
#else
    for (; end - p >= 8; p += 8) {
        const uint64_t w = Load64(p);
        const uint64_t m = ZeroBytes(w ^ ('>' * kOnes)) | ZeroBytes(w ^ ('"' * kOnes)) |
                           ZeroBytes(w ^ ('\'' * kOnes));
        if (m != 0) return p + FirstMarked(m);
    }
#endif
    while (p < end && kTagPlain[*p]) ++p;
    return p;
}

// The end of the name bytes from p (p itself when there are none): a byte
// beyond ASCII counts as one when kWithHigh, as in the name-byte table,
// and ends them otherwise.
template <bool kWithHigh>
const unsigned char* NameBytesEnd(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        if (const uint32_t m = NotNameBytes<kWithHigh>(LoadBlock(p)))
            return p + std::countr_zero(m);
    }
#endif
    while (p < end && IsNameChar(*p) && (kWithHigh || *p < 0x80)) ++p;
    return p;
}

// The end of the plain value bytes from p (see kPlainValue).
const unsigned char* PlainValueEnd(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = LoadBlock(p);
        const __m128i stop = _mm_or_si128(_mm_or_si128(Equal(v, '"'), Equal(v, '\'')),
                                          _mm_or_si128(Equal(v, '&'), Equal(v, '<')));
        if (const uint32_t m = Marked(_mm_or_si128(stop, ControlOrHigh(v))))
            return p + std::countr_zero(m);
    }
#endif
    while (p < end && kPlainValue[*p]) ++p;
    return p;
}

// The position of `s` in [from, end), or null.
const unsigned char* FindString(const unsigned char* from, const unsigned char* end,
                                std::string_view s) {
    while (const unsigned char* at = Find(from, end, static_cast<unsigned char>(s[0]))) {
        if (static_cast<size_t>(end - at) < s.size()) return nullptr;
        if (std::memcmp(at, s.data(), s.size()) == 0) return at;
        from = at + 1;
    }
    return nullptr;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Name characters beyond ASCII, by the rules of XML 1.0, fifth edition (the
// parser's default).
bool IsNameStartCodePoint(uint32_t c) {
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCodePoint(uint32_t c) {
    return IsNameStartCodePoint(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x203F && c <= 0x2040);
}

bool XmlScanner::Fail(std::u16string_view what) {
    if (fault_.empty()) fault_ = what;
    return false;
}

bool XmlScanner::AtString(std::string_view s) const {
    return size_ - at_ >= s.size() && std::memcmp(p_ + at_, s.data(), s.size()) == 0;
}

[[gnu::always_inline]] inline void XmlScanner::SkipSpace() {
    while (at_ < size_ && IsSpace(p_[at_])) ++at_;
}

size_t XmlScanner::NameEnd(size_t from) const {
    size_t end = from;
    while (end < size_) {
        const size_t n = NameCharLength(p_ + end, size_ - end, end == from);
        if (n == 0) break;
        end += n;
    }
    return end;
}

XmlScanner::NameEntry* XmlScanner::InternName(size_t from, size_t* end) {
    // The name's end: ASCII bytes a block at a time, other characters decoded.
    size_t at = from;
    if (at < size_) at += NameCharLength(p_ + at, size_ - at, true);
    while (at > from && at < size_) {
        at = static_cast<size_t>(NameBytesEnd<false>(p_ + at, p_ + size_) - p_);
        if (at == size_ || p_[at] < 0x80) break;
        const size_t n = NameCharLength(p_ + at, size_ - at, false);
        if (n == 0) break;
        at += n;
    }
    *end = at;
    if (at == from || at - from > kMaxNameLength) return nullptr;
    return Intern(p_ + from, at - from);
}

[[gnu::always_inline]] inline XmlScanner::NameEntry* XmlScanner::NameAt(size_t from,
                                                                        NameEntry*& remembered) {
    // The remembered name is a whole, valid name; the input spells it when
    // it holds the same bytes and no name byte follows (a byte beyond ASCII
    // may continue a name: such names take the long way).
    if (NameEntry* e = remembered) {
        const size_t n = e->length;
        if (size_ - from > n && StartsWithName(p_ + from, p_ + size_, e->Bytes(), n) &&
            !IsNameChar(p_[from + n]))
            return e;
    }
    size_t end = 0;
    NameEntry* e = InternName(from, &end);
    if (e != nullptr) remembered = e;
    return e;
}

void XmlScanner::ClearNames() {
    nameBlocks_.clear();
    nameFree_ = nullptr;
    nameRoom_ = 0;
    nameCount_ = 0;
    rootName_ = nullptr;
    nextName_ = &rootName_;
}

XmlScanner::NameEntry* XmlScanner::StoreName(const unsigned char* p, size_t n, uint64_t hash) {
    // The entry and the name's bytes with their NUL, in whole words.
    const size_t words = sizeof(NameEntry) / sizeof(uint64_t) + std::max(kNameRoom, n + 1 + 7) / 8;
    uint64_t* to = nullptr;
    if (n >= kOwnBlockName) {
        to = nameBlocks_.emplace_back(std::make_unique<uint64_t[]>(words)).get();
    } else {
        if (words > nameRoom_) {
            nameFree_ = nameBlocks_.emplace_back(std::make_unique<uint64_t[]>(kNameBlock)).get();
            nameRoom_ = kNameBlock;
        }
        to = nameFree_;
        nameFree_ += words;
        nameRoom_ -= words;
    }
    auto* entry = new (to) NameEntry{};
    entry->hash = hash;
    entry->length = n;
    auto* bytes = reinterpret_cast<unsigned char*>(entry + 1);
    std::memcpy(bytes, p, n);
    bytes[n] = 0;
    return entry;
}

XmlScanner::NameEntry* XmlScanner::Intern(const unsigned char* p, size_t n) {
    const uint64_t hash = HashName(p, n);
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    for (; slots_[at].entry != nullptr; at = (at + 1) & mask) {
        const NameSlot& slot = slots_[at];
        if (slot.hash == hash && slot.entry->length == n && SameBytes(slot.entry->Bytes(), p, n))
            return slot.entry;
    }
    NameEntry* entry = StoreName(p, n, hash);
    entry->index = nameCount_++;
    nameBytes_ += n;
    if (nameBytes_ > kUnusualLength) unusual_ = true;
    slots_[at] = NameSlot{hash, entry};
    if (2 * nameCount_ > slots_.size()) {
        std::vector<NameSlot> slots(2 * slots_.size());
        const size_t newMask = slots.size() - 1;
        for (const NameSlot& slot : slots_) {
            if (slot.entry == nullptr) continue;
            size_t to = static_cast<size_t>(slot.hash) & newMask;
            while (slots[to].entry != nullptr) to = (to + 1) & newMask;
            slots[to] = slot;
        }
        slots_.swap(slots);
    }
    return entry;
}

// ---- Prolog ----------------------------------------------------------------

bool XmlScanner::Prolog() {
    if (size_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) at_ = 3;
    if (AtString("<?xml") && at_ + 5 < size_ && IsSpace(p_[at_ + 5])) {
        // The declaration: version 1.0, encoding UTF-8 if any, standalone.
        at_ += 5;
        // A pseudo-attribute: false when it is not there; a malformed one
        // sets `bad`.
        bool bad = false;
        auto pseudo = [this, &bad](std::string_view name, std::string_view* value) {
            const size_t before = at_;
            SkipSpace();
            if (at_ == before || !AtString(name)) {
                at_ = before;
                return false;
            }
            at_ += name.size();
            SkipSpace();
            bad = true;
            if (at_ >= size_ || p_[at_] != '=') return false;
            ++at_;
            SkipSpace();
            if (at_ >= size_ || (p_[at_] != '"' && p_[at_] != '\'')) return false;
            const unsigned char* end = Find(p_ + at_ + 1, p_ + size_, p_[at_]);
            if (end == nullptr) return false;
            *value =
                std::string_view(reinterpret_cast<const char*>(p_ + at_ + 1), end - (p_ + at_ + 1));
            at_ = static_cast<size_t>(end - p_) + 1;
            bad = false;
            return true;
        };
        std::string_view value;
        if (!pseudo("version", &value) || value != "1.0") return false;
        if (pseudo("encoding", &value) && !EqualsIgnoringCase(value, "UTF-8")) return false;
        if (pseudo("standalone", &value) && value != "yes" && value != "no") return false;
        if (bad) return false;
        SkipSpace();
        if (!AtString("?>")) return false;
        at_ += 2;
    }
    return Misc(false);
}

// Comments, processing instructions and white space up to the root element
// (or, after it, to the end of the input when allowEnd; the parser takes a
// NUL there as the end and reads no further).
bool XmlScanner::Misc(bool allowEnd) {
    for (;;) {
        SkipSpace();
        if (at_ >= size_ || (allowEnd && p_[at_] == 0)) return allowEnd;
        if (AtString("<!--")) {
            if (!Comment()) return false;
        } else if (AtString("<?")) {
            if (!ProcessingInstruction()) return false;
        } else {
            return !allowEnd && p_[at_] == '<' && at_ + 1 < size_ && IsNameStart(p_[at_ + 1]);
        }
    }
}

bool XmlScanner::Comment() {
    // "--" ends the comment and must be followed by '>'.
    const unsigned char* start = p_ + at_ + 4;
    const unsigned char* end = FindString(start, p_ + size_, "--");
    if (end == nullptr || end + 2 >= p_ + size_ || end[2] != '>') {
        return Fail(u"A comment is not closed.");
    }
    if (!Bounded(static_cast<size_t>(end - start))) return Fail(u"A comment is too long.");
    if (!AllXmlChars(start, end)) return Fail(u"A comment holds an invalid character.");
    at_ = static_cast<size_t>(end - p_) + 3;
    return true;
}

bool XmlScanner::ProcessingInstruction() {
    const size_t target = at_ + 2;
    const size_t targetEnd = NameEnd(target);
    if (targetEnd == target) return Fail(u"A processing instruction has no target.");
    const std::string_view name(reinterpret_cast<const char*>(p_ + target), targetEnd - target);
    if (EqualsIgnoringCase(name, "xml")) return Fail(u"A reserved processing instruction.");
    // The parser takes no colon in a target (a namespace error).
    if (name.find(':') != std::string_view::npos) {
        return Fail(u"A processing instruction's target holds a colon.");
    }
    const unsigned char* end = FindString(p_ + targetEnd, p_ + size_, "?>");
    if (end == nullptr) return Fail(u"A processing instruction is not closed.");
    if (end != p_ + targetEnd && !IsSpace(p_[targetEnd])) {
        return Fail(u"A processing instruction's target is malformed.");
    }
    if (!Bounded(static_cast<size_t>(end - (p_ + targetEnd)))) {
        return Fail(u"A processing instruction is too long.");
    }
    if (!AllXmlChars(p_ + targetEnd, end)) {
        return Fail(u"A processing instruction holds an invalid character.");
    }
    at_ = static_cast<size_t>(end - p_) + 2;
    return true;
}

bool XmlScanner::Bounded(size_t length) {
    if (length > kUnusualLength) unusual_ = true;
    return length <= kMaxTextLength;
}

// ---- Content ---------------------------------------------------------------

XmlScanResult XmlScanner::Scan(const unsigned char* data, size_t size, XmlScanSink& sink) {
    p_ = data;
    size_ = size;
    at_ = 0;
    sink_ = &sink;
    fault_ = {};
    tooDeep_ = tooManyAttributes_ = unusual_ = false;
    nameBytes_ = 0;
    ClearNames();
    slots_.assign(kInitialSlots, NameSlot{});
    open_.clear();
    skippedOpen_.clear();
    XmlScanResult result = XmlScanResult::kUnsupported;
    if (size != 0 && Prolog()) {
        result = sink.StartDocument() ? Content() : XmlScanResult::kStopped;
        if (result == XmlScanResult::kDone) {
            if (!Misc(true)) {
                result = XmlScanResult::kMalformed;
                Fail(u"Extra content at the end of the document.");
            } else if (!sink.EndDocument()) {
                result = XmlScanResult::kStopped;
            }
        }
    }
    // Release what an unusually large document made the buffers hold.
    constexpr size_t kKeepCapacity = 1 << 16;
    if (text_.capacity() > kKeepCapacity) std::string().swap(text_);
    if (values_.size() > kKeepCapacity) std::vector<unsigned char>().swap(values_);
    ClearNames();
    return result;
}

XmlScanResult XmlScanner::Content() {
    auto fault = [this] {
        if (tooDeep_) return XmlScanResult::kTooDeep;
        if (tooManyAttributes_) return XmlScanResult::kTooManyAttributes;
        return XmlScanResult::kMalformed;
    };
    auto end = [this](uint64_t skipped) {
        nextName_ = &open_.back()->afterEnd;
        open_.pop_back();
        return sink_->EndElement(skipped);
    };
    do {
        if (at_ >= size_) {
            Fail(u"The document ends inside an element.");
            return XmlScanResult::kMalformed;
        }
        if (p_[at_] != '<') {
            if (!Text()) return fault();
            continue;
        }
        const unsigned char next = at_ + 1 < size_ ? p_[at_ + 1] : 0;
        if (next == '/') {
            if (!EndTag(*open_.back())) return fault();
            if (!end(0)) return XmlScanResult::kStopped;
        } else if (next == '!') {
            if (AtString("<!--")) {
                if (!Comment()) return fault();
            } else if (AtString("<![CDATA[")) {
                if (!Cdata()) return fault();
            } else {
                Fail(u"Unexpected markup.");
                return fault();
            }
        } else if (next == '?') {
            if (!ProcessingInstruction()) return fault();
        } else {
            if (open_.size() >= static_cast<size_t>(kSaxMaxDepth)) {
                tooDeep_ = true;
                return fault();
            }
            TagEnd tagEnd = TagEnd::kOpen;
            if (!StartTag(&tagEnd)) return fault();
            const XmlScanNext then = sink_->StartElement(atts_[0], atts_.data() + 1);
            if (then == XmlScanNext::kStop) return XmlScanResult::kStopped;
            if (tagEnd == TagEnd::kCut) {
                Fail(u"A start tag is not closed.");
                return fault();
            }
            bool selfClosing = tagEnd == TagEnd::kEmpty;
            open_.push_back(element_);
            nextName_ = &element_->afterStart;
            size_t skipped = 0;
            if (then == XmlScanNext::kSkip && !selfClosing) {
                const XmlScanResult r = SkipSubtree(skipped);
                if (r != XmlScanResult::kDone) return r;
                selfClosing = true;  // its end tag is read
            }
            if (selfClosing && !end(skipped)) return XmlScanResult::kStopped;
        }
    } while (!open_.empty());
    return XmlScanResult::kDone;
}

namespace {

// A value's offset in the value bytes, held where its pointer goes until
// the bytes stop moving.
const unsigned char* ValueAt(size_t offset) {
    return reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(offset));
}

}  // namespace

size_t XmlScanner::StoreValue(const unsigned char* p, size_t n, size_t readable) {
    const size_t at = valuesUsed_;
    if (values_.size() - at < n + 1 + kNameRoom)
        values_.resize(std::max(2 * values_.size(), at + n + 1 + 256));
    unsigned char* to = values_.data() + at;
    // A short value is copied as one block whatever its length (the bytes
    // behind it are overwritten or never read).
    if (n <= kNameRoom && readable >= kNameRoom) {
        std::memcpy(to, p, kNameRoom);
    } else {
        CopyBytes(to, p, n);
    }
    to[n] = 0;
    valuesUsed_ = at + n + 1;
    return at;
}

// A value that is not plain, from at_ (behind its opening quote): decoded
// into text_ (free while a tag is read), then stored. Kept out of StartTag,
// whose plain values are the common case.
[[gnu::noinline]] bool XmlScanner::DecodeValue(unsigned char quote, size_t* offset) {
    const unsigned char* close = Find(p_ + at_, p_ + size_, quote);
    if (close == nullptr) return Fail(u"An attribute value is not closed.");
    const size_t stop = static_cast<size_t>(close - p_);
    std::string& decoded = text_;
    decoded.clear();
    while (at_ < stop) {
        const unsigned char c = p_[at_];
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<') {
            // A run of plain characters.
            size_t run = at_ + 1;
            while (run < stop && p_[run] >= 0x20 && p_[run] < 0x80 && p_[run] != '&' &&
                   p_[run] != '<')
                ++run;
            decoded.append(reinterpret_cast<const char*>(p_ + at_), run - at_);
            at_ = run;
        } else if (c == '<') {
            return Fail(u"An attribute value holds '<'.");
        } else if (c == '&') {
            if (!Reference(decoded, stop, true)) return false;
        } else if (IsSpace(c)) {
            // White space as one space; CR LF is one line end.
            decoded.push_back(' ');
            at_ += c == 0x0D && at_ + 1 < stop && p_[at_ + 1] == 0x0A ? 2 : 1;
        } else {
            const size_t n = Utf8CharLength(p_ + at_, stop - at_);
            if (n == 0) return Fail(u"An attribute value holds an invalid character.");
            decoded.append(reinterpret_cast<const char*>(p_ + at_), n);
            at_ += n;
        }
        if (decoded.size() > kMaxTextLength) return Fail(u"An attribute value is too long.");
    }
    at_ = stop + 1;
    *offset = StoreValue(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size(),
                         decoded.size());
    return true;
}

// StartTag and EndTag are read inline in Content, their one caller: for the
// short tags of most documents the call cost as much as the tag.
[[gnu::always_inline]] inline bool XmlScanner::StartTag(TagEnd* tagEnd) {
    const size_t tagStart = at_;
    // atts_[0] is the element's name, then the sink's name, value pairs.
    NameEntry* const element = NameAt(at_ + 1, *nextName_);
    if (element == nullptr) return Fail(u"A start tag has no name or too long a name.");
    const size_t nameEnd = at_ + 1 + element->length;
    // The parser reads a NUL right behind an element's name as a fault in
    // the name, not as the end of the tag.
    if (nameEnd < size_ && p_[nameEnd] == 0) return Fail(u"A start tag's name is malformed.");
    element_ = element;
    atts_.clear();
    atts_.push_back(element->Bytes());
    NameEntry** nextAttribute = &element->firstAttribute;
    valuesUsed_ = 0;
    at_ = nameEnd;
    for (bool first = true;; first = false) {
        const size_t before = at_;
        SkipSpace();
        if (at_ < size_ && p_[at_] == '>') {
            ++at_;
            *tagEnd = TagEnd::kOpen;
            break;
        }
        if (at_ < size_ && p_[at_] == '/') {
            if (at_ + 1 >= size_ || p_[at_ + 1] != '>') return Fail(u"A start tag is malformed.");
            at_ += 2;
            *tagEnd = TagEnd::kEmpty;
            break;
        }
        // Where an attribute may start, the parser ends the tag at the end
        // of the input or at a control character: it hands on the element
        // and then fails.
        if ((first || at_ != before) && (at_ >= size_ || (p_[at_] < 0x20 && !IsSpace(p_[at_])))) {
            *tagEnd = TagEnd::kCut;
            break;
        }
        if (at_ == before) return Fail(u"Attributes must be separated by white space.");
        NameEntry* const attName = NameAt(at_, *nextAttribute);
        if (attName == nullptr) return Fail(u"An attribute has no name or too long a name.");
        nextAttribute = &attName->nextAttribute;
        atts_.push_back(attName->Bytes());
        at_ += attName->length;
        SkipSpace();
        if (at_ >= size_ || p_[at_] != '=') return Fail(u"An attribute has no value.");
        ++at_;
        SkipSpace();
        if (at_ >= size_ || (p_[at_] != '"' && p_[at_] != '\'')) {
            return Fail(u"An attribute value is not quoted.");
        }
        const unsigned char quote = p_[at_++];
        // Most values are plain ASCII up to the closing quote: copied as
        // they stand, with no look for the quote ahead.
        const unsigned char* value = p_ + at_;
        const unsigned char* q = value;
        const unsigned char* const limit = p_ + size_;
        q = PlainValueEnd(q, limit);
        if (q < limit && *q == quote && static_cast<size_t>(q - value) <= kMaxTextLength) {
            atts_.push_back(ValueAt(StoreValue(value, static_cast<size_t>(q - value),
                                               static_cast<size_t>(limit - value))));
            at_ = static_cast<size_t>(q - p_) + 1;
            continue;
        }
        size_t offset = 0;
        if (!DecodeValue(quote, &offset)) return false;
        atts_.push_back(ValueAt(offset));
    }
    // atts_ holds the name, then name, value offset, ...
    const size_t count = (atts_.size() - 1) / 2;
    if (count > kSaxMaxAttributes) {
        tooManyAttributes_ = true;
        return false;
    }
    // A name given twice (names are interned: the same name, the same pointer).
    if (count > 1) {
        auto attName = [this](size_t k) { return atts_[1 + 2 * k]; };
        bool repeated = false;
        if (count <= kPairwiseLimit) {
            for (size_t i = 1; i < count && !repeated; ++i)
                for (size_t j = 0; j < i; ++j) repeated |= attName(i) == attName(j);
        } else {
            sorted_.clear();
            for (size_t k = 0; k < count; ++k) sorted_.push_back(attName(k));
            std::sort(sorted_.begin(), sorted_.end());
            repeated = std::adjacent_find(sorted_.begin(), sorted_.end()) != sorted_.end();
        }
        if (repeated) return Fail(u"An attribute is given twice.");
    }
    const unsigned char* base = values_.data();
    for (size_t k = 0; k < count; ++k) {
        const unsigned char*& value = atts_[2 + 2 * k];
        value = base + reinterpret_cast<uintptr_t>(value);
    }
    atts_.push_back(nullptr);
    if (at_ - tagStart > kUnusualLength) unusual_ = true;
    return true;
}

[[gnu::always_inline]] inline bool XmlScanner::EndTag(const NameEntry& expected) {
    const size_t nameStart = at_ + 2;
    const size_t n = expected.length;
    // The bytes of the (valid) start tag's name, and no further name byte.
    if (!StartsWithName(p_ + nameStart, p_ + size_, expected.Bytes(), n) ||
        (nameStart + n < size_ && IsNameChar(p_[nameStart + n]))) {
        return Fail(u"An end tag does not match its start tag.");
    }
    at_ = nameStart + n;
    SkipSpace();
    if (at_ >= size_ || p_[at_] != '>') return Fail(u"An end tag is not closed.");
    ++at_;
    return true;
}

bool XmlScanner::Reference(std::string& out, size_t stop, bool inValue) {
    // at_ is at '&'; a reference is a name or '#' and digits, then ';'.
    size_t end = at_ + 1;
    if (end < stop && p_[end] == '#') ++end;
    while (end < stop && IsNameChar(p_[end]) && end - at_ <= kMaxNameLength) ++end;
    if (end >= stop || p_[end] != ';') return Fail(u"A reference is not closed.");
    const std::string_view ref(reinterpret_cast<const char*>(p_ + at_ + 1), end - (at_ + 1));
    uint32_t cp = 0;
    if (ref == "lt") {
        cp = '<';
    } else if (ref == "gt") {
        cp = '>';
    } else if (ref == "amp") {
        cp = '&';
    } else if (ref == "quot") {
        cp = '"';
    } else if (ref == "apos") {
        cp = '\'';
    } else if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return Fail(u"A character reference is malformed.");
        for (char c : digits) {
            uint32_t d = 0;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                return Fail(u"A character reference is malformed.");
            }
            cp = cp * (hex ? 16 : 10) + d;
            if (cp > 0x10FFFF) return Fail(u"A character reference is out of range.");
        }
        if (!IsXmlChar(cp)) return Fail(u"A character reference is out of range.");
    } else {
        return Fail(u"An entity reference names no declared entity.");
    }
    if (cp == '&' && inValue) {
        out.append("&#38;");
    } else {
        AppendUtf8(out, cp);
    }
    at_ = end + 1;
    return true;
}

bool XmlScanner::Text() {
    // Plain text up to the next tag goes to the sink where it lies; one
    // pass finds both its end and whether it is plain.
    size_t plain = at_;
#if defined(__SSE2__)
    // Sixteen bytes at a time; a tab or line feed found is plain and passed.
    while (size_ - plain >= 16) {
        const __m128i v = LoadBlock(p_ + plain);
        const __m128i stop = _mm_or_si128(_mm_or_si128(Equal(v, '<'), Equal(v, '&')),
                                          _mm_or_si128(Equal(v, ']'), ControlOrHigh(v)));
        const uint32_t m = Marked(stop);
        if (m == 0) {
            plain += 16;
            continue;
        }
        plain += std::countr_zero(m);
        if (!kPlainText[p_[plain]]) break;
        ++plain;
    }
    while (plain < size_ && kPlainText[p_[plain]]) ++plain;
#else
    for (;;) {
        // Eight bytes at a time, then the word that may hold the end byte
        // by byte.
        while (size_ - plain >= 8 && !MayEndText(Load64(p_ + plain))) plain += 8;
        const size_t wordEnd = std::min(size_, plain + 8);
        while (plain < wordEnd && kPlainText[p_[plain]]) ++plain;
        if (plain < wordEnd || plain == size_) break;
    }
#endif
    if (plain < size_ && p_[plain] == '<') {
        sink_->Characters(p_ + at_, plain - at_);
        at_ = plain;
        return true;
    }
    const unsigned char* lt = Find(p_ + plain, p_ + size_, '<');
    if (lt == nullptr) return Fail(u"The document ends inside an element.");
    const size_t stop = static_cast<size_t>(lt - p_);
    text_.assign(reinterpret_cast<const char*>(p_ + at_), plain - at_);
    at_ = plain;
    while (at_ < stop) {
        const unsigned char c = p_[at_];
        if (c == '&') {
            if (!Reference(text_, stop, false)) return false;
        } else if (c == 0x0D) {
            text_.push_back('\n');
            at_ += at_ + 1 < stop && p_[at_ + 1] == 0x0A ? 2 : 1;
        } else if (c == ']' && stop - at_ >= 3 && p_[at_ + 1] == ']' && p_[at_ + 2] == '>') {
            return Fail(u"\"]]>\" outside a CDATA section.");
        } else if (c >= 0x20 && c < 0x80) {
            text_.push_back(static_cast<char>(c));
            ++at_;
        } else {
            const size_t n = Utf8CharLength(p_ + at_, stop - at_);
            if (n == 0) return Fail(u"Text holds an invalid character.");
            text_.append(reinterpret_cast<const char*>(p_ + at_), n);
            at_ += n;
        }
    }
    sink_->Characters(reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    return true;
}

bool XmlScanner::Cdata() {
    const size_t start = at_ + 9;
    const unsigned char* end = FindString(p_ + start, p_ + size_, "]]>");
    if (end == nullptr) return Fail(u"A CDATA section is not closed.");
    const size_t stop = static_cast<size_t>(end - p_);
    if (!Bounded(stop - start)) return Fail(u"A CDATA section is too long.");
    text_.clear();
    for (size_t i = start; i < stop;) {
        const unsigned char c = p_[i];
        if (c == 0x0D) {
            text_.push_back('\n');
            i += i + 1 < stop && p_[i + 1] == 0x0A ? 2 : 1;
            continue;
        }
        const size_t n = Utf8CharLength(p_ + i, stop - i);
        if (n == 0) return Fail(u"A CDATA section holds an invalid character.");
        text_.append(reinterpret_cast<const char*>(p_ + i), n);
        i += n;
    }
    if (!text_.empty()) {
        sink_->Characters(reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    }
    at_ = stop + 3;
    return true;
}

// The content of a skipped element up to and with its end tag: tags are
// found with memchr and matched, elements counted, nothing else built.
XmlScanResult XmlScanner::SkipSubtree(size_t& skipped) {
    const unsigned char* const end = p_ + size_;
    const unsigned char* at = p_ + at_;
    const size_t base = open_.size();
    // The skipped elements open are skippedOpen_[0 .. depth): a start tag's
    // span is written at depth whether or not it stays open, so that an
    // empty element costs no branch of its own.
    size_t depth = 0;
    auto fail = [&](std::u16string_view what) {
        at_ = static_cast<size_t>(at - p_);
        Fail(what);
        return XmlScanResult::kMalformed;
    };
    for (;;) {
        // Tags mostly follow one another with nothing between.
        if (at < end && *at != '<') at = FindByte(at, end, '<');
        if (at == nullptr || end - at < 2) {
            at = end;
            return fail(u"The document ends inside an element.");
        }
        const unsigned char next = at[1];
        if (next == '/') {
            // The name of the innermost open element, then space and '>'.
            const unsigned char* name = at + 2;
            size_t n = 0;
            const unsigned char* expected = nullptr;
            if (depth == 0) {
                expected = open_.back()->Bytes();
                n = open_.back()->length;
            } else {
                expected = p_ + skippedOpen_[depth - 1].offset;
                n = skippedOpen_[depth - 1].length;
            }
            if (!StartsWithName(name, end, expected, n))
                return fail(u"An end tag does not match its start tag.");
            const unsigned char* q = name + n;
            while (q < end && IsSpace(*q)) ++q;
            if (q >= end || *q != '>') return fail(u"An end tag does not match its start tag.");
            at = q + 1;
            if (depth == 0) {
                at_ = static_cast<size_t>(at - p_);
                return XmlScanResult::kDone;
            }
            --depth;
        } else if (next == '!') {
            std::string_view close;
            size_t open = 0;
            if (end - at >= 4 && std::memcmp(at, "<!--", 4) == 0) {
                close = "-->", open = 4;
            } else if (end - at >= 9 && std::memcmp(at, "<![CDATA[", 9) == 0) {
                close = "]]>", open = 9;
            } else {
                return fail(u"Unexpected markup.");
            }
            const unsigned char* stop = FindString(at + open, end, close);
            if (stop == nullptr) return fail(u"A comment or CDATA section is not closed.");
            at = stop + close.size();
        } else if (next == '?') {
            const unsigned char* stop = FindString(at + 2, end, "?>");
            if (stop == nullptr) return fail(u"A processing instruction is not closed.");
            at = stop + 2;
        } else {
            // A start tag: its name, then to '>' outside quoted values.
            const unsigned char* name = at + 1;
            const unsigned char* q = name;
            if (q >= end || !IsNameStart(*q)) return fail(u"A start tag has no name.");
            q = NameBytesEnd<true>(q + 1, end);
            const Span span{static_cast<size_t>(name - p_), static_cast<size_t>(q - name)};
            for (;;) {
                q = FindTagStop(q, end);
                if (q >= end) return fail(u"A start tag is not closed.");
                if (*q == '>') break;
                const unsigned char* close = FindByte(q + 1, end, *q);
                if (close == nullptr) return fail(u"An attribute value is not closed.");
                q = close + 1;
            }
            if (base + depth >= static_cast<size_t>(kSaxMaxDepth)) {
                tooDeep_ = true;
                at_ = static_cast<size_t>(at - p_);
                return XmlScanResult::kTooDeep;
            }
            ++skipped;
            if (depth == skippedOpen_.size()) skippedOpen_.resize(std::max<size_t>(16, 2 * depth));
            skippedOpen_[depth] = span;
            depth += q[-1] != '/';
            at = q + 1;
        }
    }
}

}  // namespace mw::platform
