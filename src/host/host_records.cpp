/*
 * Translates between the records the import works with and the packed little-endian arrays of the
 * host. A host record is split into a base array and one or more extension arrays that share an
 * index, so the Pack functions are called in pairs over the same list and return the position
 * behind what they wrote. The Convert functions join such parts again and repair values out of
 * range. Formats are kept once each through InternedList, whose ids are 1-based with 0 for none.
 * The last functions read and patch the heads of object records, whose placement data sits at the
 * end of the payload.
 */
#include "host/host_records.h"

#include <algorithm>

#include "host/single_byte_text.h"

namespace mw {

using namespace hostfmt;

static_assert(sizeof(TextRun) == 44, "a story may hold millions of runs");

// Takes a run out of its field while its range, format, colours and language stay.
void TextRun::ClearFieldAttribute() {
    attrId = 0;
    fieldFlags = 0;
    runKind = 0;
    markerFlags = 0;
    fieldValue = 0;
    subKind = 0;
    fieldMode = 0;
}

// Either pointer may be null, which lets the two arrays be written in separate passes.
void HostRunRecord::EncodeTo(const TextRun& r, uint8_t* b, uint8_t* e) {
    if (b) {
        St16(b + kFormat, r.format);
        // Start and length keep their low 16 bits only, so they must fit by now: 65536 would be
        // written as 0.
        St16(b + kStart, uint16_t(r.start));
        St16(b + kLength, uint16_t(r.length));
        St16(b + kShift, uint16_t(r.shift));
        St32(b + kTextColour, r.textColour);
        St16(b + kAttrId, r.attrId);
        St8(b + kFieldFlags, r.fieldFlags);
        St8(b + kRunKind, r.runKind);
        St32(b + kShading, r.shading);
    }
    if (e) {
        St16(e + kExtStyle, r.style);
        St8(e + kExtMarker, r.markerFlags);
        St8(e + kExtByte12, r.byte12);
        St16(e + kExtLanguage, r.language);
        St32(e + kExtFieldValue, r.fieldValue);
        St8(e + kExtSubKind, r.subKind);
        St16(e + kExtMode, r.fieldMode);
        St16(e + kExtScale, r.scale);
        St16(e + kExtSpacing, r.spacing);
        St8(e + kExtFlags, r.flags);
    }
}

// The base is required; without an extension its fields keep the defaults of a new TextRun.
TextRun HostRunRecord::DecodeFrom(const uint8_t* b, const uint8_t* e) {
    TextRun r;
    r.format = Ld16(b + kFormat);
    r.start = Ld16(b + kStart);
    r.length = Ld16(b + kLength);
    // Loaded as signed, so that a downward shift stays negative in the wider field.
    r.shift = LdI16(b + kShift);
    r.textColour = Ld32(b + kTextColour);
    r.attrId = Ld16(b + kAttrId);
    r.fieldFlags = Ld8(b + kFieldFlags);
    r.runKind = Ld8(b + kRunKind);
    r.shading = Ld32(b + kShading);
    if (e) {
        r.style = Ld16(e + kExtStyle);
        r.markerFlags = Ld8(e + kExtMarker);
        r.byte12 = Ld8(e + kExtByte12);
        r.language = Ld16(e + kExtLanguage);
        r.fieldValue = Ld32(e + kExtFieldValue);
        r.subKind = Ld8(e + kExtSubKind);
        r.fieldMode = Ld16(e + kExtMode);
        r.scale = Ld16(e + kExtScale);
        r.spacing = Ld16(e + kExtSpacing);
        r.flags = Ld8(e + kExtFlags);
    }
    return r;
}

void HostParagraphRecord::EncodeTo(const ParagraphRecord& p, uint8_t* b, uint8_t* e) {
    if (b) {
        St16(b + kFormat, p.format);
        St16(b + kStart, uint16_t(p.start));
        St16(b + kEnd, uint16_t(p.end));
    }
    if (e) {
        St16(e, p.style);
        // The extension is the 16-bit style followed directly by the extra bytes, which are
        // carried over unread.
        std::memcpy(e + 2, p.extra.data(), p.extra.size());
    }
}

ParagraphRecord HostParagraphRecord::DecodeFrom(const uint8_t* b, const uint8_t* e) {
    ParagraphRecord p;
    p.format = Ld16(b + kFormat);
    p.start = Ld16(b + kStart);
    p.end = Ld16(b + kEnd);
    if (e) {
        p.style = Ld16(e);
        std::memcpy(p.extra.data(), e + 2, p.extra.size());
    }
    return p;
}

// A name may fill the whole field without a NUL, so the length limit ends the loop as well.
std::u16string HostCharFormat::WideFaceName() const {
    std::u16string s;
    for (uint32_t i = 0; i < kWideFaceNameUnits; ++i) {
        const char16_t c = char16_t(Ld16(&bytes[kWideFaceName + 2 * i]));
        if (!c) break;
        s.push_back(c);
    }
    return s;
}

void HostCharFormat::SetWideFaceName(std::u16string_view name) {
    // Clearing first removes the tail of a longer old name, which would otherwise show behind the
    // new one and make equal formats compare as different.
    std::memset(&bytes[kWideFaceName], 0, 2 * kWideFaceNameUnits);
    const size_t n = std::min<size_t>(name.size(), kWideFaceNameUnits);
    for (size_t i = 0; i < n; ++i) St16(&bytes[kWideFaceName + 2 * i], uint16_t(name[i]));
}

// Keeps the head and everything from the wide face name on. The bytes between, among them the
// single-byte face name, are dropped and come back as zeros in ToHost.
StoryCharFormat StoryCharFormat::From(const HostCharFormat& f) {
    StoryCharFormat out;
    std::memcpy(out.bytes.data(), f.bytes.data(), kHeadSize);
    std::memcpy(out.bytes.data() + kWideFaceName, f.bytes.data() + HostCharFormat::kWideFaceName,
                kSize - kHeadSize);
    return out;
}

HostCharFormat StoryCharFormat::ToHost() const {
    HostCharFormat f;
    WriteBase(f.bytes.data());
    WriteExtension(f.bytes.data() + HostCharFormat::kBaseSize);
    return f;
}

// Fills a whole base record: the part behind the head is zeroed because `out` may be an
// uninitialised buffer.
void StoryCharFormat::WriteBase(uint8_t* out) const {
    std::memcpy(out, bytes.data(), kHeadSize);
    std::memset(out + kHeadSize, 0, HostCharFormat::kBaseSize - kHeadSize);
}

void StoryCharFormat::WriteExtension(uint8_t* out) const {
    // The extension begins at kBaseSize but the stored bytes resume only at the wide face name;
    // this is the gap between them.
    constexpr uint32_t kZero = HostCharFormat::kWideFaceName - HostCharFormat::kBaseSize;
    std::memset(out, 0, kZero);
    std::memcpy(out + kZero, bytes.data() + kWideFaceName, kSize - kHeadSize);
}

namespace {

struct DefaultTabs {
    uint8_t bytes[HostParaFormat::kTabCount * HostParaFormat::kTabSize];
    DefaultTabs() {
        for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
            bytes[4 * i] = 0;
            // An entry is leader, kind and 16-bit position; kDefaultTabPosition is the position
            // that TerminateTabStops and FindTabStop take as the end of the list.
            bytes[4 * i + 1] = 1;
            St16(bytes + 4 * i + 2, HostParaFormat::kDefaultTabPosition);
        }
    }
};

const DefaultTabs kDefaultTabs;

}  // namespace

const uint8_t* DefaultTabBytes() {
    return kDefaultTabs.bytes;
}

// The block is cleared before its first word is set to 1, the state NormalizeListBlock also falls
// back to.
void HostParaFormat::ResetListBlock() {
    std::memset(&bytes[kListBlock], 0, kListBlockSize);
    St16(&bytes[kListBlock], 1);
    St32(&bytes[kBorderColour], 0x40000000);
    St32(&bytes[kShadingColour], 0x50000000);
}

// Writes only the fields whose default is not simply zero, except for the outline; other bytes
// keep what they hold, so a fresh record should be zeroed before.
void HostParaFormat::Init(HostParaFormat& f, const uint8_t* tabs) {
    St32(&f.bytes[kLineSpacing], 0x02200064);
    St16(&f.bytes[kBorderWidth], 15);
    St16(&f.bytes[kListBlock], 1);
    St32(&f.bytes[kBorderColour], 0x40000000);
    St32(&f.bytes[kShadingColour], 0x50000000);
    f.bytes[kOutline] = 0;
    SetTabs(f, tabs);
}

// The same defaults in the packed form, where a tab takes three bytes from offset 20: kind, then
// the low and high byte of the position. Tab 2 thus starts at 26. The leader byte has no place
// here and is left out.
void HostParaFormat::SetDefaultsFrom(uint8_t* base62, const uint8_t* tabs) {
    St32(base62 + kLineSpacing, 0x02200064);
    St16(base62 + kBorderWidth, 15);
    const uint8_t* t = tabs ? tabs : DefaultTabBytes();
    for (uint32_t i = 0; i < kTabCount; ++i) {
        base62[20 + 3 * i] = t[4 * i + 1];
        base62[20 + 3 * i + 1] = t[4 * i + 2];
        base62[20 + 3 * i + 2] = t[4 * i + 3];
    }
}

void HostParaFormat::SetTabs(HostParaFormat& f, const uint8_t* tabs) {
    std::memcpy(&f.bytes[kTabs], tabs ? tabs : DefaultTabBytes(), kTabCount * kTabSize);
}

// The hash covers the raw bytes, so two records are equal only when their unused bytes agree as
// well.
template <typename Record>
uint64_t InternedList<Record>::Hash(const Record& r) {
    // Eight bytes at a time, then the rest; mixed so that the low bits
    // (which pick the slot) depend on every byte.
    constexpr size_t kSize = sizeof(r.bytes);
    const uint8_t* p = r.bytes.data();
    uint64_t h = 1469598103934665603ull ^ kSize;
    size_t i = 0;
    for (; i + 8 <= kSize; i += 8) {
        uint64_t w;
        // Copied rather than read through a pointer, because the bytes need not be aligned for a
        // 64-bit load.
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; i < kSize; ++i) h = (h ^ p[i]) * 1099511628211ull;
    h ^= h >> 32;
    return h * 0xD6E8FEB86659FD93ull;
}

// Looks for a free slot by stepping forward and does not check for equal records. It needs at
// least one free slot, or the loop would not end.
template <typename Record>
void InternedList<Record>::Insert(uint32_t i) {
    const size_t mask = slots_.size() - 1;
    // The slot number comes from the upper half of the hash. Masking works because the table size
    // is a power of two.
    size_t s = static_cast<size_t>(hashes_[i] >> 32) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    // Slots hold the position plus one, as 0 marks a free slot.
    slots_[s] = i + 1;
}

template <typename Record>
void InternedList<Record>::Rebuild() {
    // Entries go in in position order, so that along any probe sequence an
    // earlier record comes before a later equal one.
    hashes_.resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) hashes_[i] = Hash(items_[i]);
    // The size is the smallest power of two from 16 up that holds at least twice one more than the
    // records: 7 records get 16 slots, 8 records get 32.
    size_t want = 16;
    while (want < 2 * (items_.size() + 1)) want *= 2;
    slots_.assign(want, 0);
    for (uint32_t i = 0; i < items_.size(); ++i) Insert(i);
    stale_ = false;
}

// Keeps the table at most half full, counting the record about to be added. With 16 slots the
// eighth record still fits (2 * 8 = 16), the ninth makes the table grow.
template <typename Record>
void InternedList<Record>::ReserveSlot() {
    if (stale_ || 2 * (items_.size() + 1) > slots_.size()) Rebuild();
}

// Returns the id of an equal record, or adds the record and returns its new id; with findOnly a
// missing record gives 0 and the list stays as it is.
template <typename Record>
uint32_t InternedList<Record>::Intern(const Record& r, bool findOnly) {
    // An empty table has to be built before the search, since the mask is its size minus one.
    if (stale_ || slots_.empty()) Rebuild();
    // Compares the contents, not just the id, so a repeated format skips the hash.
    if (lastFound_ != 0 && items_[lastFound_ - 1] == r) return lastFound_;
    const uint64_t h = Hash(r);
    const size_t mask = slots_.size() - 1;
    // The first equal record along the probe sequence is the earliest one.
    for (size_t s = static_cast<size_t>(h >> 32) & mask; slots_[s] != 0; s = (s + 1) & mask) {
        const uint32_t i = slots_[s] - 1;
        // The stored hashes are compared first, which spares most full comparisons; the record
        // itself still decides.
        if (hashes_[i] == h && items_[i] == r) return lastFound_ = i + 1;
    }
    if (findOnly) return 0;
    AppendHashed(r, h);
    return lastFound_ = uint32_t(items_.size());
}

// Adds the record even when an equal one exists, for lists whose positions matter. Intern keeps
// finding the earlier one.
template <typename Record>
void InternedList<Record>::Append(const Record& r) {
    // A stale index is rebuilt over the whole list later, so hashing this record now would be
    // wasted.
    if (stale_) {
        items_.push_back(r);
        return;
    }
    AppendHashed(r, Hash(r));
}

template <typename Record>
void InternedList<Record>::AppendHashed(const Record& r, uint64_t h) {
    // Room is made before the record is added. Done afterwards, a rebuild would index the new
    // record and the Insert below would enter it a second time.
    ReserveSlot();  // may rebuild over the records so far
    items_.push_back(r);
    hashes_.push_back(h);
    Insert(uint32_t(items_.size() - 1));
}

// Later records move down by one, so ids held elsewhere must follow: after erasing position 2, id
// 4 becomes 3.
template <typename Record>
void InternedList<Record>::EraseAt(size_t i) {
    items_.erase(items_.begin() + ptrdiff_t(i));
    Reindex();
}

template <typename Record>
void InternedList<Record>::Clear() {
    items_.clear();
    hashes_.clear();
    slots_.clear();
    stale_ = false;
    // A remembered id would point into the emptied list on the next Intern.
    lastFound_ = 0;
}

// Moves the kept records forward in their old order; positions beyond the end of `keep` count as
// not kept. Keeping the first and third of three turns id 3 into 2, so callers have to renumber
// their ids the same way.
template <typename Record>
void InternedList<Record>::Retain(const std::vector<bool>& keep) {
    size_t w = 0;
    for (size_t i = 0; i < items_.size(); ++i)
        if (i < keep.size() && keep[i]) items_[w++] = items_[i];
    items_.resize(w);
    Reindex();
}

// The member templates are defined here and not in the header, so a list of another record type
// needs its own line to link.
template class InternedList<StoryCharFormat>;
template class InternedList<HostParaFormat>;
template class InternedList<TableRecord80>;

// Host formats that differ only in bytes the story form drops share one id.
uint32_t InternCharFormat(CharFormatList& list, const HostCharFormat& f, bool findOnly) {
    // Runs in a row mostly share one format: the last one found is
    // compared without making the story form first.
    const uint32_t last = list.LastFound();
    if (last != 0 && list[last - 1].IsFormOf(f)) return last;
    return list.Intern(StoryCharFormat::From(f), findOnly);
}
uint32_t InternParaFormat(ParaFormatList& list, const HostParaFormat& f, bool findOnly) {
    return list.Intern(f, findOnly);
}
uint32_t InternRecord80(TableRecordList& list, const TableRecord80& r, bool findOnly) {
    return list.Intern(r, findOnly);
}

// The high 16 bits of a value are its key, and a list filled through this function stays sorted by
// key with one value per key. The result is the 1-based position.
uint32_t InternKeyedU32(std::vector<uint32_t>& list, uint32_t v, bool findOnly) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == v) return uint32_t(i + 1);
    if (findOnly) return 0;
    const uint32_t key = v >> 16;
    // Keys that arrive in rising order end here without a search for the place.
    if (list.empty() || (list.back() >> 16) < key) {
        list.push_back(v);
        return uint32_t(list.size());
    }
    // The search cannot reach the end, because the last key is not below the new one;
    // dereferencing the result is therefore valid.
    auto it = std::find_if(list.begin(), list.end(), [&](uint32_t e) { return (e >> 16) >= key; });
    const size_t at = size_t(it - list.begin());
    // A value with a known key overwrites the old one and keeps its id, while a new key shifts the
    // later ids. In {0x00010005, 0x00030007}, 0x00030009 replaces id 2, but 0x00020001 is inserted
    // as id 2 and moves the old one to 3.
    if ((*it >> 16) == key)
        *it = v;
    else
        list.insert(it, v);
    return uint32_t(at + 1);
}

// The buffer must hold kSize bytes for each run; the extensions follow the same order, so entry i
// of both arrays belongs to run i.
uint8_t* PackRuns(uint8_t* out, const std::vector<TextRun>& runs) {
    for (const TextRun& r : runs) {
        HostRunRecord::EncodeTo(r, out, nullptr);
        out += HostRunRecord::kSize;
    }
    return out;
}

uint8_t* PackRunExtensions(uint8_t* out, const std::vector<TextRun>& runs) {
    for (const TextRun& r : runs) {
        HostRunRecord::EncodeTo(r, nullptr, out);
        out += HostRunRecord::kExtSize;
    }
    return out;
}

uint8_t* PackCharFormats(uint8_t* out, const std::vector<HostCharFormat>& f) {
    for (const auto& c : f) {
        std::memcpy(out, c.bytes.data(), HostCharFormat::kBaseSize);
        out += HostCharFormat::kBaseSize;
    }
    return out;
}

uint8_t* PackCharFormatExtensions(uint8_t* out, const std::vector<HostCharFormat>& f) {
    for (const auto& c : f) {
        std::memcpy(out, c.bytes.data() + HostCharFormat::kBaseSize, HostCharFormat::kExtSize);
        out += HostCharFormat::kExtSize;
    }
    return out;
}

// Gives the same layout as PackCharFormats, but expands each story form straight into the buffer
// instead of building a full host format first.
uint8_t* PackStoryCharFormats(uint8_t* out, const std::vector<StoryCharFormat>& f) {
    for (const auto& c : f) {
        c.WriteBase(out);
        out += HostCharFormat::kBaseSize;
    }
    return out;
}

uint8_t* PackStoryCharFormatExtensions(uint8_t* out, const std::vector<StoryCharFormat>& f) {
    for (const auto& c : f) {
        c.WriteExtension(out);
        out += HostCharFormat::kExtSize;
    }
    return out;
}

uint8_t* PackParagraphs(uint8_t* out, const std::vector<ParagraphRecord>& p) {
    for (const auto& r : p) {
        HostParagraphRecord::EncodeTo(r, out, nullptr);
        out += HostParagraphRecord::kSize;
    }
    return out;
}

uint8_t* PackParagraphExtensions(uint8_t* out, const std::vector<ParagraphRecord>& p) {
    for (const auto& r : p) {
        HostParagraphRecord::EncodeTo(r, nullptr, out);
        out += HostParagraphRecord::kExtSize;
    }
    return out;
}

// Copies the first 20 bytes as they are and squeezes each 4-byte tab into three by leaving out the
// leader, which PackParaFormatLeaders writes.
uint8_t* PackParaFormats(uint8_t* out, const std::vector<HostParaFormat>& f) {
    for (const auto& p : f) {
        std::memcpy(out, p.bytes.data(), 20);
        for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
            const uint8_t* t = &p.bytes[HostParaFormat::kTabs + 4 * i];
            out[20 + 3 * i] = t[1];
            out[20 + 3 * i + 1] = t[2];
            out[20 + 3 * i + 2] = t[3];
        }
        out += HostParaFormat::kBaseSize;
    }
    return out;
}

uint8_t* PackParaFormatExtensions(uint8_t* out, const std::vector<HostParaFormat>& f) {
    for (const auto& p : f) {
        std::memcpy(out, &p.bytes[HostParaFormat::kListBlock], HostParaFormat::kListBlockSize);
        out += hostblock::kParaFormatExtSize;
    }
    return out;
}

// The second extension starts with the outline byte, followed by one leader byte per tab; clearing
// it first gives bytes not filled a fixed value.
uint8_t* PackParaFormatLeaders(uint8_t* out, const std::vector<HostParaFormat>& f) {
    for (const auto& p : f) {
        std::memset(out, 0, hostblock::kParaFormatExt2Size);
        out[0] = p.bytes[HostParaFormat::kOutline];
        for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i)
            out[1 + i] = p.bytes[HostParaFormat::kTabs + 4 * i];
        out += hostblock::kParaFormatExt2Size;
    }
    return out;
}

// The source records are 38 bytes apart, with the base part first and the extension directly
// behind it.
uint8_t* PackUnpackedRuns(uint8_t* out, const uint8_t* runs38, size_t count) {
    for (size_t i = 0; i < count; ++i, out += HostRunRecord::kSize)
        std::memcpy(out, runs38 + 38 * i, HostRunRecord::kSize);
    return out;
}

uint8_t* PackUnpackedRunExtensions(uint8_t* out, const uint8_t* runs38, size_t count) {
    for (size_t i = 0; i < count; ++i, out += HostRunRecord::kExtSize)
        std::memcpy(out, runs38 + 38 * i + HostRunRecord::kSize, HostRunRecord::kExtSize);
    return out;
}

// A table record is cut at kTableRecordBaseSize: this writes the front part,
// PackTableRecordExtensions the rest.
uint8_t* PackTableRecords(uint8_t* out, const std::vector<TableRecord80>& r) {
    for (const auto& t : r) {
        std::memcpy(out, t.bytes.data(), hostblock::kTableRecordBaseSize);
        out += hostblock::kTableRecordBaseSize;
    }
    return out;
}

uint8_t* PackTableRecordExtensions(uint8_t* out, const std::vector<TableRecord80>& r) {
    for (const auto& t : r) {
        std::memcpy(out, t.bytes.data() + hostblock::kTableRecordBaseSize,
                    hostblock::kTableRecordExtSize);
        out += hostblock::kTableRecordExtSize;
    }
    return out;
}

// Returns the number of stops before the end of the list. An entry of the right margin kind is not
// counted and is replaced, with those behind it, by default entries; at index 3 the result is 3.
uint32_t TerminateTabStops(HostParaFormat& f) {
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        uint8_t* t = &f.bytes[HostParaFormat::kTabs + 4 * i];
        if (t[1] == HostParaFormat::kTabKindRightMargin) {
            std::memcpy(t, DefaultTabBytes() + 4 * i, (HostParaFormat::kTabCount - i) * 4);
            return i;
        }
        // A list that already ends here is left unchanged.
        if (Ld16(t + 2) >= HostParaFormat::kDefaultTabPosition) return i;
    }
    return HostParaFormat::kTabCount;
}

// Gives 0 when no stop has the position of `tab`, 1 for a stop equal to it, and 2 when only the
// position agrees and leader or kind differ.
uint32_t FindTabStop(const uint8_t* tabs, const uint8_t tab[4]) {
    if (!tabs) return 0;
    uint32_t result = 0;
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        const uint8_t* t = tabs + 4 * i;
        if (Ld16(t + 2) >= HostParaFormat::kDefaultTabPosition) break;
        if (Ld16(t + 2) == Ld16(tab + 2)) {
            if (t[0] == tab[0] && t[1] == tab[1]) return 1;
            // The search goes on, as a later entry at the same position may still match fully.
            result = 2;
        }
        // The right margin entry ends the list but has itself been compared above.
        if (t[1] == HostParaFormat::kTabKindRightMargin) break;
    }
    return result;
}

bool IsUnknownName(const char16_t* text, size_t length) {
    static const char16_t kName[] = u"UNKNOWN";
    if (length != 7 || !text) return false;
    for (size_t i = 0; i < 7; ++i) {
        char16_t c = text[i];
        // Only the letters a to z are raised, so the result does not depend on the locale.
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (c != kName[i]) return false;
    }
    return true;
}

// Reduces the byte to one choice per group. 0xCC loses its top bit (0x4C), its low half becomes 1
// because 0x04 is set (0x41), and 0x40 turns into 0x20, which gives 0x21.
uint8_t NormalizeFlagByte(uint8_t& b) {
    if (b == 0) return 0;
    b &= 0x7F;
    if (b & 0x0F) {
        const uint8_t keep = (b & 0x05) ? 0x01 : 0x02;
        b = uint8_t((b & ~0x0F) | keep);
    }
    // Bit 0x10 survives only when neither 0x20 nor 0x40 is set: 0x98 ends as 0x12.
    if (b & 0x60) b = uint8_t((b & ~0x50) | 0x20);
    return b;
}

// Joins base and extension number `index` into one format; without bases the result is all zeros.
void ConvertHostCharFormat(HostCharFormat& out, const uint8_t* bases, const uint8_t* exts,
                           uint32_t index) {
    out.bytes.fill(0);
    if (!bases) return;
    const uint8_t* b = bases + size_t(index) * HostCharFormat::kBaseSize;
    std::memcpy(out.bytes.data(), b, HostCharFormat::kFaceName);
    size_t nameLen = 0;
    // Copied only up to the NUL, so leftover bytes behind the name do not make equal formats
    // differ.
    while (nameLen < HostCharFormat::kFaceNameBytes && b[HostCharFormat::kFaceName + nameLen]) {
        out.bytes[HostCharFormat::kFaceName + nameLen] = b[HostCharFormat::kFaceName + nameLen];
        ++nameLen;
    }
    if (exts) {
        const uint8_t* e = exts + size_t(index) * HostCharFormat::kExtSize;
        std::memcpy(&out.bytes[HostCharFormat::kReserved], e, HostCharFormat::kReservedBytes);
        size_t n = 0;
        while (n < HostCharFormat::kWideFaceNameUnits && Ld16(e + 16 + 2 * n)) {
            St16(&out.bytes[HostCharFormat::kWideFaceName + 2 * n], Ld16(e + 16 + 2 * n));
            ++n;
        }
        // The host's wide name takes precedence; the single-byte name is decoded only when there
        // is none.
        if (n) return;
    }
    if (nameLen) {
        auto wide =
            DecodeSingleByteText(HostAnsiCodePage(), b + HostCharFormat::kFaceName, nameLen);
        // If the text cannot be decoded, the wide name stays empty and the single-byte name alone
        // remains.
        if (wide) out.SetWideFaceName(*wide);
    }
}

// Without a block the defaults are written; otherwise the block is copied and its state checked.
// `out` must have room for kListBlockSize bytes.
void NormalizeListBlock(uint8_t* out, const uint8_t* block) {
    if (!block) {
        std::memset(out, 0, HostParaFormat::kListBlockSize);
        St16(out, 1);
        St32(out + 24, 0x40000000);
        St32(out + 28, 0x50000000);
        return;
    }
    // The source may overlap the target, which this copy allows.
    std::memmove(out, block, HostParaFormat::kListBlockSize);
    const uint16_t state = Ld16(out);
    // Only states 1 to 7 are kept. For others the first 24 bytes are reset, while the two colours
    // at 24 and 28 stay as the host gave them.
    if (state == 0 || state > 7) {
        std::memset(out, 0, 24);
        St16(out, 1);
    }
}

// `bases` is required here, unlike in ConvertHostCharFormat; either extension array may be null.
void ConvertHostParaFormat(HostParaFormat& out, const uint8_t* bases, const uint8_t* exts,
                           const uint8_t* exts2, uint32_t index) {
    const uint8_t* b = bases + size_t(index) * HostParaFormat::kBaseSize;
    std::memcpy(out.bytes.data(), b, 20);
    // Leaves the leader bytes 0 for the case that there is no second extension; it has to come
    // before the tabs are filled in.
    std::memset(&out.bytes[HostParaFormat::kTabs], 0,
                HostParaFormat::kSize - HostParaFormat::kTabs);
    NormalizeListBlock(&out.bytes[HostParaFormat::kListBlock],
                       exts ? exts + size_t(index) * hostblock::kParaFormatExtSize : nullptr);
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        uint8_t* t = &out.bytes[HostParaFormat::kTabs + 4 * i];
        t[1] = b[20 + 3 * i];
        t[2] = b[20 + 3 * i + 1];
        t[3] = b[20 + 3 * i + 2];
    }
    if (exts2) {
        const uint8_t* e2 = exts2 + size_t(index) * hostblock::kParaFormatExt2Size;
        out.bytes[HostParaFormat::kOutline] = e2[0];
        for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i)
            out.bytes[HostParaFormat::kTabs + 4 * i] = e2[1 + i];
    }
}

void ConvertStyleParaFormat(HostParaFormat& out, const uint8_t* record62, const uint8_t* list32,
                            const uint8_t* leaders7, uint8_t outline) {
    std::memcpy(out.bytes.data(), record62, 20);
    out.bytes[HostParaFormat::kOutline] = outline;
    NormalizeListBlock(&out.bytes[HostParaFormat::kListBlock], list32);
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        uint8_t* t = &out.bytes[HostParaFormat::kTabs + 4 * i];
        const uint8_t packed = leaders7 ? leaders7[i / 2] : 0;
        // Two leaders share a byte, the even tab in the low half: 0x31 gives tab 0 the leader 1
        // and tab 1 the leader 3.
        t[0] = (i % 2 == 0) ? (packed & 0x0F) : (packed >> 4);
        t[1] = record62[20 + 3 * i];
        t[2] = record62[20 + 3 * i + 1];
        t[3] = record62[20 + 3 * i + 2];
    }
}

namespace {
constexpr uint32_t kObjectRecordHeadSize = 36;
constexpr uint32_t kPlacementMin = 44;
}  // namespace

// Reads a record made of a 36-byte head and a payload whose last `l` bytes are the placement data
// with the names. Sizes that contradict each other throw, while a short or missing placement part
// just ends the reading with the head's values.
void ReadObjectRecordHead(ObjectHeadRecord& out, const uint8_t* r, size_t size, uint32_t a,
                          uint32_t base, uint32_t offset, std::u16string* name,
                          std::u16string* text) {
    out.bytes.fill(0);
    if (name) name->clear();
    if (text) text->clear();
    if (size < kObjectRecordHeadSize) ThrowError(kErrInconsistent);
    uint8_t* o = out.bytes.data();
    St32(o + 60, a);
    uint16_t type = Ld16(r + 4);
    if (type == 0) type = 0x8000;
    St16(o + 4, type);
    if (type == 0x8018) o[72] = 1;
    St16(o + 6, Ld16(r + 6));
    // The 16-bit value is signed and widened before the base is added, so it may point before the
    // base.
    St32(o + 10, uint32_t(int32_t(LdI16(r + 8))) + base);
    // With the 0x1000 bit the field is a 16-bit value taken as it stands; without it, 32 bits
    // relative to `offset`.
    St32(o + 14, (Ld16(r + 20) & 0x1000) ? Ld16(r + 10) : offset + Ld32(r + 10));
    St32(o + 18, uint32_t(int32_t(LdI16(r + 14))));
    St32(o + 22, uint32_t(int32_t(LdI16(r + 16))));
    // Source offsets of seven words that go to consecutive places from 26 on, in an order that
    // differs from the record's.
    const uint32_t from[7] = {18, 26, 20, 28, 30, 32, 34};
    for (int i = 0; i < 7; ++i) St16(o + 26 + 2 * i, Ld16(r + from[i]));
    const uint32_t p = Ld32(r + 22);
    const uint32_t l = Ld32(r + 0);
    // `p` is the payload size and `l` its tail. The first test keeps p - l from wrapping, the
    // second keeps the tail inside the buffer.
    if (p < l || p > size - kObjectRecordHeadSize) ThrowError(kErrInconsistent);
    St32(o + 56, p - l);
    if (l < kPlacementMin) return;
    // With p = 150 and l = 50 the tail starts at 36 + 100 = 136, and 50 - 44 = 6 bytes are left
    // for names.
    const uint8_t* q = r + kObjectRecordHeadSize + (p - l);
    St32(o + 40, Ld32(q + 4));
    St32(o + 46, Ld32(q + 12));
    St16(o + 50, Ld16(q + 16));
    // The head's extents have only 16 bits, so a positive 32-bit value from the tail replaces
    // them.
    if (LdI32(q + 18) > 0) St32(o + 18, Ld32(q + 18));
    if (LdI32(q + 22) > 0) St32(o + 22, Ld32(q + 22));
    if (o[72] && (q[34] & 1)) o[73] = 1;
    if (l == kPlacementMin) return;
    const uint64_t n = Ld32(q + 8);
    const uint64_t room = l - kPlacementMin;
    // A name length larger than the tail is ignored without an error, and the values read so far
    // stand.
    if (room < 2 * n) return;
    const uint8_t* names = q + kPlacementMin;
    // The text must hold a NUL within its units; otherwise the target is emptied and the record
    // rejected.
    auto readText = [&](const uint8_t* at, uint64_t units, std::u16string* dst) {
        for (uint64_t i = 0; i < units; ++i) {
            const char16_t c = char16_t(Ld16(at + 2 * i));
            if (c == 0) return;
            dst->push_back(c);
        }
        dst->clear();
        ThrowError(kErrInconsistent);
    };
    // The length counts the NUL, so 1 means an empty name and is not read.
    if (n >= 2 && name) readText(names, n, name);
    // Bytes behind the name announce a second text. With 30 bytes of room and a name of 5 units it
    // starts 10 bytes in and may have up to 10 units.
    if (room > 2 * n) {
        o[72] = 1;
        const uint32_t m = Ld16(q + 36);
        if (text && m > 1 && room - 2 * n >= 2ull * m) readText(names + 2 * n, m, text);
    }
}

// Takes the first 60 bytes over unchanged, so `r` must have that many, then moves the 16-bit value
// at 8, raised by `base`, to the 32-bit field at 60.
void ConvertObjectHeader(ObjectHeadRecord& out, const uint8_t* r, uint32_t base) {
    out.bytes.fill(0);
    uint8_t* o = out.bytes.data();
    std::memcpy(o, r, 60);
    St16(o + 8, 0);
    St32(o + 60, Ld16(r + 8) + base);
    const uint16_t type = Ld16(r + 4);
    if (type == 0) {
        St16(o + 4, 0x8000);
        St16(o + 54, 0);
    } else if (type == 0x8018) {
        o[72] = 1;
        if (r[52] & 1) o[73] = 1;
    } else {
        // The word at 54 keeps its copied value only for type 0x8018.
        St16(o + 54, 0);
    }
}

namespace {
// Writes the value twice: capped at 32767 in the head and in full in the placement data, if the
// record has one. For 40000 the head holds 32767 and ReadObjectRecordHead returns 40000.
void SetObjectExtent(uint8_t* r, size_t size, int32_t v, uint32_t headAt, uint32_t placeAt) {
    if (size < kObjectRecordHeadSize) return;
    St16(r + headAt, uint16_t(std::min<int32_t>(v, 32767)));
    const uint32_t p = Ld32(r + 22);
    const uint32_t l = Ld32(r + 0);
    // The same size checks as in ReadObjectRecordHead, but a record that does not meet them just
    // keeps its tail unchanged.
    if (p >= l && l >= kPlacementMin && p <= size - kObjectRecordHeadSize)
        St32(r + kObjectRecordHeadSize + (p - l) + placeAt, uint32_t(v));
}
}  // namespace

// The offsets are those ReadObjectRecordHead reads the first extent from: 14 in the head and 18 in
// the placement data.
void SetObjectWidth(uint8_t* r, size_t size, int32_t w) {
    SetObjectExtent(r, size, w, 14, 18);
}
void SetObjectHeight(uint8_t* r, size_t size, int32_t h) {
    SetObjectExtent(r, size, h, 16, 22);
}

}  // namespace mw
