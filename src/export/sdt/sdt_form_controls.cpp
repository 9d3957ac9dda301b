/*
 * Turns form-control field records into content-control records, block by block. Convert takes
 * each record of kinds 14 to 17, lets Classify decide from paragraph bounds and the table tree at
 * which level its range fits, and has BuildMarkup generate the w:sdt properties. It then rewrites
 * the record in place: new kind, type and payload, the payload pointing into markup the converter
 * owns. A record that fits no level is left as it was. RangeOf afterwards gives the range of a
 * converted record by its index, until the next Convert call replaces the results.
 */
#include "export/sdt/sdt_form_controls.h"

#include "common/code_page.h"
#include "common/date_time.h"
#include "common/xml_text.h"
#include "export/exporter.h"
#include "export/fields/field_writer.h"
#include "export/tables/export_table.h"
#include "host/field_vocabulary.h"
#include "host/le_bytes.h"
#include "platform/system_values.h"

namespace mw {

namespace {

using exp::Cell;
using exp::CTable;

constexpr uint8_t kCheckBox = 14, kDropDown = 15, kTextEntry = 16, kDate = 17;
constexpr char16_t kWordUri[] = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char16_t kWord2010Uri[] = u"http://schemas.microsoft.com/office/word/2010/wordml";

// Appends `value` as the text of a double-quoted attribute: the markup
// characters escaped, white space as character references (so that parsing
// keeps it), characters XML cannot hold left out.
void AppendAttributeText(std::u16string& out, std::u16string_view value) {
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        switch (c) {
            case u'&':
                out.append(u"&amp;");
                continue;
            case u'<':
                out.append(u"&lt;");
                continue;
            case u'>':
                out.append(u"&gt;");
                continue;
            case u'"':
                out.append(u"&quot;");
                continue;
            case u'\t':
                out.append(u"&#9;");
                continue;
            case u'\n':
                out.append(u"&#10;");
                continue;
            case u'\r':
                out.append(u"&#13;");
                continue;
            default:
                break;
        }
        // A surrogate pair is copied as a whole and `i` moves past its second half; a high
        // surrogate with no low one behind it is dropped.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(value[++i]);
            }
            continue;
        }
        if (IsValidXmlChar(c)) out.push_back(c);
    }
}

void AppendAttribute(std::u16string& out, std::u16string_view name, std::u16string_view value) {
    out.push_back(u' ');
    out.append(name);
    out.append(u"=\"");
    AppendAttributeText(out, value);
    out.push_back(u'"');
}

void AppendHex4(std::u16string& out, uint16_t v) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // From the highest four bits down, always four digits: 0x00FC gives "00FC".
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(v >> shift) & 0xF]);
}

void AppendDecimal(std::u16string& out, uint32_t v) {
    // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and
    // appended in reverse, and the do loop makes 0 come out as "0".
    char16_t digits[10];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out.push_back(digits[--n]);
}

// The payload's characters.
std::u16string PayloadText(const ExportFieldRecord& field) {
    std::u16string text(field.PayloadLength(), u'\0');
    for (uint32_t i = 0; i < field.PayloadLength(); ++i) {
        text[i] = char16_t(hostfmt::Ld16(field.payload + 2 * uint64_t(i)));
    }
    return text;
}

// The classification of one control: the content-control kind (0 none),
// the nesting level and whether the range takes the following position.
struct Level {
    uint32_t kind = 0;
    uint32_t depth = 0;
    bool extend = false;
};

// The table analysis: where in the block's table tree the positions s to e
// lie, and the level that fits them (the fallback when none does).
Level AnalyseTables(const CTable* root, uint32_t s, uint32_t e, uint32_t p2End, bool plainFollows,
                    uint32_t fallback) {
    const CTable* container = root;
    // `n` counts the tables entered so far and becomes the level's depth. `u` is the last position
    // of the cell entered in the previous pass, and has a meaning only once `n` is not 0.
    uint32_t n = 0, u = 0;
    // Each pass goes one nesting level deeper: at most the tree's depth.
    while (container != nullptr) {
        bool x = false;
        const CTable* t1 = nullptr;
        const CTable* t2 = nullptr;
        const bool in1 = CTable::ChildAt(container, s, &t1) == 1;
        const bool in2 = CTable::ChildAt(container, e, &t2) == 1;
        if (!in1 && !in2) {
            // Neither end lies in a table nested here, so the range is plain paragraphs of this
            // container. It fits as a block when it stops at its last paragraph's mark.
            if (e == p2End) return {kFieldSdtBlock, n, false};
            // The range stops one position short of the end of the enclosing cell. With plain text
            // following, that position is taken in: for a cell ending at 30, a control ending at
            // 29 is extended to 30.
            if (plainFollows && n != 0 && e + 1 == u) return {kFieldSdtBlock, n, true};
            return {fallback, n, false};
        }
        uint32_t row = 0, column1 = 0, column2 = 0;
        const Cell* rowFirst = nullptr;
        const Cell* c1 = nullptr;
        const Cell* c2 = nullptr;
        if (in1 && !CTable::CellAt(t1, s, &row, &column1, &rowFirst, &c1)) c1 = nullptr;
        if (in2 && !CTable::CellAt(t2, e, &row, &column2, &rowFirst, &c2)) c2 = nullptr;
        const bool startsTable = c1 != nullptr && s == t1->first;
        const bool endsTable = c2 != nullptr && e == t2->last;
        if (c2 != nullptr && !endsTable && plainFollows && e + 1 == t2->last) x = true;
        // The range begins with a whole table and its end was found in no cell at this level, so
        // it is taken as a block.
        if (startsTable && c2 == nullptr) return {kFieldSdtBlock, n, false};
        // The range starts at a table's first position or outside any cell here. It must then run
        // to the end of the table it stops in, or to one position before that end when plain text
        // follows. A table at 10 to 40 is covered by 10 to 40, and by 10 to 39 with extension.
        // This precedes the row and cell tests, so a table of a single cell covered whole becomes
        // a block, not a cell.
        if ((startsTable && c2 != nullptr) || c1 == nullptr) {
            if (endsTable || x) return {kFieldSdtBlock, n, x};
        }
        x = false;
        // Past this point both ends lie in cells of the same table; a range that cuts into a table
        // from outside, or joins parts of two tables, takes the fallback.
        if (c1 == nullptr || c2 == nullptr || t1 != t2) return {fallback, n, false};
        ++n;
        u = c2->last;
        if (c1 != c2) {
            // Whole rows run from the start of a cell in column 0 to the end of a cell in the last
            // column. In a table of 3 columns that means column1 is 0 and column2 is 2; the two
            // cells may be in different rows.
            if (s == c1->first && column1 == 0 && column2 + 1 == t1->columns) {
                if (e == c2->last) return {kFieldSdtRow, n, false};
                if (plainFollows && e + 1 == c2->last) return {kFieldSdtRow, n, true};
            }
            return {fallback, n, false};
        }
        if (s == c1->first) {
            if (e == c1->last) return {kFieldSdtCell, n, false};
            if (plainFollows && e + 1 == c1->last) return {kFieldSdtCell, n, true};
        }
        // Both ends are in one cell but do not cover it, so the tables nested inside are searched
        // next.
        container = t1;
    }
    return {fallback, n, false};
}

bool HasObjectCharacter(const std::u16string& text, uint32_t s, uint32_t e) {
    // Positions are 1-based, hence the p - 1. The caller has ruled out s == 0, which would index
    // before the text.
    for (uint32_t p = s; p <= e && p <= text.size(); ++p) {
        if (text[p - 1] == 0x0001) return true;
    }
    return false;
}

// The level a control covering positions s to e (inclusive) can be written
// at; kind 0 when it stays a legacy form field.
Level Classify(const HostBufferReader& block, const CTable* tables, const ExportFieldRecord& f) {
    const uint32_t s = f.firstPosition, e = f.lastPosition;
    if ((f.flags & ExportFieldRecord::kContinues) || s == 0 || e < s) return {};
    // A U+0001 in the range rules out conversion for every kind but text entry, which becomes
    // w:richText.
    if (f.kind != kTextEntry && HasObjectCharacter(block.Text(), s, e)) return {};
    const uint32_t count = block.paragraphs.count;
    const uint32_t i1 = FirstParagraphEndingAt(block, 0, s);
    if (i1 >= count) return {};
    const uint32_t i2 = FirstParagraphEndingAt(block, i1, e);
    if (i2 >= count) return {};
    const ParagraphRecord p1 = block.Paragraph(i1), p2 = block.Paragraph(i2);
    const bool inTables = tables != nullptr && tables->firstChild != nullptr;
    const bool plainFollows = (f.flags & ExportFieldRecord::kPlainFollows) != 0;
    if (i1 == i2) {
        // The paragraph mark is not covered, so the control fits inside the paragraph. With a
        // paragraph at 11 to 20, the range 13 to 17 is run level, 11 to 20 is a block candidate,
        // and 13 to 20 is refused by the next line, as it takes the mark but not the start.
        if (e < p1.end) return {kFieldSdtRun, 0, false};
        if (s != p1.start || s == e) return {};
        if (!inTables) return {kFieldSdtBlock, 0, false};
        // One whole paragraph is a valid block wherever it stands, so block is the fallback here.
        // A range over several paragraphs has 0 as its fallback below, since it may cut through
        // cells or rows.
        return AnalyseTables(tables, s, e, p2.end, plainFollows, kFieldSdtBlock);
    }
    if (s != p1.start) return {};
    if (inTables) return AnalyseTables(tables, s, e, p2.end, plainFollows, 0);
    return e == p2.end ? Level{kFieldSdtBlock, 0, false} : Level{};
}

// The font of a check box's symbols: that of the character format of its
// first run; empty when the run has none.
std::u16string SymbolFont(const HostBufferReader& block, const ExportFieldRecord& f) {
    std::u16string name;
    // Run numbers and format numbers are 1-based with 0 for none, so both are checked against the
    // count and lowered by one before use.
    if (f.firstRun == 0 || f.firstRun > block.runs.count) return name;
    const uint32_t format = block.Run(f.firstRun - 1).format;
    if (format == 0 || format > block.charFormats.count) return name;
    const HostCharFormat cf = block.CharFormat(format - 1);
    name = cf.WideFaceName();
    if (name.empty()) {
        // Without a wide name the byte name is converted through the system's ANSI code page. The
        // scan is bounded by the field size because a name that fills the field has no NUL.
        const uint8_t* ansi = &cf.bytes[HostCharFormat::kFaceName];
        int32_t n = 0;
        while (n < int32_t(HostCharFormat::kFaceNameBytes) && ansi[n]) ++n;
        if (n != 0) MultiByteToWString(name, ansi, n, platform::GetACP());
    }
    return name;
}

// The form-control byte of the control: the field flags of its first run.
uint8_t ControlByte(const HostBufferReader& block, const ExportFieldRecord& f) {
    return f.firstRun != 0 && f.firstRun <= block.runs.count ? block.Run(f.firstRun - 1).fieldFlags
                                                             : 0;
}

void BuildMarkup(CExporter& ex, const HostBufferReader& block, const ExportFieldRecord& f,
                 std::u16string& out) {
    out.clear();
    const uint8_t control = ControlByte(block, f);
    // Bits 0 and 1 index kLocks: 1 is sdtLocked, 2 contentLocked, 3 both. For a drop-down, bit 1
    // tells a list from a combo box, so only bit 0 counts as a lock.
    const uint32_t lock = f.kind == kDropDown ? control & 1u : control & 3u;
    out.append(u"<w:sdt");
    AppendAttribute(out, u"xmlns:w", kWordUri);
    if (f.kind == kCheckBox) AppendAttribute(out, u"xmlns:w14", kWord2010Uri);
    out.append(u"><w:sdtPr><w:id w:val=\"");
    // The counter is raised before use, so each control built takes a new id from the exporter's
    // context.
    AppendDecimal(out, ++ex.context.idCounter);
    out.append(u"\"/>");
    static constexpr std::u16string_view kLocks[] = {u"", u"sdtLocked", u"contentLocked",
                                                     u"sdtContentLocked"};
    if (lock != 0) {
        out.append(u"<w:lock");
        AppendAttribute(out, u"w:val", kLocks[lock]);
        out.append(u"/>");
    }
    if (f.flags & ExportFieldRecord::kPlaceholder) out.append(u"<w:showingPlcHdr/>");
    switch (f.kind) {
        case kCheckBox: {
            // One 32-bit value holds both symbols: 0x26102612 means U+2612 when checked and U+2610
            // when not.
            const uint16_t checked = uint16_t(f.value & 0xFFFF);
            const uint16_t unchecked = uint16_t(f.value >> 16);
            const std::u16string& text = block.Text();
            // No state is read from the record itself: the box counts as checked when the
            // character at its first position is the checked symbol.
            const bool on = f.firstPosition >= 1 && f.firstPosition <= text.size() &&
                            text[f.firstPosition - 1] == checked;
            out.append(u"<w14:checkbox><w14:checked w14:val=\"");
            out.append(on ? u"1" : u"0");
            out.append(u"\"/>");
            const std::u16string font = SymbolFont(block, f);
            for (const auto& [element, symbol] : {std::pair{u"w14:checkedState", checked},
                                                  std::pair{u"w14:uncheckedState", unchecked}}) {
                if (symbol == 0 && font.empty()) continue;
                out.push_back(u'<');
                out.append(element);
                if (symbol != 0) {
                    out.append(u" w14:val=\"");
                    AppendHex4(out, symbol);
                    out.push_back(u'"');
                }
                if (!font.empty()) AppendAttribute(out, u"w14:font", font);
                out.append(u"/>");
            }
            out.append(u"</w14:checkbox>");
            break;
        }
        case kDropDown: {
            // The import marks a drop-down list (not a combo box) with 0x2.
            const bool list = (control & 0x2) != 0;
            out.append(list ? u"<w:dropDownList>" : u"<w:comboBox>");
            const std::u16string entries = f.payload != nullptr ? PayloadText(f) : std::u16string();
            size_t at = 0;
            // The entries are NUL-terminated strings in a row, and an empty one ends the list:
            // "One", NUL, "Two", NUL, NUL gives two items. A tail without its NUL is not written.
            // Each entry serves as both display text and value.
            while (at < entries.size()) {
                const size_t end = entries.find(u'\0', at);
                if (end == std::u16string::npos || end == at) break;
                const std::u16string_view entry(entries.data() + at, end - at);
                out.append(u"<w:listItem");
                AppendAttribute(out, u"w:displayText", entry);
                AppendAttribute(out, u"w:value", entry);
                out.append(u"/>");
                at = end + 1;
            }
            out.append(list ? u"</w:dropDownList>" : u"</w:comboBox>");
            break;
        }
        case kTextEntry:
            out.append(u"<w:richText/>");
            break;
        // Convert lets through kinds 14 to 17 only, so this is the date control.
        default: {
            out.append(u"<w:date");
            const std::u16string payload = f.payload != nullptr ? PayloadText(f) : std::u16string();
            if (payload.size() >= 4) {
                // The first four units are a 64-bit FILETIME, lowest unit first. Zero means no
                // date, and w:fullDate is then left out.
                const uint64_t ft = uint64_t(payload[0]) | uint64_t(payload[1]) << 16 |
                                    uint64_t(payload[2]) << 32 | uint64_t(payload[3]) << 48;
                if (ft != 0) {
                    const platform::FILETIME time{uint32_t(ft), uint32_t(ft >> 32)};
                    std::u16string text;
                    if (DateTime::FromFileTime(&time, 0, kPrecisionSecond).Format(text, 0)) {
                        AppendAttribute(out, u"w:fullDate", text);
                    }
                }
            }
            out.push_back(u'>');
            // The date format follows the four time units, so it needs at least one unit and its
            // NUL, six units in all. An empty or unterminated format is not written.
            if (payload.size() > 5) {
                const size_t end = payload.find(u'\0', 4);
                if (end != std::u16string::npos && end > 4) {
                    out.append(u"<w:dateFormat");
                    AppendAttribute(out, u"w:val", std::u16string_view(payload).substr(4, end - 4));
                    out.append(u"/>");
                }
            }
            out.append(u"</w:date>");
            break;
        }
    }
    out.append(u"</w:sdtPr></w:sdt>");
}

// The run-table records of a converted control become kind-7 field runs:
// the first group of consecutive records with its field id.
void MarkRunsAsField(CExporter& ex, uint32_t fieldId) {
    // Stops at the first record with another id after a match, so a later group with the same id
    // keeps its kind.
    bool matched = false;
    for (RunTableRecord& run : ex.runTable) {
        if (run.fieldId != fieldId) {
            if (matched) break;
            continue;
        }
        matched = true;
        run.runKind = 7;
    }
}

}  // namespace

void FormControlConverter::Convert(CExporter& ex, const HostBufferReader& block,
                                   const CTable* tables, std::vector<ExportFieldRecord>& records) {
    ranges_.assign(records.size(), FormControlRange{});
    converted_.assign(records.size(), 0);
    // Payload pointers given out for the previous block die here, so its records must no longer be
    // read.
    markup_.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        ExportFieldRecord& field = records[i];
        if (field.kind < kCheckBox || field.kind > kDate) continue;
        const Level level = Classify(block, tables, field);
        if (level.kind == 0) continue;
        FormControlRange& range = ranges_[i];
        range.start = field.firstPosition;
        range.end = field.lastPosition;
        range.depth = level.depth;
        range.singleCharacter = (field.flags & ExportFieldRecord::kPlaceholder) != 0;
        // The position after the control now belongs to its range, so it no longer counts as plain
        // text that follows. The record's own lastPosition stays as it was; RangeOf gives the
        // extended end.
        if (level.extend) {
            ++range.end;
            field.flags &= ~ExportFieldRecord::kPlainFollows;
        }
        // Must come before the record is changed: the markup is chosen by the old kind and read
        // from the old payload.
        BuildMarkup(ex, block, field, text_);
        // The record becomes a content-control field with the markup as its
        // payload: an empty keyword, a NUL, the markup, a NUL.
        std::string& bytes = markup_.emplace_back();
        // Adding an element at the end of a deque leaves the others in place, so payload pointers
        // of earlier records stay valid. The size covers two NULs besides the text: 100 units take
        // 204 bytes, the text starting at byte 2.
        bytes.resize((text_.size() + 2) * 2, '\0');
        for (size_t k = 0; k < text_.size(); ++k) {
            hostfmt::St16(reinterpret_cast<uint8_t*>(&bytes[2 * (k + 1)]), text_[k]);
        }
        field.kind = 7;
        MarkRunsAsField(ex, field.id);
        field.type = level.kind;
        field.payload = reinterpret_cast<const uint8_t*>(bytes.data());
        field.payloadBytes = uint32_t(bytes.size());
        field.keywordLength = 0;
        converted_[i] = 1;
    }
}

// A binary search, which needs paragraph ends in ascending order. With ends 5, 9 and 14, position
// 6 or 9 gives index 1, and 15 gives 3, the count. Callers must test for the count before reading
// the paragraph.
uint32_t FirstParagraphEndingAt(const HostBufferReader& block, uint32_t from, uint32_t position) {
    uint32_t lo = from, hi = block.paragraphs.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (block.Paragraph(mid).end < position) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The pointer leads into `ranges_` and holds until the next Convert. An index past the records of
// the last call gives null.
const FormControlRange* FormControlConverter::RangeOf(size_t index) const {
    return index < converted_.size() && converted_[index] ? &ranges_[index] : nullptr;
}

}  // namespace mw
