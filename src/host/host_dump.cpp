/*
 * Turns a host document buffer into indented, readable text appended to a string. DumpHostDocument
 * splits the buffer with ParseHostDocument, then writes the main-story blocks, the object records,
 * the document data and the sections in that order. Blocks from the story and from header and
 * footer slots share DumpHostBlock, and page records share DumpPageRecord. The helpers keep no
 * state between calls beyond the output string, so an error thrown part way leaves the text
 * written so far. In the format records, non-zero bytes without a printed field are listed by
 * offset, and UTF-16 strings go out quoted and escaped.
 */
#include "host/host_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "host/cdoc_data.h"
#include "host/host_attribute_list.h"
#include "host/host_document.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

using namespace hostfmt;
using namespace hostblock;

void Printf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Printf(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need, not what it stored. A result of 600
    // therefore adds the 511 characters that fit, and a negative result, an error, adds nothing.
    if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

// Appends one code point as one to four bytes: U+20AC goes out as E2 82 AC. It does not test for
// surrogates, so the caller pairs or escapes them first.
void AppendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Picks characters that would vanish, break a line or reorder the text around them when printed
// raw: controls, noncharacters, line and paragraph separators, bidirectional marks, embeddings and
// isolates, and the byte order mark.
bool ShownAsEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE ||
           c == 0xFFFF || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x200E || c == 0x200F || c == 0xFEFF;
}

// UTF-16 text of `units` code units at p (little-endian).
std::u16string TextAt(const uint8_t* p, uint64_t units) {
    std::u16string s;
    s.reserve(size_t(units));
    for (uint64_t i = 0; i < units; ++i) s += char16_t(Ld16(p + 2 * i));
    return s;
}

// A NUL-terminated UTF-16 string of `bytes` bytes at p (the terminator, when
// present, not included).
std::u16string CountedString(const uint8_t* p, uint32_t bytes) {
    // Halving drops an odd last byte: 7 bytes give 3 units. The text then ends at the first NUL,
    // so anything behind it in the counted bytes is not shown.
    std::u16string s = TextAt(p, bytes / 2);
    size_t z = s.find(u'\0');
    if (z != std::u16string::npos) s.resize(z);
    return s;
}

// A NUL-terminated single-byte string of at most n bytes, shown as Latin-1.
std::u16string AnsiString(const uint8_t* p, size_t n) {
    std::u16string s;
    // The index is tested before the byte is read, so a name that fills its field without a NUL
    // ends at n. Each byte becomes the code point of the same value, whatever charset the format
    // names.
    for (size_t i = 0; i < n && p[i]; ++i) s += char16_t(p[i]);
    return s;
}

void Visible(std::string& out, std::u16string_view s) {
    AppendVisibleText(s, out);
}

// " name \"...\"" for a string id of the block, or " name #id (missing)".
void StringRef(std::string& out, const HostBufferReader& r, const char* label, uint32_t id) {
    // Id 0 stands for no string and prints nothing; only a non-zero id that the block cannot
    // resolve is reported as missing.
    if (id == 0) return;
    std::u16string s;
    if (r.GetString(id, s)) {
        Printf(out, " %s ", label);
        Visible(out, s);
    } else {
        Printf(out, " %s #%u (missing)", label, id);
    }
}

// Lists the bytes of a record not covered by `known` that are not zero.
void ExtraBytes(std::string& out, const uint8_t* p, size_t n, const std::vector<bool>& known) {
    // This flag also picks the separator: the first hit opens the brace and later ones add a
    // space, as in other {4:01 7:FF}. Without a hit nothing is written, not even the braces.
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        if (known[i] || p[i] == 0) continue;
        Printf(out, "%s%zu:%02X", any ? " " : " other {", i, p[i]);
        any = true;
    }
    if (any) out += "}";
}

void DumpCharFormat(std::string& out, const HostCharFormat& f) {
    const uint8_t* b = f.bytes.data();
    using F = HostCharFormat;
    Printf(out, "height %d width %d weight %u italic %u underline %u strike %u charset %u pitch %u",
           LdI16(b + F::kHeight), LdI16(b + 2), Ld16(b + F::kWeight), b[F::kItalic],
           b[F::kUnderline], b[F::kStrikeOut], b[F::kCharset], b[F::kPitchFamily]);
    out += " face ";
    Visible(out, AnsiString(b + F::kFaceName, F::kFaceNameBytes));
    out += " wide ";
    Visible(out, f.WideFaceName());
    // Marks the bytes already shown above, so that ExtraBytes lists just the rest. A field added
    // to the Printf needs its offsets marked here too, or its non-zero bytes appear twice.
    std::vector<bool> known(F::kSize, false);
    for (uint32_t i : {0u, 1u, 2u, 3u, 8u, 9u, F::kItalic, F::kUnderline, F::kStrikeOut,
                       F::kCharset, F::kPitchFamily})
        known[i] = true;
    // Both name fields are marked in full, so leftover bytes behind a terminator are not reported;
    // bytes from kReserved up to kWideFaceName still are.
    for (uint32_t i = F::kFaceName; i < F::kReserved; ++i) known[i] = true;
    for (uint32_t i = F::kWideFaceName; i < F::kSize; ++i) known[i] = true;
    ExtraBytes(out, b, F::kSize, known);
}

void DumpParaFormat(std::string& out, const HostParaFormat& f) {
    const uint8_t* b = f.bytes.data();
    using F = HostParaFormat;
    Printf(out,
           "flags 0x%04X indent %d/%d/%d space %d/%d line 0x%04X border 0x%04X width %u distance "
           "%u colours 0x%08X/0x%08X outline %u",
           Ld16(b + F::kFlags), LdI16(b + F::kLeftIndent), LdI16(b + F::kRightIndent),
           LdI16(b + F::kFirstIndent), LdI16(b + F::kSpaceBefore), LdI16(b + F::kSpaceAfter),
           Ld16(b + F::kLineSpacing), Ld16(b + F::kBorderFlags), Ld16(b + F::kBorderWidth),
           Ld16(b + F::kBorderDistance), Ld32(b + F::kBorderColour), Ld32(b + F::kShadingColour),
           b[F::kOutline]);
    bool anyTab = false;
    for (uint32_t t = 0; t < F::kTabCount; ++t) {
        const uint8_t* e = b + F::kTabs + t * F::kTabSize;
        // An entry holding 0, 1 and the default position is left out, so a format with default
        // tabs throughout prints no tabs group. Other entries show byte 0, byte 1 and the
        // position.
        if (e[1] == 1 && Ld16(e + 2) == F::kDefaultTabPosition && e[0] == 0) continue;
        Printf(out, "%s%u/%u/%u", anyTab ? " " : " tabs {", e[0], e[1], Ld16(e + 2));
        anyTab = true;
    }
    if (anyTab) out += "}";
    std::vector<bool> known(F::kSize, false);
    // Leaves only the bytes from kListBlock up to kBorderColour unmarked, so what is non-zero
    // there is listed by offset.
    for (uint32_t i = 0; i < F::kListBlock; ++i) known[i] = true;
    for (uint32_t i = F::kBorderColour; i < F::kSize; ++i) known[i] = true;
    ExtraBytes(out, b, F::kSize, known);
}

void DumpRun(std::string& out, const TextRun& r) {
    Printf(out, "chars %u+%u format %u kind %u id %u", r.start, r.length, r.format, r.runKind,
           r.attrId);
    // From here on a field is printed only when it differs from the value tested. An entry missing
    // from the dump therefore means exactly that value: no scale means 100, no colour means
    // 0x40000000.
    if (r.fieldFlags) Printf(out, " fieldFlags 0x%02X", r.fieldFlags);
    if (r.textColour != 0x40000000) Printf(out, " colour 0x%08X", r.textColour);
    if (r.shading != 0x50000000) Printf(out, " shading 0x%08X", r.shading);
    if (r.shift) Printf(out, " shift %d", r.shift);
    if (r.style) Printf(out, " style %u", r.style);
    if (r.markerFlags) Printf(out, " marker 0x%02X", r.markerFlags);
    if (r.byte12) Printf(out, " byte12 0x%02X", r.byte12);
    if (r.language) Printf(out, " language %u", r.language);
    if (r.fieldValue) Printf(out, " value 0x%08X", r.fieldValue);
    if (r.subKind) Printf(out, " subKind %u", r.subKind);
    if (r.fieldMode) Printf(out, " mode %u", r.fieldMode);
    if (r.scale != 100) Printf(out, " scale %u", r.scale);
    if (r.spacing) Printf(out, " spacing %u", r.spacing);
    if (r.flags) Printf(out, " flags 0x%02X", r.flags);
}

void DumpAttributes(std::string& out, const std::string& indent, const BlockSection& s,
                    const char* group) {
    if (!s.present || s.count == 0) return;
    Printf(out, "%sattribute records, group %s: %u\n", indent.c_str(), group, s.count);
    // The records vary in length, so they can only be reached by walking from the first. The limit
    // is the end of this section, not of the block.
    ByteCursor c(s.data, s.data + s.bytes, kErrInvalidInput);
    for (uint32_t i = 0; i < s.count; ++i) {
        HostAttributeRecord h;
        // Decoding only looks at the current position; the two Take calls then move past the head
        // and the payload, which puts the loop at the start of the next record.
        if (!HostAttributeRecord::DecodeFrom(c.Pos(), c.Limit(), &h)) ThrowError(kErrInvalidInput);
        c.Take(HostAttributeRecord::kHeadSize);
        const uint8_t* payload = c.Take(h.length);
        Printf(out, "%s  %u: id %u kind %u value 0x%08X length %u", indent.c_str(), i + 1, h.id,
               h.kind, h.value, h.length);
        // The form shown is chosen by length alone: 4 bytes print as two UTF-16 units, 3 bytes as
        // hex. An empty payload counts as even and shows an empty string.
        if (h.length % 2 == 0) {
            out += " text ";
            Visible(out, TextAt(payload, h.length / 2));
        } else {
            out += " bytes";
            for (uint32_t k = 0; k < h.length; ++k) Printf(out, " %02X", payload[k]);
        }
        out += "\n";
    }
}

// Walks a list of table grids (12-byte head and rows x columns cells).
void DumpGrids(std::string& out, const std::string& indent, const HostBufferReader& r,
               const BlockSection& s, const char* what, const BlockSection* cellExt) {
    if (!s.present || s.count == 0) return;
    Printf(out, "%s%s: %u\n", indent.c_str(), what, s.count);
    ByteCursor c(s.data, s.data + s.bytes, kErrInvalidInput);
    // Counts cells across all tables of the list and is not reset per table, because the
    // extensions form one flat array. After a 2 x 3 table, the first cell of the next one prints
    // as cell 1 but uses the extension at index 6.
    uint64_t blockCell = 0;
    for (uint32_t t = 0; t < s.count; ++t) {
        const uint8_t* head = c.Take(kTableGridHeadSize);
        const uint32_t rows = Ld16(head + HostTableGridHead::kRows),
                       cols = Ld16(head + HostTableGridHead::kColumns);
        Printf(out, "%s  table %u: %u x %u\n", indent.c_str(), t + 1, rows, cols);
        for (uint64_t k = 0; k < uint64_t(rows) * cols; ++k, ++blockCell) {
            HostCellRecord cell;
            HostCellRecord::DecodeFrom(c.Take(kCellRecordSize), c.Limit(), &cell);
            Printf(out,
                   "%s    cell %" PRIu64 ": chars %u-%u left %u width %u record %u flags 0x%04X",
                   indent.c_str(), k + 1, cell.start, cell.end, cell.leftEdge, cell.width,
                   cell.tableRecord, cell.mergeFlags);
            StringRef(out, r, "name", cell.nameId);
            HostCellExtension e;
            // Extensions are optional: without a list, or for cells beyond its count, the cell
            // line just ends without them.
            if (cellExt && cellExt->present && blockCell < cellExt->count &&
                HostCellExtension::DecodeFrom(cellExt->data + blockCell * kCellExtensionSize,
                                              cellExt->data + cellExt->count * kCellExtensionSize,
                                              &e)) {
                StringRef(out, r, "formula", e.formulaId);
                StringRef(out, r, "numberFormat", e.numberFormatId);
                if (e.valueType) Printf(out, " valueType %u", e.valueType);
            }
            out += "\n";
        }
    }
}

void DumpRanges(std::string& out, const std::string& indent, const HostBufferReader& r,
                const BlockSection& s, const char* what, bool permissions) {
    if (!s.present || s.count == 0) return;
    Printf(out, "%s%s: %u\n", indent.c_str(), what, s.count);
    for (uint32_t i = 0; i < s.count; ++i) {
        // The flag chooses the accessor while s supplies the count, so the caller must pass a
        // section and a flag that belong together.
        HostRangeRecord b = permissions ? r.Permission(i) : r.Bookmark(i);
        Printf(out, "%s  %u: after %u to %u kind %u value %u marker 0x%02X word21 %u",
               indent.c_str(), i + 1, b.start, b.end, b.kind, b.value, b.marker, b.word21);
        StringRef(out, r, "name", b.nameId);
        out += "\n";
    }
}


// The kind of an object type, for people.
const char* ObjectKindName(uint32_t type) {
    // Unlisted types come back as a plain object; the callers print the numeric type beside the
    // name, so it is not lost.
    switch (type) {
        case 0x8000: return "picture";
        case 0x8001: return "OLE object";
        case 0x8007: return "text frame";
        case 0x8009: return "chart";
        case 0x8010: return "barcode";
        case 0x8011: return "drawing";
        case 0x8018: return "signature line";
        default: return "object";
    }
}

// What an object's data holds: the payload of a data block, the picture
// (its type letters and byte count, or its link), an OLE item's storage,
// a frame's layout document. Data that does not read says so.
void DescribeObjectData(std::string& out, uint32_t type, const uint8_t* p, const uint8_t* limit) {
    using namespace hostobj;
    // The type decides the layout. A text frame's data is all one layout document and an OLE
    // object's is read as one item, so both return before the picture code below.
    if (type == 0x8007) {
        Printf(out, ", layout document %" PRIu64 " bytes", uint64_t(limit - p));
        return;
    }
    if (type == 0x8001) {
        OleItem item;
        if (OleItem::DecodeFrom(p, limit, &item))
            Printf(out, ", storage %u bytes, %u x %u px", item.storageLength, item.widthPixels,
                   item.heightPixels);
        else
            out += ", OLE item unreadable";
        return;
    }
    // These three types put a data block ahead of their picture. Moving p past its payload lets
    // the code below read the picture from there, as it does at once for type 0x8000.
    if (type == 0x8009 || type == 0x8010 || type == 0x8011) {
        ObjectDataBlock block;
        if (!ObjectDataBlock::DecodeFrom(p, limit, &block)) {
            out += ", data block unreadable";
            return;
        }
        Printf(out, ", payload %u bytes (version %u)", block.payloadLength, block.version);
        p += uint64_t(block.payloadOffset) + block.payloadLength;
    }
    if (p == limit) return;
    PictureSubRecord sub;
    if (!PictureSubRecord::DecodeFrom(p, limit, &sub)) {
        out += ", picture unreadable";
        return;
    }
    if (sub.linkLength) {
        Printf(out, ", linked picture \"%.*s\"", int(std::min<uint64_t>(sub.linkLength, sub.partSize - PictureSubRecord::kSize)),
               reinterpret_cast<const char*>(p + PictureSubRecord::kSize));
        return;
    }
    const bool typed = sub.typeLetters[0] != 0;
    Printf(out, ", picture %.3s %u bytes", typed ? sub.typeLetters : "(untyped)",
           sub.partSize >= PictureSubRecord::kPictureAt ? sub.partSize - PictureSubRecord::kPictureAt : 0);
}

// One page record (36-byte head, data, placement part): the lines of the
// main story's and the slots' object records.
void DumpPageRecord(std::string& out, const char* indent, uint32_t number, const uint8_t* h,
                    const uint8_t* limit) {
    using namespace hostobj;
    PageHead head;
    // The sum is made in 64 bits so that a large dataSize cannot wrap past the test, and the
    // placement must fit inside the data. A record that fails gets one line, and the caller can go
    // on with the next.
    if (!PageHead::DecodeFrom(h, limit, &head) ||
        uint64_t(limit - h) < uint64_t(PageHead::kSize) + head.dataSize ||
        head.placementLength > head.dataSize) {
        Printf(out, "%s%u: unreadable page record\n", indent, number);
        return;
    }
    const uint8_t* end = h + PageHead::kSize + head.dataSize;
    // The placement part is the tail of the data. With 100 data bytes and a placement length of
    // 44, the record ends at 136, the placement starts at 92, and the object's own data is bytes
    // 36 to 91.
    const uint8_t* at = end - head.placementLength;
    Placement pl;
    // A placement that does not decode is not fatal: the size then comes from the page head, and
    // the order, anchor and name are left out.
    const bool placed = Placement::DecodeFrom(at, end, &pl);
    Printf(out, "%s%u: page %s 0x%04X at %u, %u, %u x %u twips (scale %u/%u), wrap %u", indent,
           number, ObjectKindName(head.type), head.type, head.pageX, head.pageY,
           placed ? pl.width : head.width, placed ? pl.height : head.height, head.horizontalScale,
           head.verticalScale, head.wrap);
    if (placed) {
        Printf(out, ", z %d, anchor %u, codes 0x%04X 0x%04X", pl.drawingOrder, pl.position,
               pl.horizontalCode, pl.verticalCode);
        if (pl.nameLength) {
            out += ", name ";
            // The last counted unit is left out of the name: a length of 6 prints 5 units.
            AppendVisibleText(TextAt(at + Placement::kSize, pl.nameLength - 1), out);
        }
    }
    // The data ends at the placement rather than at the record's end, or the placement bytes would
    // be read as part of the object.
    DescribeObjectData(out, head.type, h + PageHead::kSize, at);
    out += "\n";
}

}  // namespace

// Writes the text in quotes on one line. Backslash and quote are escaped as well, so the closing
// quote and the escapes can be told from the text itself.
void AppendVisibleText(std::u16string_view s, std::string& out) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        switch (c) {
            case u'\\':
                out += "\\\\";
                continue;
            case u'"':
                out += "\\\"";
                continue;
            case 0:
                out += "\\0";
                continue;
            case 9:
                out += "\\t";
                continue;
            case 10:
                out += "\\n";
                continue;
            case 11:
                out += "\\v";
                continue;
            case 13:
                out += "\\r";
                continue;
            default:
                break;
        }
        // A valid pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600,
        // and the extra step of i skips the second half. The size is tested before the next unit
        // is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            AppendUtf8(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00), out);
            ++i;
        } else if (ShownAsEscape(c) || (c >= 0xD800 && c <= 0xDFFF)) {
            Printf(out, "\\u{%04X}", c);
        } else {
            AppendUtf8(c, out);
        }
    }
    out += '"';
}

// Dumps one block, list by list, with indent in front of the lines. The reader must already be on
// a block; the callers here open it with kKeepStrings, as names and the string list are read
// through it. Items are numbered from 1 in the output, while the accessors count from 0.
void DumpHostBlock(const HostBufferReader& r, const std::string& indent, std::string& out) {
    const char* in = indent.c_str();
    Printf(out, "%schars %u, %u bytes per char, %" PRIu64 " bytes, F 0x%04X F2 0x%04X", in, r.N(),
           r.BytesPerChar(), r.BlockSize(), r.Flags(), r.Flags2());
    if (r.CodePage()) Printf(out, " code page %u", r.CodePage());
    out += "\n";
    Printf(out, "%stext ", in);
    Visible(out, r.Text());
    out += "\n";

    Printf(out, "%sruns: %u\n", in, r.runs.count);
    for (uint32_t i = 0; i < r.runs.count; ++i) {
        Printf(out, "%s  %u: ", in, i + 1);
        DumpRun(out, r.Run(i));
        out += "\n";
    }
    Printf(out, "%scharacter formats: %u\n", in, r.charFormats.count);
    for (uint32_t i = 0; i < r.charFormats.count; ++i) {
        Printf(out, "%s  %u: ", in, i + 1);
        DumpCharFormat(out, r.CharFormat(i));
        out += "\n";
    }
    Printf(out, "%sparagraphs: %u\n", in, r.paragraphs.count);
    for (uint32_t i = 0; i < r.paragraphs.count; ++i) {
        ParagraphRecord p = r.Paragraph(i);
        Printf(out, "%s  %u: chars %u-%u format %u style %u", in, i + 1, p.start, p.end, p.format,
               p.style);
        // One non-zero byte prints the whole extra array, so a value's offset can be found by
        // counting; an all-zero array is left out.
        bool any = false;
        for (uint8_t b : p.extra) any |= b != 0;
        if (any) {
            out += " extra";
            for (uint8_t b : p.extra) Printf(out, " %02X", b);
        }
        out += "\n";
    }
    Printf(out, "%sparagraph formats: %u\n", in, r.paraFormats.count);
    for (uint32_t i = 0; i < r.paraFormats.count; ++i) {
        Printf(out, "%s  %u: ", in, i + 1);
        DumpParaFormat(out, r.ParaFormat(i));
        out += "\n";
    }
    DumpAttributes(out, indent, r.attributesA, "A");
    DumpAttributes(out, indent, r.attributesB, "B");
    if (r.objects.present && r.objects.count) {
        Printf(out, "%sobjects: %u\n", in, r.objects.count);
        for (uint32_t i = 0; i < r.objects.count; ++i) {
            uint64_t size = 0;
            const uint8_t* h = r.ObjectRecord(i, &size);
            Printf(out, "%s  %u: %" PRIu64 " bytes", in, i + 1, size);
            hostobj::InlineHead head;
            // A record that is null or whose head does not decode shows just its byte count; its
            // position entry below is printed all the same.
            if (h && hostobj::InlineHead::DecodeFrom(h, h + size, &head)) {
                Printf(out, ", inline %s 0x%04X, %u x %u twips (scale %u/%u)",
                       ObjectKindName(head.type), head.type, head.width, head.height,
                       head.horizontalScale, head.verticalScale);
                DescribeObjectData(out, head.type, h + kObjectHeadSize, h + size);
            }
            if (r.objectPositions.present) {
                HostObjectPosition pos;
                HostObjectPosition::DecodeFrom(
                    r.objectPositions.data + uint64_t(i) * kObjectPositionSize,
                    r.objectPositions.data + r.objectPositions.bytes, &pos);
                Printf(out, ", position %u x %u", pos.width, pos.height);
                StringRef(out, r, "name", pos.nameId);
            }
            out += "\n";
        }
    }
    if (r.frames.present && r.frames.count) {
        Printf(out, "%sframes: %u (%" PRIu64 " bytes)\n", in, r.frames.count, r.frames.bytes);
        // Frames follow each other without an index, so each start is found from the previous
        // frame's head and data size.
        const uint8_t* p = r.frames.data;
        const uint8_t* limit = r.frames.data + r.frames.bytes;
        for (uint32_t i = 0; i < r.frames.count; ++i) {
            hostobj::AnchoredHead head;
            // A frame that does not fit ends the listing quietly, while the count in the heading
            // still shows how many were announced.
            if (!hostobj::AnchoredHead::DecodeFrom(p, limit, &head) ||
                uint64_t(limit - p) < uint64_t(hostobj::AnchoredHead::kSize) + head.dataSize)
                break;
            const uint8_t* end = p + hostobj::AnchoredHead::kSize + head.dataSize;
            Printf(out,
                   "%s  %u: anchored %s 0x%04X at %u, x %d y %d, %u x %u twips (scale %u/%u), "
                   "wrap %u, z %d",
                   in, i + 1, ObjectKindName(head.type), head.type, head.anchor, head.x, head.y,
                   head.width, head.height, head.horizontalScale, head.verticalScale, head.wrap,
                   head.drawingOrder);
            StringRef(out, r, "name", head.nameId);
            DescribeObjectData(out, head.type, p + hostobj::AnchoredHead::kSize, end);
            out += "\n";
            p = end;
        }
    }
    DumpGrids(out, indent, r, r.tables, "tables", nullptr);
    DumpGrids(out, indent, r, r.tables20, "tables (second list)", nullptr);
    // Only this list is given the cell extensions, so formulas, number formats and value types
    // appear under the table sets alone.
    DumpGrids(out, indent, r, r.tableSets, "table sets", &r.cellExt);
    if (r.tableRecords.present && r.tableRecords.count) {
        Printf(out, "%stable records: %u\n", in, r.tableRecords.count);
        for (uint32_t i = 0; i < r.tableRecords.count; ++i) {
            const uint8_t* t = r.tableRecords.data + uint64_t(i) * kTableRecordBaseSize;
            Printf(out, "%s  %u:", in, i + 1);
            for (uint32_t k = 0; k < kTableRecordBaseSize; ++k) Printf(out, " %02X", t[k]);
            out += "\n";
        }
    }
    if (r.sectionRanges.present && r.sectionRanges.count) {
        Printf(out, "%ssection ranges: %u\n", in, r.sectionRanges.count);
        for (uint32_t i = 0; i < r.sectionRanges.count; ++i) {
            HostSectionRange s = r.SectionRange(i);
            Printf(out, "%s  %u: section %u chars %u-%u\n", in, i + 1, s.number, s.start, s.end);
        }
    }
    DumpRanges(out, indent, r, r.bookmarks, "bookmarks", false);
    DumpRanges(out, indent, r, r.permissions, "permissions", true);
    if (r.marks.present && r.marks.count) {
        Printf(out, "%smarks: %u\n", in, r.marks.count);
        for (uint32_t i = 0; i < r.marks.count; ++i) {
            HostMarkRecord m = r.Mark(i);
            Printf(out, "%s  %u: at %u flags 0x%04X", in, i + 1, m.start, m.flags2);
            StringRef(out, r, "name", m.nameId);
            out += "\n";
        }
    }
    if (r.revisions.present && r.revisions.count) {
        Printf(out, "%srevisions: %u\n", in, r.revisions.count);
        for (uint32_t i = 0; i < r.revisions.count; ++i) {
            HostRevisionRecord v = r.Revision(i);
            const char* kind = v.kind == 0x1000 ? "insertion" : v.kind == 0x2000 ? "deletion" : "";
            Printf(out, "%s  %u: after %u to %u kind 0x%04X %s date 0x%016" PRIX64, in, i + 1,
                   v.start, v.end, v.kind, kind, v.date);
            StringRef(out, r, "author", v.authorId);
            out += "\n";
        }
    }
    if (r.fieldRanges.present && r.fieldRanges.count) {
        Printf(out, "%scontents marks: %u\n", in, r.fieldRanges.count);
        for (uint32_t i = 0; i < r.fieldRanges.count; ++i) {
            HostFieldRangeRecord f = r.FieldRange(i);
            Printf(out, "%s  %u: after %u to %u kind %u mark %u levels %u-%u flags 0x%04X", in,
                   i + 1, f.start, f.end, f.kind, f.markNumber, f.lowLevel, f.highLevel,
                   f.tocFlags);
            StringRef(out, r, "name", f.nameId);
            out += "\n";
        }
    }
    if (r.commentRanges.present && r.commentRanges.count) {
        Printf(out, "%scomments: %u\n", in, r.commentRanges.count);
        for (uint32_t i = 0; i < r.commentRanges.count; ++i) {
            HostCommentRangeRecord m = r.CommentRange(i);
            Printf(out, "%s  %u: after %u to %u id %u kind 0x%04X%s date 0x%016" PRIX64, in, i + 1,
                   m.start, m.end, m.id, m.kind, (m.kind & kCommentReplyBit) ? " reply" : "",
                   m.date);
            StringRef(out, r, "author", m.authorId);
            StringRef(out, r, "text", m.textId);
            out += "\n";
        }
    }
    // These records are summed up by count and size; their contents are not decoded.
    if (r.f2Records.present && r.f2Records.count)
        Printf(out, "%sF2 records: %u (%" PRIu64 " bytes)\n", in, r.f2Records.count,
               r.f2Records.bytes);
    if (r.strings.present) {
        Printf(out, "%sstrings: %zu\n", in, r.Strings().size());
        for (size_t i = 0; i < r.Strings().size(); ++i) {
            Printf(out, "%s  %zu: ", in, i + 1);
            Visible(out, r.Strings()[i]);
            out += "\n";
        }
    }
}

void DumpHostDocument(const uint8_t* data, uint64_t size, std::string& out) {
    HostBufferHeader h;
    // The pointer is tested before data + size is formed. Reading the raw header first puts its
    // values in the output even when ParseHostDocument then rejects the buffer.
    if (!data || !HostBufferHeader::DecodeFrom(data, data + size, &h)) ThrowError(kErrInvalidInput);
    Printf(out,
           "host document: %" PRIu64 " bytes, version %u, %u blocks from %u, %u objects at %u\n",
           size, unsigned(h.version), unsigned(h.blockCount), h.firstBlockOffset,
           unsigned(h.objectCount), h.objectAreaOffset);
    const HostDocumentView v = ParseHostDocument(data, size);

    HostBufferList list;
    HostBufferReader* r =
        list.Init(v.firstBlock, v.blocksEnd, v.blockCount, HostBufferReader::kKeepStrings);
    out += "main story\n";
    for (; r; r = list.Next()) {
        // The first position is stored one lower than it is shown: a block with firstPosition 0
        // and endPosition 120 prints as 1-120.
        Printf(out, "  block %u: positions %u-%u%s\n", r->number, r->firstPosition + 1,
               r->endPosition, r->lastBlock ? ", last" : "");
        DumpHostBlock(*r, "    ", out);
    }
    if (v.objectCount) {
        Printf(out, "object records: %u\n", v.objectCount);
        // A record is 36 bytes of head plus the payload its head states, so the second can only be
        // found through the first. Both parts are taken from the cursor before DumpPageRecord gets
        // the record, which also puts the cursor on the next one.
        ByteCursor c(v.objectArea, data + size, kErrInvalidInput);
        for (uint32_t i = 0; i < v.objectCount; ++i) {
            const uint8_t* h = c.Take(hostdoc::kObjectRecordHeadSize);
            const uint32_t payload = Ld32(h + hostdoc::kObjectPayloadAt);
            c.Take(payload);
            DumpPageRecord(out, "  ", i + 1, h, h + hostdoc::kObjectRecordHeadSize + payload);
        }
    }

    if (v.docData) {
        const DocDataView& d = v.docDataView;
        const uint8_t* h = d.header;
        Printf(out, "document data: %u bytes, flags 0x%04X\n", v.docDataSize,
               Ld16(h + CDocData::kHdrFlags));
        Printf(out, "  page %u x %u margins %u %u %u %u background 0x%08X\n",
               Ld32(h + CDocData::kHdrPageWidth), Ld32(h + CDocData::kHdrPageHeight),
               Ld16(h + CDocData::kHdrLeft), Ld16(h + CDocData::kHdrTop),
               Ld16(h + CDocData::kHdrRight), Ld16(h + CDocData::kHdrBottom),
               Ld32(h + CDocData::kHdrBackground));
        out += "  location ";
        Visible(out, CountedString(d.firstString, d.firstLength));
        out += "\n  title ";
        Visible(out, CountedString(d.secondString, d.secondLength));
        Printf(out, "\n  styles: %u blocks, %" PRIu64 " bytes\n", d.blobCount, d.blobBytes);
        std::vector<std::u16string> strings;
        LoadRecordStringList(d, strings);
        Printf(out, "  strings: %zu\n", strings.size());
        for (size_t i = 0; i < strings.size(); ++i) {
            Printf(out, "    %zu: ", i + 1);
            Visible(out, strings[i]);
            out += "\n";
        }
        Printf(out, "  ranges: %u\n", d.rangeCount);
        for (uint32_t i = 0; i < d.rangeCount; ++i) {
            HostRangeRecord rr;
            HostRangeRecord::DecodeFrom(d.ranges + uint64_t(i) * HostRangeRecord::kSize,
                                        d.ranges + uint64_t(d.rangeCount) * HostRangeRecord::kSize,
                                        &rr);
            Printf(out, "    %u: after %u to %u kind %u value %u", i + 1, rr.start, rr.end, rr.kind,
                   rr.value);
            // Name ids count from 1: id 1 is strings[0], 0 means unnamed, and an id above the
            // list's size is reported as missing. StringRef cannot serve here, as these strings
            // belong to the document data and not to a block.
            if (rr.nameId >= 1 && rr.nameId <= strings.size()) {
                out += " name ";
                Visible(out, strings[rr.nameId - 1]);
            } else if (rr.nameId) {
                Printf(out, " name #%u (missing)", rr.nameId);
            }
            out += "\n";
        }
        if (d.extension) {
            Printf(out, "  page border colour 0x%08X style %u\n", Ld32(d.extension),
                   Ld16(d.extension + 4));
        }
    } else {
        out += "document data: none\n";
    }

    Printf(out, "sections: %zu\n", v.sections.size());
    // The order must match DecodedSection::slots, since k indexes both; a changed order would put
    // the wrong name on a header or footer.
    static const char* const kSlotNames[6] = {"default header",   "first-page header",
                                              "default footer",   "first-page footer",
                                              "even-page header", "even-page footer"};
    using R = HostSectionRecord;
    for (size_t i = 0; i < v.sections.size(); ++i) {
        const DecodedSection& s = v.sections[i];
        const uint8_t* rec = s.record.data();
        Printf(out,
               "  section %zu: parts 0x%04X flags 0x%08X page %u x %u margins %u %u %u %u "
               "header %u footer %u columns %u%s\n",
               i + 1, s.Parts(), s.Flags(), Ld32(rec + R::kPageWidth), Ld32(rec + R::kPageHeight),
               Ld16(rec + R::kLeft), Ld16(rec + R::kTop), Ld16(rec + R::kRight),
               Ld16(rec + R::kBottom), Ld32(rec + R::kHeaderDistance),
               Ld32(rec + R::kFooterDistance), Ld16(s.columns.data()),
               s.pageBorder ? ", page border" : "");
        for (int k = 0; k < 6; ++k) {
            const DecodedSection::Slot& slot = s.slots[size_t(k)];
            // A slot with neither block, objects nor source is skipped. One with just a source
            // still gets its line, naming the section it refers to.
            if (!slot.block && !slot.objectCount && !slot.source) continue;
            Printf(out, "    %s:", kSlotNames[k]);
            if (slot.source) Printf(out, " from section %u", slot.source);
            if (slot.objectCount) Printf(out, " %u objects", slot.objectCount);
            out += "\n";
            if (slot.objects) {
                // The same walk as for the main story's records, limited by the end of the whole
                // buffer because the slot holds a count but no byte size for its objects.
                ByteCursor c(slot.objects, data + size, kErrInvalidInput);
                for (uint32_t n = 0; n < slot.objectCount; ++n) {
                    const uint8_t* h = c.Take(hostdoc::kObjectRecordHeadSize);
                    const uint32_t payload = Ld32(h + hostdoc::kObjectPayloadAt);
                    c.Take(payload);
                    DumpPageRecord(out, "      ", n + 1, h,
                                   h + hostdoc::kObjectRecordHeadSize + payload);
                }
            }
            if (slot.block) {
                // A slot has at most one block, so a reader is attached to it directly, without a
                // list; the block then prints like a main-story one, two spaces deeper.
                HostBufferReader b;
                b.Attach(slot.block, slot.block + slot.blockBytes, HostBufferReader::kKeepStrings);
                DumpHostBlock(b, "      ", out);
            }
        }
    }
}

}  // namespace mw
