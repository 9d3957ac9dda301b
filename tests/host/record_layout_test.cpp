// Golden bytes of the host records that the import writes and the export
// reads. Each case fills a record with distinct values and compares the
// encoded bytes with a record laid out by hand from the host format's offset
// tables; the offsets below are written out as numbers on purpose, so that a
// moved or swapped field constant fails here even though encoding and decoding
// would still agree with each other. The decoders are then run on the golden
// bytes and must give the values back, and must refuse a record one byte
// short.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cdoc_data.h"
#include "host/host_attribute_list.h"
#include "host/host_block_format.h"
#include "host/host_document.h"
#include "host/host_list_label.h"
#include "host/host_object_record.h"
#include "host/host_records.h"
#include "host/host_style_record.h"
#include "host/sections.h"

namespace mw {
namespace {

// One stored value of a hand-written layout. The offset counts from the start of the record, and
// the width can be up to 8 bytes, the size of `value`. Bytes that no field covers are expected to
// be zero, so gaps are checked too.
struct Field {
    uint32_t offset;
    uint32_t width;  // bytes, little-endian
    uint64_t value;
};

// A zeroed record of `size` bytes with the fields stored at their offsets.
std::vector<uint8_t> Golden(uint32_t size, const std::vector<Field>& fields) {
    std::vector<uint8_t> r(size, 0);
    for (const Field& f : fields) {
        // A field that does not fit is reported as a failure, but the test goes on; the second
        // condition of the loop below keeps the write inside the vector. For {0, 4, 0x01020304}
        // the bytes are 04 03 02 01.
        EXPECT_LE(f.offset + f.width, size) << "field at " << f.offset;
        for (uint32_t i = 0; i < f.width && f.offset + i < size; ++i)
            r[f.offset + i] = uint8_t(f.value >> (8 * i));
    }
    return r;
}

// The first differing offset, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // Sizes are compared first, so the loop can index both vectors by the length of one.
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            return "offset " + std::to_string(i) + ": " + std::to_string(got[i]) +
                   " != " + std::to_string(want[i]);
        }
    }
    // Empty means equal. The tests compare the result with "", so a failure prints the offset and
    // both byte values.
    return "";
}

// One record layout with both directions of its conversion. The same `fields` serve as the
// expected output of `encode` and as the input of `decodes`, so the two directions are checked
// against the table and not against each other. `name` appears in failure traces and also selects
// the cases for which Cases() turns `bounded` off.
struct LayoutCase {
    const char* name;
    uint32_t size;
    std::vector<Field> fields;
    // The record's bytes encoded from the same distinct values.
    std::function<std::vector<uint8_t>()> encode;
    // True when decoding these bytes gives the distinct values back; false
    // also when the decoder refuses them.
    std::function<bool(const std::vector<uint8_t>&)> decodes;
    // The decoder takes the end of its bytes (the block arrays' converters
    // read records whose room the block reader has checked).
    bool bounded = true;
};

// The bytes a packer writes for one working record of `size` host bytes.
template <typename Packer, typename Record>
std::vector<uint8_t> PackedBytes(Packer pack, const std::vector<Record>& records, uint32_t size) {
    // The product is taken in size_t, and the bytes start at zero, so a byte the packer leaves
    // alone reads as zero.
    std::vector<uint8_t> out(size_t(size) * records.size(), 0);
    const uint8_t* end = pack(out.data(), records);
    // The packer returns the position after its last byte; a wrong stride or record count shows up
    // here even when the bytes themselves match.
    EXPECT_EQ(end, out.data() + out.size());
    return out;
}

// Encodes into a zeroed buffer of the record's own declared size. Bytes the encoder skips
// therefore look like written zeros; the section and list label cases start from 0xEE instead, to
// show that every byte is written.
template <typename R>
std::vector<uint8_t> EncodeFixed(const R& r) {
    std::vector<uint8_t> bytes(R::kSize, 0);
    r.EncodeTo(bytes.data());
    return bytes;
}

// The end pointer lets the decoder refuse a short record, which counts as false here. The values
// are compared with the record's own operator==.
template <typename R>
bool DecodesTo(const std::vector<uint8_t>& bytes, const R& want) {
    R got;
    if (!R::DecodeFrom(bytes.data(), bytes.data() + bytes.size(), &got)) return false;
    return got == want;
}

// `size` is a number from the layout table, while the encoded vector has R::kSize bytes, so a
// changed kSize fails as a size difference. Both lambdas keep their own copy of `r`, because the
// reference is usually to a temporary that is gone before they run.
template <typename R>
LayoutCase FixedCase(const char* name, uint32_t size, const R& r, std::vector<Field> fields) {
    return {name, size, std::move(fields), [r] { return EncodeFixed(r); },
            [r](const std::vector<uint8_t>& b) { return DecodesTo(b, r); }};
}

// As in the builders below, neighbouring fields get different values and the bytes within a field
// differ, so a swapped field, a shifted offset or a reversed byte order changes the encoded bytes.
HostRangeRecord Range() {
    HostRangeRecord r;
    r.start = 0x01020304;
    r.end = 0x05060708;
    r.kind = 0x090A;
    r.value = 0x0B0C0D0E;
    r.marker = 0x3C;
    r.nameId = 0x1112;
    r.word21 = 0x1314;
    return r;
}

HostRevisionRecord Revision() {
    HostRevisionRecord r;
    r.start = 0x01020304;
    r.end = 0x05060708;
    r.authorId = 0x090A;
    // All eight bytes differ, so a date cut to 32 bits or stored with its halves swapped would
    // fail.
    r.date = 0x1112131415161718ull;
    r.kind = 0x191A;
    return r;
}

// Uses 8 of the record's 32 bytes: the start at 0, the flags at 6 and the name at 14. All the
// others must stay zero.
HostMarkRecord Mark() {
    HostMarkRecord r;
    r.start = 0x01020304;
    r.flags2 = 0x0506;
    r.nameId = 0x0708;
    return r;
}

// Agrees with the plain range record up to the marker at 14 and differs after it: the name index
// is at 27 here and at 19 there. The two must not be decoded as each other.
HostFieldRangeRecord FieldRange() {
    HostFieldRangeRecord r;
    r.start = 0x01020304;
    r.end = 0x05060708;
    r.kind = 0x090A;
    r.value = 0x0B0C0D0E;
    r.marker = 0x3C;
    r.markNumber = 0x1112;
    r.lowLevel = 0x13;
    r.highLevel = 0x14;
    r.tocFlags = 0x1516;
    r.nameId = 0x1718;
    return r;
}

// The author, date and text index sit at 17, 19 and 27, the same places where the revision record
// has its author, date and kind.
HostCommentRangeRecord CommentRange() {
    HostCommentRangeRecord r;
    r.start = 0x01020304;
    r.end = 0x05060708;
    r.id = 0x090A;
    r.kind = 0x0B0C;
    r.authorId = 0x0D0E;
    r.date = 0x1112131415161718ull;
    r.textId = 0x191A;
    return r;
}

// Three 16-bit values fill the first 6 of 22 bytes. Start and end are 16 bits wide here, against
// 32 in the range records.
HostSectionRange SectionRange() {
    HostSectionRange r;
    r.number = 0x0102;
    r.start = 0x0304;
    r.end = 0x0506;
    return r;
}

HostCellRecord Cell() {
    HostCellRecord r;
    r.start = 0x0102;
    r.end = 0x0304;
    r.leftEdge = 0x05060708;
    r.width = 0x090A0B0C;
    r.tableRecord = 0x0D0E;
    r.mergeFlags = 0x1112;
    r.nameId = 0x1314;
    return r;
}

HostCellExtension CellExtension() {
    HostCellExtension r;
    r.formulaId = 0x0102;
    r.numberFormatId = 0x0304;
    r.valueType = 0x05;
    // Fifteen bytes from offset 5 fill the 20-byte record to its end, with values 0x11 to 0x1F.
    for (uint32_t i = 0; i < 15; ++i) r.builderBytes[i] = uint8_t(0x11 + i);
    return r;
}

HostCellFormat CellFormat() {
    HostCellFormat r;
    // Entry i of `border` is stored at 2 * i, of `margin` at 8 + 2 * i and of `colour` at 32 + 4 *
    // i. Distinct values per entry catch a changed order of the four sides. Bytes 24 to 31 are a
    // gap.
    r.border = {0x0102, 0x0304, 0x0506, 0x0708};
    r.margin = {0x090A, 0x0B0C, 0x0D0E, 0x1112};
    r.shading = 0x13141516;
    r.verticalAlign = 0x17;
    r.rowFlags = 0x18;
    r.rowHeight = 0x191A;
    r.colour = {0x21222324, 0x25262728, 0x292A2B2C, 0x2D2E3132};
    return r;
}

// Members are not set in storage order: the transparency is stored at 10, between the name index
// at 8 and the width at 12.
HostObjectPosition ObjectPosition() {
    HostObjectPosition r;
    r.ident4 = 0x01020304;
    r.nameId = 0x0708;
    r.transparency = 0x0506;
    r.width = 0x090A0B0C;
    r.height = 0x0D0E1112;
    r.signature = 0x13;
    r.secondNameId = 0x1415;
    return r;
}

// The five fields fill the 14 bytes without a gap, which puts `objectAreaOffset` at 10, not on a
// 4-byte boundary.
HostBufferHeader BufferHeader() {
    HostBufferHeader h;
    h.version = 0x0102;
    h.blockCount = 0x0304;
    h.firstBlockOffset = 0x05060708;
    h.objectCount = 0x090A;
    h.objectAreaOffset = 0x0B0C0D0E;
    return h;
}

// One working run is split over two host records. The members from `format` to `shading` go into
// the 20-byte base, those from `style` on into the 18-byte extension, so neither record alone can
// restore the run.
TextRun Run() {
    TextRun r;
    r.start = 0x00010102;  // the host keeps the low 16 bits
    r.length = 0x00020304;
    r.format = 0x0506;
    r.shift = 0x0708;
    r.textColour = 0x090A0B0C;
    r.attrId = 0x0D0E;
    r.fieldFlags = 0x11;
    r.runKind = 0x12;
    r.shading = 0x13141516;
    r.style = 0x2122;
    r.markerFlags = 0x23;
    r.byte12 = 0x24;
    r.language = 0x2526;
    r.fieldValue = 0x2728292A;
    r.subKind = 0x2B;
    r.fieldMode = 0x2C2D;
    r.scale = 0x2E2F;
    r.spacing = 0x3132;
    r.flags = 0x33;
    return r;
}

// Start and length are compared by their low 16 bits, since the record holds no more: 0x00010102
// comes back as 0x0102. Everything else is left to SameAttributes.
bool SameRun(const TextRun& a, const TextRun& b) {
    return a.SameAttributes(b) && uint16_t(a.start) == uint16_t(b.start) &&
           uint16_t(a.length) == uint16_t(b.length);
}

// Split like a run: format, start and end make the 6-byte base, and the style with the 16 extra
// bytes makes the 18-byte extension.
ParagraphRecord Paragraph() {
    ParagraphRecord p;
    p.format = 0x0102;
    p.start = 0x0304;
    p.end = 0x0506;
    p.style = 0x0708;
    for (uint32_t i = 0; i < 16; ++i) p.extra[i] = uint8_t(0x11 + i);
    return p;
}

// A character format with distinct values, set through its named offsets.
HostCharFormat CharFormat() {
    HostCharFormat f;
    uint8_t* b = f.bytes.data();
    hostfmt::St16(b + HostCharFormat::kHeight, 0x0102);
    hostfmt::St16(b + HostCharFormat::kWeight, 0x0304);
    b[HostCharFormat::kItalic] = 0x05;
    b[HostCharFormat::kUnderline] = 0x06;
    b[HostCharFormat::kStrikeOut] = 0x07;
    b[HostCharFormat::kCharset] = 0x08;
    b[HostCharFormat::kPitchFamily] = 0x09;
    // The narrow name uses 0x40 to 0x5F, the next block 0x80 to 0x8F and the wide name units from
    // 0x4100, so bytes copied from the wrong area are recognised.
    for (uint32_t i = 0; i < HostCharFormat::kFaceNameBytes; ++i)
        b[HostCharFormat::kFaceName + i] = uint8_t(0x40 + i);
    for (uint32_t i = 0; i < HostCharFormat::kReservedBytes; ++i)
        b[HostCharFormat::kReserved + i] = uint8_t(0x80 + i);
    for (uint32_t i = 0; i < HostCharFormat::kWideFaceNameUnits; ++i)
        hostfmt::St16(b + HostCharFormat::kWideFaceName + 2 * i, uint16_t(0x4100 + i));
    return f;
}

// The same as a story keeps it: the narrow face name and attribute bytes are
// zero in every format a story is given.
HostCharFormat StoryFormat() {
    HostCharFormat f = CharFormat();
    // Clears everything from the narrow name up to the wide name in one go. This relies on the
    // reserved block lying between the two, and it has to be kept if the working layout is
    // changed.
    std::fill(f.bytes.begin() + HostCharFormat::kFaceName,
              f.bytes.begin() + HostCharFormat::kWideFaceName, uint8_t{0});
    return f;
}

// Bytes [first, first + n) of `value`'s little-endian runs as byte fields.
std::vector<Field> ByteRun(uint32_t offset, uint32_t n, uint8_t from) {
    // ByteRun(5, 15, 0x11) gives 0x11 at offset 5 up to 0x1F at 19. The value is cut to 8 bits, so
    // a run must not be long enough to wrap if its bytes are to stay distinct.
    std::vector<Field> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({offset + i, 1, uint8_t(from + i)});
    return out;
}
// `n` counts 16-bit units, not bytes: UnitRun(76, 32, 0x4100) covers offsets 76 to 139 and ends
// with 0x411F.
std::vector<Field> UnitRun(uint32_t offset, uint32_t n, uint16_t from) {
    std::vector<Field> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({offset + 2 * i, 2, uint16_t(from + i)});
    return out;
}
// Golden stores fields in list order, so if two overlap, the one from `b` wins. The tables here
// are meant to be free of overlaps.
std::vector<Field> Join(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A paragraph format with distinct values, set through its named offsets.
HostParaFormat ParaFormat() {
    HostParaFormat f;
    uint8_t* b = f.bytes.data();
    hostfmt::St16(b + HostParaFormat::kFlags, 0x0102);
    hostfmt::St16(b + HostParaFormat::kLeftIndent, 0x0304);
    hostfmt::St16(b + HostParaFormat::kRightIndent, 0x0506);
    hostfmt::St16(b + HostParaFormat::kFirstIndent, 0x0708);
    hostfmt::St16(b + HostParaFormat::kSpaceBefore, 0x090A);
    hostfmt::St16(b + HostParaFormat::kSpaceAfter, 0x0B0C);
    hostfmt::St16(b + HostParaFormat::kLineSpacing, 0x0D0E);
    hostfmt::St16(b + HostParaFormat::kBorderFlags, 0x1112);
    hostfmt::St16(b + HostParaFormat::kBorderWidth, 0x1314);
    hostfmt::St16(b + HostParaFormat::kBorderDistance, 0x1516);
    // A list state of 3 (states above 7 are read back as no list).
    hostfmt::St16(b + HostParaFormat::kListBlock, 3);
    // Starts at 2 because the first two bytes hold the list state just set. The rest become 0x22
    // to 0x37, which ListBlock expects.
    for (uint32_t i = 2; i < 24; ++i) b[HostParaFormat::kListBlock + i] = uint8_t(0x20 + i);
    hostfmt::St32(b + HostParaFormat::kBorderColour, 0x38393A3B);
    hostfmt::St32(b + HostParaFormat::kShadingColour, 0x3C3D3E3F);
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        uint8_t* t = b + HostParaFormat::kTabs + HostParaFormat::kTabSize * i;
        // Leaders repeat 1, 2, 3, 4, 5. They have to stay below 16, because a style record packs
        // two of them into a byte and a larger value could not come back.
        t[0] = uint8_t(1 + i % 5);  // leader
        t[1] = uint8_t(0x50 + i);   // kind
        hostfmt::St16(t + 2, uint16_t(0x6100 + i));
    }
    b[HostParaFormat::kOutline] = 0x77;
    return f;
}

// The first 20 bytes of the paragraph format. They are the same in the 62-byte base and in a style
// record, where they are counted from offset 150.
std::vector<Field> ParaFormatHead() {
    return {{0, 2, 0x0102},  {2, 2, 0x0304},  {4, 2, 0x0506},  {6, 2, 0x0708},  {8, 2, 0x090A},
            {10, 2, 0x0B0C}, {12, 2, 0x0D0E}, {14, 2, 0x1112}, {16, 2, 0x1314}, {18, 2, 0x1516}};
}

// The 14 tab stops of the 62-byte base: u8 kind, u16 position, from offset `at`.
std::vector<Field> HostTabs(uint32_t at) {
    std::vector<Field> out;
    // Three bytes a tab without padding, so positions fall on odd and even offsets alike: 14 * 3 =
    // 42 bytes, which from 20 ends at 62. The leaders are absent because each layout keeps them
    // elsewhere.
    for (uint32_t i = 0; i < 14; ++i) {
        out.push_back({at + 3 * i, 1, uint8_t(0x50 + i)});
        out.push_back({at + 3 * i + 1, 2, uint16_t(0x6100 + i)});
    }
    return out;
}

// The list block: 24 list bytes, then the border and shading colours.
std::vector<Field> ListBlock(uint32_t at) {
    // 2 + 22 + 4 + 4 = 32 bytes. The block is the same in the format extension, from 0, and in a
    // style record, from 212.
    return Join(Join({{at, 2, 3}}, ByteRun(at + 2, 22, 0x22)),
                {{at + 24, 4, 0x38393A3B}, {at + 28, 4, 0x3C3D3E3F}});
}

// The leaders of the 14 tabs packed two to a byte, entry 2k in the low nibble.
std::vector<Field> PackedLeaders(uint32_t at) {
    std::vector<Field> out;
    for (uint32_t k = 0; k < 7; ++k) {
        // For k = 0 the leaders 1 and 2 give 0x21. For k = 2 tab 4 has leader 5 and tab 5 starts
        // again with 1, which gives 0x15.
        const uint8_t low = uint8_t(1 + (2 * k) % 5), high = uint8_t(1 + (2 * k + 1) % 5);
        out.push_back({at + k, 1, uint8_t(low | (high << 4))});
    }
    return out;
}

// Unlike the character format, the paragraph parts are filled with plain byte patterns in host
// form, not built from a HostParaFormat. They show where the arrays land in the record;
// StyleRecordParagraphPart covers what a real format turns into.
HostStyleHead StyleHead() {
    HostStyleHead h;
    h.type = 0x0102;
    h.flags = 0x0304;
    h.basedOn = 0x0506;
    h.charFormat = CharFormat();
    h.position = 0x0708;
    h.colour = 0x090A0B0C;
    h.shading = 0x0D0E1112;
    for (uint32_t i = 0; i < h.paraFormat.size(); ++i) h.paraFormat[i] = uint8_t(0x90 + i);
    for (uint32_t i = 0; i < h.listBlock.size(); ++i) h.listBlock[i] = uint8_t(0x20 + i);
    h.next = 0x1314;
    h.propertyMask = 0x1516;
    h.builtinIndex = 0x1718;
    h.effects = 0x19;
    h.outline = 0x1A;
    for (uint32_t i = 0; i < h.leaders.size(); ++i) h.leaders[i] = uint8_t(0xE0 + i);
    h.language = 0x1B1C;
    h.scale = 0x1D1E;
    h.spacing = 0x2122;
    return h;
}

// Two letters and a terminator take 6 bytes behind the 274-byte head, which explains the 274 + 6
// in the layouts below.
const std::u16string kStyleName = u"Ab";

// The size at 0 counts the whole record including itself, 280 bytes. The name length at 246 is in
// bytes and counts the terminator, so it is 6 for two letters.
std::vector<Field> StyleFields() {
    std::vector<Field> f = {
        {0, 4, 274 + 6},  // size: head and "Ab" with its terminator
        {4, 2, 0x0102},       {6, 2, 0x0304},       {8, 2, 0x0506},   {140, 2, 0x0708},
        {142, 4, 0x090A0B0C}, {146, 4, 0x0D0E1112}, {244, 2, 0x1314}, {246, 2, 6},
        {248, 2, 0x1516},     {256, 2, 0x1718},     {259, 1, 0x19},   {260, 1, 0x1A},
        {268, 2, 0x1B1C},     {270, 2, 0x1D1E},     {272, 2, 0x2122}, {274, 2, u'A'},
        {276, 2, u'b'},       {278, 2, 0},
    };
    // The character format at 10: 50-byte base, then the 80-byte extension.
    f = Join(f, {{10, 2, 0x0102},
                 {18, 2, 0x0304},
                 {20, 1, 0x05},
                 {21, 1, 0x06},
                 {22, 1, 0x07},
                 {23, 1, 0x08},
                 {27, 1, 0x09}});
    // The narrow name, at 18 within the character format and so at 28 here. It ends at 60, where
    // the format's extension begins (10 + 50).
    f = Join(f, ByteRun(28, 32, 0x40));
    f = Join(f, ByteRun(60, 16, 0x80));
    f = Join(f, UnitRun(76, 32, 0x4100));
    // The paragraph parts: 62 bytes of format at 150, the 32-byte list block straight after at
    // 212, and the 7 leader bytes at 261, behind the outline byte.
    f = Join(f, ByteRun(150, 62, 0x90));
    f = Join(f, ByteRun(212, 32, 0x20));
    f = Join(f, ByteRun(261, 7, 0xE0));
    return f;
}

// Decodes the record and compares every accessor with the values StyleHead was built from. The
// comparison with `b.size()` also makes sure the stored size covers all the bytes given.
bool StyleDecodes(const std::vector<uint8_t>& b) {
    HostStyleRecord r;
    if (!HostStyleRecord::DecodeFrom(b.data(), b.data() + b.size(), &r)) return false;
    const HostStyleHead h = StyleHead();
    HostCharFormat cf;
    r.CharFormat(cf);
    HostParaFormat pf;
    // The outline is kept apart from the paragraph bytes in the record, so the caller passes it
    // in.
    r.ParaFormat(pf, h.outline);
    HostParaFormat want;
    // The expected format comes from the same converter, fed with the original arrays. This proves
    // that the record hands over the right slices, not that the conversion itself is right.
    ConvertStyleParaFormat(want, h.paraFormat.data(), h.listBlock.data(), h.leaders.data(),
                           h.outline);
    // BasedOn gives a signed value, so the stored 16 bits are converted before they are compared.
    return r.size == b.size() && r.Type() == h.type && r.Flags() == h.flags &&
           r.BasedOn() == int16_t(h.basedOn) && r.Next() == h.next &&
           r.PropertyMask() == h.propertyMask && r.BuiltinIndex() == h.builtinIndex &&
           r.Position() == h.position && r.Colour() == h.colour && r.Shading() == h.shading &&
           r.Effects() == h.effects && r.Outline() == h.outline && r.Language() == h.language &&
           r.Scale() == h.scale && r.Spacing() == h.spacing && r.Name() == kStyleName &&
           cf == h.charFormat && pf == want;
}

// Six 16-bit fields between two 32-bit ones fill the 20 bytes without a gap.
hostobj::InlineHead InlineObjectHead() {
    hostobj::InlineHead r;
    r.type = 0x01020304;
    r.flags = 0x0506;
    r.horizontalScale = 0x0708;
    r.verticalScale = 0x090A;
    r.width = 0x0B0C;
    r.height = 0x0D0E;
    r.uniformScale = 0x1112;
    r.dataSize = 0x13141516;
    return r;
}

// The stored fields begin at 4; the four bytes before them and those at 40 to 43 stay zero. The
// data size takes the last four bytes, 56 to 59.
hostobj::AnchoredHead AnchoredObjectHead() {
    hostobj::AnchoredHead r;
    r.type = 0x0102;
    r.wrap = 0x0304;
    r.anchor = 0x0506;
    r.x = 0x0708090A;
    r.y = 0x0B0C0D0E;
    r.width = 0x11121314;
    r.height = 0x15161718;
    r.horizontalScale = 0x191A;
    r.verticalScale = 0x1B1C;
    r.flags = 0x1D1E;
    r.distances[0] = 0x2122;
    r.distances[1] = 0x2324;
    r.distances[2] = 0x2526;
    r.distances[3] = 0x2728;
    r.nameId = 0x292A;
    r.drawingOrder = 0x2B2C2D2E;
    r.transparency = 0x3132;
    r.unplacedSignature = 0x3334;
    r.secondNameId = 0x3536;
    r.dataSize = 0x37383940;
    return r;
}

hostobj::PageHead PageObjectHead() {
    hostobj::PageHead r;
    r.placementLength = 0x01020304;
    r.type = 0x0506;
    r.wrap = 0x0708;
    r.pageX = 0x090A;
    r.pageY = 0x0B0C0D0E;
    r.width = 0x1112;
    r.height = 0x1314;
    r.horizontalScale = 0x1516;
    r.flags = 0x1718;
    r.dataSize = 0x191A1B1C;
    // Stored behind the data size, at 26, and not next to the horizontal scale at 18. Code that
    // treats the two scales as a pair would read the wrong bytes.
    r.verticalScale = 0x1D1E;
    r.distances[0] = 0x2122;
    r.distances[1] = 0x2324;
    r.distances[2] = 0x2526;
    r.distances[3] = 0x2728;
    return r;
}

// Names of one and two units: the decoder checks that they fit.
hostobj::Placement ObjectPlacement() {
    hostobj::Placement r;
    // The lengths count units: 1 + 2 units are 6 bytes behind the 44-byte part. Larger test
    // values, as in the other fields, would make the decoder refuse the record.
    r.nameLength = 1;
    r.drawingOrder = 0x05060708;
    r.transparency = 0x090A;
    r.width = 0x0B0C0D0E;
    r.height = 0x11121314;
    r.position = 0x15161718;
    r.horizontalCode = 0x191A;
    r.verticalCode = 0x1B1C;
    r.unplacedSignature = 0x1D1E;
    r.secondNameLength = 2;
    return r;
}

hostobj::PictureSubRecord PictureHead() {
    hostobj::PictureSubRecord r;
    r.partSize = 24;  // the decoder checks that the part fits
    r.horizontalScale = 0x0506;
    r.verticalScale = 0x0708;
    r.linkLength = 0x090A;
    r.extraLength = 0x0B0C;
    r.typeLetters[0] = 'p';
    r.typeLetters[1] = 'n';
    r.typeLetters[2] = 'g';
    return r;
}

hostobj::OleItem OleObjectItem() {
    hostobj::OleItem r;
    r.itemNumber = 0x01020304;
    // Kept small because the record grows by this many bytes; two bytes of storage bring it to 60.
    r.storageLength = 2;
    r.widthPixels = 0x05060708;
    r.heightPixels = 0x090A0B0C;
    return r;
}

// The size depends on the storage length, so EncodeFixed cannot be used. The storage bytes stay
// zero.
std::vector<uint8_t> EncodeOleItem(const hostobj::OleItem& r) {
    std::vector<uint8_t> b(hostobj::OleItem::kFixedSize + r.storageLength, 0);
    r.EncodeTo(b.data());
    return b;
}

std::vector<Field> OleItemFields() {
    // 56 is the 60-byte record less this 4-byte field. The 10 at offset 8 is the length of the
    // class name that follows at 10, which has no terminator: the next field starts directly at
    // 20.
    std::vector<Field> f = {{0, 4, 56}, {4, 2, 0xFFFF}, {8, 2, 10}};
    const char* name = "CMvobjItem";
    for (uint32_t i = 0; i < 10; ++i) f.push_back({10 + i, 1, uint8_t(name[i])});
    // The item number, storage length, width and height come from the item. The other values are
    // not set by OleObjectItem and have to come from the encoder.
    for (Field x : std::vector<Field>{{20, 4, 256}, {24, 4, 0x01020304}, {28, 4, 1},
                                      {32, 4, 0x00010000}, {38, 4, 2}, {52, 4, 0x05060708},
                                      {56, 4, 0x090A0B0C}})
        f.push_back(x);
    return f;
}

// Builds all layouts anew for each test. Additions can go anywhere except between the two run
// entries and the block that completes them, which finds them as the last two elements.
std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> c;
    // The table leaves out bytes 15 to 18 and 23 to 36, so these are required to be zero.
    c.push_back(FixedCase("range", 37, Range(),
                          {{0, 4, 0x01020304},
                           {4, 4, 0x05060708},
                           {8, 2, 0x090A},
                           {10, 4, 0x0B0C0D0E},
                           {14, 1, 0x3C},
                           {19, 2, 0x1112},
                           {21, 2, 0x1314}}));
    {
        // The u16 10 at offset 10 and the marker 0x3C are constants of the layout.
        const HostRevisionRecord r = Revision();
        c.push_back({"revision",
                     45,
                     {{0, 4, 0x01020304},
                      {4, 4, 0x05060708},
                      {10, 2, 10},
                      {16, 1, 0x3C},
                      {17, 2, 0x090A},
                      {19, 8, 0x1112131415161718ull},
                      {27, 2, 0x191A}},
                     [r] { return EncodeFixed(r); },
                     [r](const std::vector<uint8_t>& b) { return DecodesTo(b, r); }});
    }
    c.push_back(
        FixedCase("mark", 32, Mark(), {{0, 4, 0x01020304}, {6, 2, 0x0506}, {14, 2, 0x0708}}));
    c.push_back(FixedCase("field range", 49, FieldRange(),
                          {{0, 4, 0x01020304},
                           {4, 4, 0x05060708},
                           {8, 2, 0x090A},
                           {10, 4, 0x0B0C0D0E},
                           {14, 1, 0x3C},
                           {21, 2, 0x1112},
                           {23, 1, 0x13},
                           {24, 1, 0x14},
                           {25, 2, 0x1516},
                           {27, 2, 0x1718}}));
    {
        // The marker 30 at offset 16 is a constant of the layout.
        const HostCommentRangeRecord r = CommentRange();
        c.push_back({"comment range",
                     47,
                     {{0, 4, 0x01020304},
                      {4, 4, 0x05060708},
                      {8, 2, 0x090A},
                      {10, 2, 0x0B0C},
                      {16, 1, 30},
                      {17, 2, 0x0D0E},
                      {19, 8, 0x1112131415161718ull},
                      {27, 2, 0x191A}},
                     [r] { return EncodeFixed(r); },
                     [r](const std::vector<uint8_t>& b) { return DecodesTo(b, r); }});
    }
    c.push_back(FixedCase("section range", 22, SectionRange(),
                          {{0, 2, 0x0102}, {2, 2, 0x0304}, {4, 2, 0x0506}}));
    c.push_back(FixedCase("cell", 18, Cell(),
                          {{0, 2, 0x0102},
                           {2, 2, 0x0304},
                           {4, 4, 0x05060708},
                           {8, 4, 0x090A0B0C},
                           {12, 2, 0x0D0E},
                           {14, 2, 0x1112},
                           {16, 2, 0x1314}}));
    c.push_back(FixedCase("cell format", 80, CellFormat(),
                          {{0, 2, 0x0102},
                           {2, 2, 0x0304},
                           {4, 2, 0x0506},
                           {6, 2, 0x0708},
                           {8, 2, 0x090A},
                           {10, 2, 0x0B0C},
                           {12, 2, 0x0D0E},
                           {14, 2, 0x1112},
                           {16, 4, 0x13141516},
                           {20, 1, 0x17},
                           {21, 1, 0x18},
                           {22, 2, 0x191A},
                           {32, 4, 0x21222324},
                           {36, 4, 0x25262728},
                           {40, 4, 0x292A2B2C},
                           {44, 4, 0x2D2E3132}}));
    // The three leading fields take 5 bytes, and the byte run begins right behind them at an odd
    // offset.
    c.push_back(
        FixedCase("cell extension", 20, CellExtension(),
                  Join({{0, 2, 0x0102}, {2, 2, 0x0304}, {4, 1, 0x05}}, ByteRun(5, 15, 0x11))));
    {
        const HostObjectPosition r = ObjectPosition();
        c.push_back({"object position",
                     42,
                     {{4, 4, 0x01020304},
                      {8, 2, 0x0708},
                      {10, 2, 0x0506},
                      {12, 4, 0x090A0B0C},
                      {16, 4, 0x0D0E1112},
                      {20, 1, 0x13},
                      {22, 2, 0x1415}},
                     [r] { return EncodeFixed(r); },
                     [r](const std::vector<uint8_t>& b) {
                         HostObjectPosition got;
                         if (!HostObjectPosition::DecodeFrom(b.data(), b.data() + b.size(), &got))
                             return false;
                         // Compared member by member, so a member added to the record must be
                         // added here too or its decoding goes unchecked.
                         return got.ident4 == r.ident4 && got.nameId == r.nameId &&
                                got.width == r.width && got.height == r.height &&
                                got.signature == r.signature && got.secondNameId == r.secondNameId &&
                                got.transparency == r.transparency;
                     }});
    }
    {
        HostAttributeRecord r;
        r.id = 0x0102;
        r.kind = 0x03;
        r.value = 0x04050607;
        r.length = 0x08090A0B;
        // Covers the head alone. The length 0x08090A0B is far more than the bytes present and is
        // still accepted, so checking that the data fits is left to whoever reads what follows the
        // head.
        c.push_back({"attribute record head",
                     14,
                     {{0, 2, 0x0102}, {2, 1, 0x03}, {6, 4, 0x04050607}, {10, 4, 0x08090A0B}},
                     [r] {
                         std::vector<uint8_t> b(14, 0);
                         r.EncodeTo(b.data());
                         return b;
                     },
                     [r](const std::vector<uint8_t>& b) {
                         HostAttributeRecord got;
                         if (!HostAttributeRecord::DecodeFrom(b.data(), b.data() + b.size(), &got))
                             return false;
                         return got.id == r.id && got.kind == r.kind && got.value == r.value &&
                                got.length == r.length;
                     }});
    }
    c.push_back(FixedCase(
        "buffer header", 14, BufferHeader(),
        {{0, 2, 0x0102}, {2, 2, 0x0304}, {4, 4, 0x05060708}, {8, 2, 0x090A}, {10, 4, 0x0B0C0D0E}}));
    // Its encoder and decoder are placeholders until the block after the next entry replaces them,
    // since each needs the other's table.
    c.push_back({"run",
                 20,
                 {{0, 2, 0x0506},
                  {2, 2, 0x0102},
                  {4, 2, 0x0304},
                  {6, 2, 0x0708},
                  {8, 4, 0x090A0B0C},
                  {12, 2, 0x0D0E},
                  {14, 1, 0x11},
                  {15, 1, 0x12},
                  {16, 4, 0x13141516}},
                 [] { return std::vector<uint8_t>(); },  // with its extension below
                 nullptr});
    c.push_back({"run extension",
                 18,
                 {{0, 2, 0x2122},
                  {2, 1, 0x23},
                  {3, 1, 0x24},
                  {4, 2, 0x2526},
                  {6, 4, 0x2728292A},
                  {10, 1, 0x2B},
                  {11, 2, 0x2C2D},
                  {13, 2, 0x2E2F},
                  {15, 2, 0x3132},
                  {17, 1, 0x33}},
                 nullptr,
                 nullptr});
    {
        // Run base and extension are written and read together.
        LayoutCase& base = c[c.size() - 2];
        // References into the vector stay valid only while it does not grow, so both entries must
        // be completed before the next push_back.
        LayoutCase& ext = c[c.size() - 1];
        base.encode = [] {
            std::vector<uint8_t> b(20, 0);
            // A null pointer leaves out that half, so each case encodes its own record alone.
            HostRunRecord::EncodeTo(Run(), b.data(), nullptr);
            return b;
        };
        ext.encode = [] {
            std::vector<uint8_t> e(18, 0);
            HostRunRecord::EncodeTo(Run(), nullptr, e.data());
            return e;
        };
        // Decoding needs both halves. The one not under test is taken from its table, and the
        // lambda keeps a copy because these locals are gone when it runs.
        const std::vector<uint8_t> extGolden = Golden(18, ext.fields);
        base.decodes = [extGolden](const std::vector<uint8_t>& b) {
            return SameRun(HostRunRecord::DecodeFrom(b.data(), extGolden.data()), Run());
        };
        const std::vector<uint8_t> baseGolden = Golden(20, base.fields);
        ext.decodes = [baseGolden](const std::vector<uint8_t>& e) {
            return SameRun(HostRunRecord::DecodeFrom(baseGolden.data(), e.data()), Run());
        };
    }
    {
        const std::vector<Field> extFields = Join({{0, 2, 0x0708}}, ByteRun(2, 16, 0x11));
        const std::vector<Field> baseFields = {{0, 2, 0x0102}, {2, 2, 0x0304}, {4, 2, 0x0506}};
        const std::vector<uint8_t> baseGolden = Golden(6, baseFields);
        const std::vector<uint8_t> extGolden = Golden(18, extFields);
        // Compares every part of a paragraph, although each case supplies just one half: the other
        // half comes from its golden bytes.
        auto same = [](const ParagraphRecord& a, const ParagraphRecord& b) {
            return a.format == b.format && a.start == b.start && a.end == b.end &&
                   a.style == b.style && a.extra == b.extra;
        };
        c.push_back({"paragraph", 6, baseFields,
                     [] { return PackedBytes(PackParagraphs, std::vector{Paragraph()}, 6); },
                     [extGolden, same](const std::vector<uint8_t>& b) {
                         return same(HostParagraphRecord::DecodeFrom(b.data(), extGolden.data()),
                                     Paragraph());
                     }});
        c.push_back(
            {"paragraph extension", 18, extFields,
             [] { return PackedBytes(PackParagraphExtensions, std::vector{Paragraph()}, 18); },
             [baseGolden, same](const std::vector<uint8_t>& e) {
                 return same(HostParagraphRecord::DecodeFrom(baseGolden.data(), e.data()),
                             Paragraph());
             }});
    }
    {
        // The character format's base and extension, as a block stores them.
        const std::vector<Field> base = Join(Join({{0, 2, 0x0102},
                                                   {8, 2, 0x0304},
                                                   {10, 1, 0x05},
                                                   {11, 1, 0x06},
                                                   {12, 1, 0x07},
                                                   {13, 1, 0x08},
                                                   {17, 1, 0x09}},
                                                  ByteRun(18, 32, 0x40)),
                                             {});
        // The extension holds 16 bytes and then 32 wide units, 16 + 64 = 80. The narrow name stays
        // in the 50-byte base, so the two names of one font are in different records.
        const std::vector<Field> ext = Join(ByteRun(0, 16, 0x80), UnitRun(16, 32, 0x4100));
        const std::vector<uint8_t> baseGolden = Golden(50, base), extGolden = Golden(80, ext);
        c.push_back({"character format", 50, base,
                     [] { return PackedBytes(PackCharFormats, std::vector{CharFormat()}, 50); },
                     [extGolden](const std::vector<uint8_t>& b) {
                         HostCharFormat got;
                         ConvertHostCharFormat(got, b.data(), extGolden.data(), 0);
                         return got == CharFormat();
                     }});
        c.push_back(
            {"character format extension", 80, ext,
             [] { return PackedBytes(PackCharFormatExtensions, std::vector{CharFormat()}, 80); },
             [baseGolden](const std::vector<uint8_t>& e) {
                 HostCharFormat got;
                 ConvertHostCharFormat(got, baseGolden.data(), e.data(), 0);
                 return got == CharFormat();
             }});
    }
    {
        // A story's character format writes the same base and extension, the
        // bytes it does not keep as zeros.
        const std::vector<Field> base = {{0, 2, 0x0102}, {8, 2, 0x0304}, {10, 1, 0x05},
                                         {11, 1, 0x06},  {12, 1, 0x07},  {13, 1, 0x08},
                                         {17, 1, 0x09}};
        // The first 16 bytes are left out of the table and so must be written as zeros, unlike in
        // the full character format.
        const std::vector<Field> ext = UnitRun(16, 32, 0x4100);
        const std::vector<uint8_t> baseGolden = Golden(50, base), extGolden = Golden(80, ext);
        // The story form is made once and copied into both encoders. The decoders go back to the
        // host form and compare with StoryFormat, because the bytes it drops cannot return.
        const std::vector stored{StoryCharFormat::From(StoryFormat())};
        c.push_back({"story character format", 50, base,
                     [stored] { return PackedBytes(PackStoryCharFormats, stored, 50); },
                     [extGolden](const std::vector<uint8_t>& b) {
                         HostCharFormat got;
                         ConvertHostCharFormat(got, b.data(), extGolden.data(), 0);
                         return got == StoryFormat();
                     }});
        c.push_back({"story character format extension", 80, ext,
                     [stored] { return PackedBytes(PackStoryCharFormatExtensions, stored, 80); },
                     [baseGolden](const std::vector<uint8_t>& e) {
                         HostCharFormat got;
                         ConvertHostCharFormat(got, baseGolden.data(), e.data(), 0);
                         return got == StoryFormat();
                     }});
    }
    {
        // The paragraph format's 62-byte base (tabs as kind and position), its
        // 32-byte list block and its second extension (outline, then leaders).
        const std::vector<Field> base = Join(ParaFormatHead(), HostTabs(20));
        const std::vector<Field> ext = ListBlock(0);
        std::vector<Field> ext2 = {{0, 1, 0x77}};
        // Here each leader has a byte of its own, at 1 to 14 behind the outline byte. A style
        // record packs the same leaders into 7 bytes.
        for (uint32_t i = 0; i < 14; ++i) ext2.push_back({1 + i, 1, uint8_t(1 + i % 5)});
        const std::vector<uint8_t> g1 = Golden(62, base), g2 = Golden(32, ext),
                                   g3 = Golden(32, ext2);
        // Puts a format together from three records and compares all of it. Each case passes the
        // bytes under test for one and golden bytes for the other two, so a failure points to one
        // record.
        auto decodes = [](const uint8_t* b, const uint8_t* e, const uint8_t* e2) {
            HostParaFormat got;
            ConvertHostParaFormat(got, b, e, e2, 0);
            return got == ParaFormat();
        };
        c.push_back({"paragraph format", 62, base,
                     [] { return PackedBytes(PackParaFormats, std::vector{ParaFormat()}, 62); },
                     [=](const std::vector<uint8_t>& b) {
                         return decodes(b.data(), g2.data(), g3.data());
                     }});
        c.push_back(
            {"paragraph format extension", 32, ext,
             [] { return PackedBytes(PackParaFormatExtensions, std::vector{ParaFormat()}, 32); },
             [=](const std::vector<uint8_t>& e) {
                 return decodes(g1.data(), e.data(), g3.data());
             }});
        c.push_back(
            {"paragraph format leaders", 32, ext2,
             [] { return PackedBytes(PackParaFormatLeaders, std::vector{ParaFormat()}, 32); },
             [=](const std::vector<uint8_t>& e) {
                 return decodes(g1.data(), g2.data(), e.data());
             }});
    }
    {
        // The entry size and the record length (50) lead; the two distances
        // are each written twice.
        HostSectionFields r;
        r.parts = 0x0102;
        r.headerDistance = 0x0304;
        r.footerDistance = 0x0506;
        r.pageWidth = 0x0708090A;
        r.pageHeight = 0x0B0C0D0E;
        r.leftMargin = 0x1112;
        r.topMargin = 0x1314;
        r.rightMargin = 0x1516;
        r.bottomMargin = 0x1718;
        r.flags = 0x191A1B1C;
        r.defaultHeaderSource = 0x1D1E;
        r.firstHeaderSource = 0x2122;
        r.defaultFooterSource = 0x2324;
        r.firstFooterSource = 0x2526;
        // The value at 0 is no member of the section: it is the second argument of EncodeTo. Each
        // distance appears at two offsets, 14 and 16 for the header and 18 and 20 for the footer.
        c.push_back({"section record",
                     50,
                     {{0, 4, 0x31323334},
                      {4, 4, 50},
                      {8, 2, 0x0102},
                      {14, 2, 0x0304},
                      {16, 2, 0x0304},
                      {18, 2, 0x0506},
                      {20, 2, 0x0506},
                      {22, 4, 0x0708090A},
                      {26, 4, 0x0B0C0D0E},
                      {30, 2, 0x1112},
                      {32, 2, 0x1314},
                      {34, 2, 0x1516},
                      {36, 2, 0x1718},
                      {38, 4, 0x191A1B1C},
                      {42, 2, 0x1D1E},
                      {44, 2, 0x2122},
                      {46, 2, 0x2324},
                      {48, 2, 0x2526}},
                     [r] {
                         std::vector<uint8_t> b(50, 0xEE);  // the encoder clears the gaps
                         r.EncodeTo(b.data(), 0x31323334);
                         return b;
                     },
                     [r](const std::vector<uint8_t>& b) {
                         // The export reads the record through the decoded section.
                         DecodedSection d;
                         // The copy is limited to the record's 50 bytes. Just the parts and flags
                         // are read back, so the remaining fields are checked in the encoding
                         // direction alone.
                         std::copy_n(b.data(), std::min<size_t>(b.size(), 50), d.record.data());
                         return d.Parts() == r.parts && d.Flags() == r.flags;
                     },
                     false});
    }
    {
        HostListLabel l;
        l.kind = 0x0102;
        l.level = 0x0304;
        l.suffix = 0x05;
        l.flags = 0x0607;
        l.number = 0x0809;
        l.charBefore = 0x0A0B;
        l.charAfter = 0x0C0D;
        l.bulletByte = 0x0E;
        l.bulletSize = 0x0F10;
        l.prefixId = 0x1112;
        l.suffixId = 0x1314;
        l.bullet = 0x1516;
        l.fontId = 0x1718;
        l.textColour = 0x191A1B1C;
        l.shading = 0x1D1E1F20;
        // The fields fill the 32 bytes without a gap. The single byte at 4 puts the next four
        // values on odd offsets, so they have to be read and written byte by byte and not through
        // a struct laid over the record.
        c.push_back({"list label", 32,
                     {{0, 2, 0x0102},
                      {2, 2, 0x0304},
                      {4, 1, 0x05},
                      {5, 2, 0x0607},
                      {7, 2, 0x0809},
                      {9, 2, 0x0A0B},
                      {11, 2, 0x0C0D},
                      {13, 1, 0x0E},
                      {14, 2, 0x0F10},
                      {16, 2, 0x1112},
                      {18, 2, 0x1314},
                      {20, 2, 0x1516},
                      {22, 2, 0x1718},
                      {24, 4, 0x191A1B1C},
                      {28, 4, 0x1D1E1F20}},
                     [l] {
                         // Since the layout has no gaps, any 0xEE left over means that a field was
                         // not written.
                         std::vector<uint8_t> b(32, 0xEE);
                         l.EncodeTo(b.data());
                         return b;
                     },
                     [l](const std::vector<uint8_t>& b) {
                         // DecodeFrom takes no end, so the size is checked before it is called.
                         return b.size() == 32 && HostListLabel::DecodeFrom(b.data()) == l;
                     },
                     false});
    }
    c.push_back(FixedCase("inline object head", 20, InlineObjectHead(),
                          {{0, 4, 0x01020304}, {4, 2, 0x0506}, {6, 2, 0x0708}, {8, 2, 0x090A},
                           {10, 2, 0x0B0C}, {12, 2, 0x0D0E}, {14, 2, 0x1112},
                           {16, 4, 0x13141516}}));
    c.push_back(FixedCase("anchored object head", 60, AnchoredObjectHead(),
                          {{4, 2, 0x0102},      {6, 2, 0x0304},      {8, 2, 0x0506},
                           {10, 4, 0x0708090A}, {14, 4, 0x0B0C0D0E}, {18, 4, 0x11121314},
                           {22, 4, 0x15161718}, {26, 2, 0x191A},     {28, 2, 0x1B1C},
                           {30, 2, 0x1D1E},     {32, 2, 0x2122},     {34, 2, 0x2324},
                           {36, 2, 0x2526},     {38, 2, 0x2728},     {44, 2, 0x292A},
                           {46, 4, 0x2B2C2D2E}, {50, 2, 0x3132},     {52, 2, 0x3334},
                           {54, 2, 0x3536},     {56, 4, 0x37383940}}));
    c.push_back(FixedCase("page object head", 36, PageObjectHead(),
                          {{0, 4, 0x01020304}, {4, 2, 0x0506}, {6, 2, 0x0708}, {8, 2, 0x090A},
                           {10, 4, 0x0B0C0D0E}, {14, 2, 0x1112}, {16, 2, 0x1314},
                           {18, 2, 0x1516}, {20, 2, 0x1718}, {22, 4, 0x191A1B1C},
                           {26, 2, 0x1D1E}, {28, 2, 0x2122}, {30, 2, 0x2324}, {32, 2, 0x2526},
                           {34, 2, 0x2728}}));
    {
        const hostobj::Placement r = ObjectPlacement();
        // The head is 44 bytes, and the 6 behind it have room for the two names, one unit and two
        // units long. The encoder writes the head; the name bytes stay zero.
        c.push_back({"object placement part",
                     44 + 6,
                     {{8, 4, 1},
                      {12, 4, 0x05060708},
                      {16, 2, 0x090A},
                      {18, 4, 0x0B0C0D0E},
                      {22, 4, 0x11121314},
                      {26, 4, 0x15161718},
                      {30, 2, 0x191A},
                      {32, 2, 0x1B1C},
                      {34, 2, 0x1D1E},
                      {36, 4, 2}},
                     [r] {
                         std::vector<uint8_t> b(50, 0);
                         r.EncodeTo(b.data());
                         return b;
                     },
                     [r](const std::vector<uint8_t>& b) { return DecodesTo(b, r); }});
    }
    // The size at 4 equals the record's own 24 bytes, so the part fits exactly and a record one
    // byte short is refused. The 220 at 2 is written by the encoder.
    c.push_back(FixedCase("picture sub-record", 24, PictureHead(),
                          {{2, 2, 220}, {4, 4, 24}, {8, 2, 0x0506}, {10, 2, 0x0708},
                           {16, 2, 0x090A}, {18, 2, 0x0B0C}, {20, 1, 'p'}, {21, 1, 'n'},
                           {22, 1, 'g'}}));
    {
        hostobj::PictureTrailer r;
        r.pictureEnd = 0x01020304;
        r.entryLength = 0x05060708;
        std::vector<Field> f;
        // The key bytes are taken from the implementation, not written out as numbers. This checks
        // where they are stored, but a change to the bytes themselves would not fail here.
        for (uint32_t i = 0; i < 16; ++i) f.push_back({i, 1, hostobj::PictureTrailer::kKeyBytes[i]});
        f.push_back({16, 4, 0x01020304});
        f.push_back({20, 4, 0x05060708});
        c.push_back(FixedCase("picture trailer", 56, r, f));
    }
    {
        hostobj::ObjectDataBlock r;
        r.version = 0x01020304;
        // The 16 at offset 4 is not set above: the encoder writes it, and it equals the size of
        // the block.
        c.push_back(FixedCase("object data block", 16, r, {{0, 4, 0x01020304}, {4, 4, 16}}));
    }
    {
        const hostobj::OleItem r = OleObjectItem();
        c.push_back({"OLE item", 60, OleItemFields(), [r] { return EncodeOleItem(r); },
                     [r](const std::vector<uint8_t>& b) { return DecodesTo(b, r); }});
    }
    c.push_back({"style record", 274 + 6, StyleFields(),
                 [] { return HostStyleRecord::Encode(StyleHead(), kStyleName); }, StyleDecodes});
    // These decoders get pointers without an end and cannot refuse short input. The names must
    // match those given above exactly: a renamed case would keep `bounded` on, and its decoder
    // would then be given a vector one byte too short.
    for (LayoutCase& x : c) {
        for (const char* name :
             {"run", "run extension", "paragraph", "paragraph extension", "character format",
              "character format extension", "story character format",
              "story character format extension", "paragraph format", "paragraph format extension",
              "paragraph format leaders"}) {
            if (std::string(x.name) == name) x.bounded = false;
        }
    }
    return c;
}

TEST(RecordLayout, EncodedBytesMatchTheLayoutTables) {
    for (const LayoutCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> want = Golden(c.size, c.fields);
        // The comparison reports the first differing offset, which leads straight to the line in
        // the layout table.
        EXPECT_EQ(FirstDifference(c.encode(), want), "");
    }
}

TEST(RecordLayout, DecodersReadTheLayoutTables) {
    for (const LayoutCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Golden(c.size, c.fields);
        EXPECT_TRUE(c.decodes(bytes));
        // Needed before the byte is removed, because a decoder without an end would read past the
        // vector.
        if (!c.bounded) continue;
        bytes.pop_back();
        EXPECT_FALSE(c.decodes(bytes)) << "a record one byte short is read";
    }
}

// The paragraph part of a style record: the format's bytes 0..19 and its tab
// stops at 150, the list block at 212, the outline byte at 260 and the packed
// leaders at 261, so that the export reads back the format the import wrote.
TEST(RecordLayout, StyleRecordParagraphPart) {
    const HostParaFormat f = ParaFormat();
    HostStyleHead h;
    h.SetParaFormat(f);
    // An empty name still has its terminator, so the name length at 246 is 2.
    const std::vector<uint8_t> bytes = HostStyleRecord::Encode(h, u"");
    // Offsets from 150: the format's bytes 0..19 and tabs, the list block at
    // 212, the outline byte at 260 and the packed leaders at 261.
    const std::vector<Field> fields =
        Join(Join(Join(Join(ParaFormatHead(), HostTabs(20)), ListBlock(62)), PackedLeaders(111)),
             {{110, 1, 0x77}, {96, 2, 2}});  // and at 246 the name bytes of the empty name
    // The compared part runs from 150 up to the end of the leaders at 268, 118 bytes. Offsets are
    // relative: 212 - 150 = 62, 246 - 150 = 96, 260 - 150 = 110 and 261 - 150 = 111. The style
    // fields in between are at their defaults and must be zero.
    const std::vector<uint8_t> want = Golden(118, fields);
    const std::vector<uint8_t> got(bytes.begin() + 150, bytes.begin() + 150 + want.size());
    EXPECT_EQ(FirstDifference(got, want), "");

    HostStyleRecord r;
    ASSERT_TRUE(HostStyleRecord::DecodeFrom(bytes.data(), bytes.data() + bytes.size(), &r));
    HostParaFormat back;
    r.ParaFormat(back, r.Outline());
    // Equality with the original format shows that no leader was lost when two were packed into a
    // byte, and that the outline returned from its separate place.
    EXPECT_EQ(back, f);
}

// The document data: its 48-byte header with the defaults of the layout
// table, behind the u32 size, and the two strings in the order second, first.
TEST(RecordLayout, DocumentDataHeaderAndStrings) {
    CDocData d;
    d.SetFirstString(u"ab");
    d.SetSecondString(u"c");
    std::vector<uint8_t> bytes(d.TotalBytes(), 0);
    // Serialize returns its end, which has to agree with TotalBytes, since callers size the buffer
    // by it.
    ASSERT_EQ(d.Serialize(bytes.data()), bytes.data() + bytes.size());
    const uint32_t strings = 4 + 6;  // "c" and "ab" with their terminators
    // The size at 0 leaves out its own four bytes: 48 + 10 = 58. The strings start at 4 + 48 = 52,
    // and the second string's 4 bytes put the first one at 56.
    const std::vector<Field> fields = {
        {0, 4, 48 + strings},  // serialised size
        {4, 2, 48},           {8, 4, 12240}, {12, 4, 15840}, {16, 2, 1800},
        {18, 2, 1440},        {20, 2, 1800}, {22, 2, 1440},  {24, 4, 0x80000000},
        {32, 2, 4},           {34, 2, 6},  // second and first string lengths
        {52, 2, u'c'},        {56, 2, u'a'}, {58, 2, u'b'},
    };
    EXPECT_EQ(FirstDifference(bytes, Golden(4 + 48 + strings, fields)), "");

    DocDataView view;
    // The block is passed without its leading size. The view points into `bytes` and does not
    // copy, so the vector has to outlive it; its lengths are in bytes and count the terminators.
    ASSERT_TRUE(ValidateDocDataBlock(bytes.data() + 4, bytes.size() - 4, &view));
    EXPECT_EQ(view.secondString, bytes.data() + 52);
    EXPECT_EQ(view.secondLength, 4u);
    EXPECT_EQ(view.firstString, bytes.data() + 56);
    EXPECT_EQ(view.firstLength, 6u);
}

// A style record whose size or name length runs past its bytes is refused.
TEST(RecordLayout, StyleRecordThatDoesNotHoldItsName) {
    // A valid 280-byte record. Each case changes one field of it: a size of 282 runs past the
    // bytes, 273 is one less than the head, and a name length of 8 would end at 274 + 8 = 282.
    std::vector<uint8_t> r = Golden(274 + 6, StyleFields());
    struct Case {
        const char* name;
        uint32_t offset, width;
        uint64_t value;
    } cases[] = {
        {"size past the bytes", 0, 4, 274 + 8},
        {"size below the head", 0, 4, 273},
        {"name past the size", 246, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so every case starts from the valid record and the refusal can be put
        // down to the one changed field.
        const std::vector<uint8_t> bad = [&] {
            std::vector<uint8_t> b = r;
            for (uint32_t i = 0; i < c.width; ++i) b[c.offset + i] = uint8_t(c.value >> (8 * i));
            return b;
        }();
        HostStyleRecord out;
        EXPECT_FALSE(HostStyleRecord::DecodeFrom(bad.data(), bad.data() + bad.size(), &out));
    }
}

}  // namespace
}  // namespace mw
