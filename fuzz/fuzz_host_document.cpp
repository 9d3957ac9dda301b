// Parses the input as a host document buffer, then reads every block of every
// story (the main story and each section's header and footer slots) through
// HostBufferReader the way the export does: every record by index, every
// lookup by position, every string, object and attribute record. The bytes
// behind each pointer the reader hands out are read whole, so that a range it
// failed to check shows up under the address sanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "fuzz_touch.h"
#include "host/cdoc_data.h"
#include "host/host_attribute_list.h"
#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/le_bytes.h"

namespace {

using mwfuzz::Touch;
namespace hb = mw::hostblock;
using mw::hostfmt::Ld16;
using mw::hostfmt::Ld32;

constexpr uint32_t kOptions =
    mw::HostBufferReader::kKeepStrings | mw::HostBufferReader::kPlaceAbsent;
// Lookups by position are made for the first positions and a stride of the rest.
constexpr uint32_t kDensePositions = 256;

// A section that is not present is left alone, so its data and bytes fields are used only under
// the present flag.
void TouchSection(const mw::BlockSection& s) {
    if (s.present) Touch(s.data, s.bytes);
}

void ReadBlock(const mw::HostBufferReader& r) {
    Touch(r.Begin(), r.BlockSize());
    // The text must hold one unit more than N(). The sum is made in 64 bits, so that the largest
    // 32-bit N() does not wrap to 0 and match an empty text.
    if (r.Text().size() != uint64_t(r.N()) + 1) __builtin_trap();
    for (const mw::BlockSection* s :
         {&r.runs,           &r.charFormats,   &r.paragraphs,    &r.paraFormats,
          &r.objects,        &r.tables,        &r.tableRecords,  &r.attributes,
          &r.attributesA,    &r.attributesB,   &r.charFormatExt, &r.codePageBlock,
          &r.paraFormatExt,  &r.runExt,        &r.paragraphExt,  &r.tables20,
          &r.frames,         &r.sectionRanges, &r.strings,       &r.objectPositions,
          &r.tableRecordExt, &r.tableSets,     &r.bookmarks,     &r.permissions,
          &r.revisions,      &r.cellExt,       &r.f2Records,     &r.marks,
          &r.paraFormatExt2, &r.fieldRanges,   &r.commentRanges})
        TouchSection(*s);

    // These loops stay below each section's count and drop the results: what they exercise is the
    // reading done inside the accessors.
    for (uint32_t i = 0; i < r.runs.count; ++i) (void)r.Run(i);
    for (uint32_t i = 0; i < r.paragraphs.count; ++i) (void)r.Paragraph(i);
    for (uint32_t i = 0; i < r.charFormats.count; ++i) (void)r.CharFormat(i);
    for (uint32_t i = 0; i < r.paraFormats.count; ++i) (void)r.ParaFormat(i);
    for (uint32_t i = 0; i < r.bookmarks.count; ++i) (void)r.Bookmark(i);
    for (uint32_t i = 0; i < r.permissions.count; ++i) (void)r.Permission(i);
    for (uint32_t i = 0; i < r.revisions.count; ++i) (void)r.Revision(i);
    for (uint32_t i = 0; i < r.marks.count; ++i) (void)r.Mark(i);
    for (uint32_t i = 0; i < r.fieldRanges.count; ++i) (void)r.FieldRange(i);
    for (uint32_t i = 0; i < r.commentRanges.count; ++i) (void)r.CommentRange(i);
    for (uint32_t i = 0; i < r.sectionRanges.count; ++i) (void)r.SectionRange(i);
    // The bound is inclusive, so the last call asks for one index past the end; a null answer is
    // accepted.
    for (uint32_t i = 0; i <= r.objects.count; ++i) {
        uint64_t size = 0;
        const uint8_t* o = r.ObjectRecord(i, &size);
        if (o) Touch(o, size);
    }
    std::u16string s;
    // With three strings this asks for indexes 0 to 4, so indexes past the end are tried as well.
    // The same string object receives every result.
    for (uint32_t i = 0; i <= r.Strings().size() + 1; ++i) (void)r.GetString(i, s);

    // The lookups run on to two positions past N(), to cover the end of the text and what lies
    // beyond it. With N() at 1022, last is 1024 and the stride 4: positions 0 to 256 are all
    // tried, then 260, 264 and so on up to 1024.
    const uint32_t last = r.N() + 2;
    const uint32_t stride = std::max<uint32_t>(1, last / kDensePositions);
    for (uint32_t pos = 0; pos <= last; pos += (pos < kDensePositions ? 1 : stride)) {
        mw::RunCursor run;
        // A run can be found while some of its pointers are null, so each size is chosen by its
        // own pointer.
        if (r.FindRunAt(pos, run)) {
            Touch(run.run, run.run ? hb::kRunSize : 0);
            Touch(run.ext, run.ext ? hb::kRunExtSize : 0);
            Touch(run.format, run.format ? hb::kCharFormatBaseSize : 0);
            Touch(run.formatExt, run.formatExt ? hb::kCharFormatExtSize : 0);
        }
        mw::ParagraphCursor para;
        if (r.FindParagraphAt(pos, para)) {
            Touch(para.paragraph, hb::kParagraphSize);
            Touch(para.format, hb::kParaFormatBaseSize);
            Touch(para.formatExt, para.formatExt ? hb::kParaFormatExtSize : 0);
            Touch(para.formatExt2, para.formatExt2 ? hb::kParaFormatExt2Size : 0);
        }
        mw::CellCursor cell;
        // A lookup can succeed and still give a null cell; the other cell pointers are then not
        // looked at.
        if (r.FindCellAt(pos, cell) && cell.cell) {
            Touch(cell.cell, hb::kCellRecordSize);
            Touch(cell.tableRecord, cell.tableRecord ? hb::kTableRecordBaseSize : 0);
            Touch(cell.tableRecordExt, cell.tableRecordExt ? hb::kTableRecordExtSize : 0);
            Touch(cell.cellExt, cell.cellExt ? hb::kCellExtensionSize : 0);
        }
    }
    // Eight lookups: the low ids and the largest 16-bit id, each in groups 0 and 1.
    for (uint16_t group : {uint16_t(0), uint16_t(1)}) {
        for (uint16_t id : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(0xFFFF)}) {
            // The record's own length field says how many bytes follow its head. It is widened to
            // 64 bits before the head size is added, so a huge length cannot wrap to a small
            // range.
            const uint8_t* a = r.FindRecord(id, group);
            if (a)
                Touch(a, hb::kAttributeHeadSize +
                             uint64_t(Ld32(a + mw::HostAttributeRecord::kLength)));
        }
    }
}

// Only Init is inside the try: a refused list is a normal outcome for fuzzed input. ReadBlock runs
// after it, so an mw::exception thrown by an accessor is not caught here and leaves the target.
void ReadStory(const uint8_t* first, const uint8_t* limit, uint32_t count) {
    mw::HostBufferList list;
    try {
        list.Init(first, limit, count, kOptions);
    } catch (const mw::exception&) {
        return;
    }
    for (size_t i = 0; i < list.Count(); ++i) ReadBlock(*list.At(i));
}

// Records lie back to back: a head of fixed size, then a payload whose length is stored in that
// head. Taking the payload moves the cursor to the next head. Callers wrap this in a try for
// mw::exception.
void ReadObjects(const uint8_t* p, uint32_t count, const uint8_t* limit) {
    mw::hostfmt::ByteCursor c(p, limit);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* h = c.Take(mw::hostdoc::kObjectRecordHeadSize);
        Touch(h, mw::hostdoc::kObjectRecordHeadSize);
        Touch(c.Take(Ld32(h + mw::hostdoc::kObjectPayloadAt)), 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mw::HostDocumentView v;
    try {
        v = mw::ParseHostDocument(data, size);
    } catch (const mw::exception&) {
        return 0;
    }
    // Object lists are bounded by the end of the whole input, for the main story and for the
    // section slots alike.
    const uint8_t* limit = data + size;
    ReadStory(v.firstBlock, v.blocksEnd, v.blockCount);
    // An exception from the objects also skips the string list, but the sections below are still
    // read.
    try {
        if (v.objectCount) ReadObjects(v.objectArea, v.objectCount, limit);
        std::vector<std::u16string> strings;
        if (v.docData) mw::LoadRecordStringList(v.docDataView, strings);
    } catch (const mw::exception&) {
    }
    for (const mw::DecodedSection& section : v.sections) {
        for (const auto& slot : section.slots) {
            // A slot holds a single block, so the count is 1 and the limit is the end of that
            // block, not of the input.
            if (slot.block) ReadStory(slot.block, slot.block + slot.blockBytes, 1);
            try {
                if (slot.objectCount) ReadObjects(slot.objects, slot.objectCount, limit);
            } catch (const mw::exception&) {
            }
        }
        // The column block starts with its count. Widths take 4 bytes per column and spacings one
        // item fewer: three columns give 12 and 8 bytes. The test of columns below keeps columns -
        // 1 from wrapping when the count is 0.
        const uint32_t columns = Ld16(section.columns.data());
        Touch(section.columnWidths, section.columnWidths ? uint64_t(columns) * 4 : 0);
        Touch(section.columnSpacings,
              section.columnSpacings && columns ? uint64_t(columns - 1) * 4 : 0);
        // The border record begins with its own size in bytes, so that field sets the range to
        // read.
        if (section.pageBorder) Touch(section.pageBorder, Ld16(section.pageBorder));
    }
    return 0;
}
