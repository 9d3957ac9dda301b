// Form-field widths in finished blocks, and the story commit's and layout's
// entry to them.
#include "import/fields/form_field_widths.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

using hostfmt::Ld16;
using hostfmt::Ld32;
using hostfmt::LdI16;
using hostfmt::St16;

constexpr char16_t kPlaceholder = 0x0002;
// The i16 values of a cell's table record that narrow the cell's text: the
// left and right border widths and the left and right margins.
constexpr uint32_t kCellInsetOffsets[] = {0, 4, 8, 12};
static_assert(12 + 2 <= hostblock::kTableRecordBaseSize);
// The cell width in a cell record.
constexpr uint32_t kCellWidth = HostCellRecord::kWidth;
static_assert(kCellWidth + 4 <= HostCellRecord::kSize);

// `width` limited to `available`: the minimum when nothing more than it is
// available, else at most what is available.
int64_t LimitTo(int64_t width, int64_t available, int64_t minimum) {
    if (available <= minimum) return minimum;
    return std::min(width, available);
}

// The width left in the cell that holds `position`; -1 outside a cell.
int64_t CellInnerWidth(const HostBufferReader& reader, uint32_t position) {
    CellCursor cell;
    if (reader.FindCellAt(position, cell) == 0 || cell.cell == nullptr ||
        cell.tableRecord == nullptr) {
        return -1;
    }
    int64_t width = Ld32(cell.cell + kCellWidth);
    for (uint32_t offset : kCellInsetOffsets) {
        width -= std::max<int64_t>(0, LdI16(cell.tableRecord + offset));
    }
    return width;
}

// The first record of an array whose last character is at or after a
// position, for ascending positions: a record passed over ends before an
// earlier position and so before every later one, so one pass over the array
// answers every position exactly as the reader's lookups do, without their
// cost per position.
class FirstReaching {
  public:
    // `last` gives a record's last character, or -1 for a record that never
    // counts (a run without text).
    FirstReaching(uint32_t count, std::function<int64_t(uint32_t)> last)
        : count_(count), last_(std::move(last)) {}
    // The 0-based index of the record, count when none.
    // REQUIRES: positions do not descend from call to call.
    uint32_t At(uint32_t position) {
        while (index_ < count_ && last_(index_) < int64_t(position)) ++index_;
        return index_;
    }

  private:
    uint32_t count_;
    std::function<int64_t(uint32_t)> last_;
    uint32_t index_ = 0;
};

// The indents of a paragraph format that narrow its text: left, right and a
// positive first-line indent.
int64_t ParagraphIndents(const uint8_t* f) {
    return int64_t(LdI16(f + HostParaFormat::kLeftIndent)) +
           LdI16(f + HostParaFormat::kRightIndent) +
           std::max<int64_t>(0, LdI16(f + HostParaFormat::kFirstIndent));
}

uint32_t LimitInBlock(uint8_t* base, const HostBufferReader& reader, int64_t maxWidth,
                      int64_t minimum) {
    uint32_t changed = 0;
    if (!reader.runExt.present) return 0;
    const std::u16string& text = reader.Text();
    const uint32_t n = std::min<uint32_t>(reader.N(), uint32_t(text.size()));
    FirstReaching runs(reader.runs.count, [&reader](uint32_t i) -> int64_t {
        const uint8_t* r = reader.runs.data + uint64_t(i) * hostblock::kRunSize;
        const uint32_t length = Ld16(r + HostRunRecord::kLength);
        return length == 0 ? -1 : int64_t(Ld16(r + HostRunRecord::kStart)) + length - 1;
    });
    FirstReaching paragraphs(reader.paragraphs.count, [&reader](uint32_t i) -> int64_t {
        return Ld16(reader.paragraphs.data + uint64_t(i) * hostblock::kParagraphSize +
                    HostParagraphRecord::kEnd);
    });
    for (uint32_t i = 0; i < n; ++i) {
        if (text[i] != kPlaceholder) continue;
        const uint32_t position = i + 1;
        const uint32_t run = runs.At(position);
        if (run >= reader.runs.count) continue;
        uint8_t* ext = base + (reader.runExt.data - base) + uint64_t(run) * hostblock::kRunExtSize;
        const uint16_t old = Ld16(ext + HostRunRecord::kExtMode);
        int64_t width = old;
        if (width > maxWidth) width = std::max(maxWidth, minimum);
        int64_t available = maxWidth;
        const int64_t cell = CellInnerWidth(reader, position);
        if (cell >= 0) {
            available = cell;
            width = LimitTo(width, available, minimum);
        }
        const uint32_t paragraph = paragraphs.At(position);
        if (paragraph < reader.paragraphs.count) {
            const uint32_t format =
                Ld16(reader.paragraphs.data + uint64_t(paragraph) * hostblock::kParagraphSize +
                     HostParagraphRecord::kFormat);
            if (format >= 1 && format <= reader.paraFormats.count) {
                const uint8_t* f =
                    reader.paraFormats.data + uint64_t(format - 1) * hostblock::kParaFormatBaseSize;
                width = LimitTo(width, available - ParagraphIndents(f), minimum);
            }
        }
        const uint16_t limited = uint16_t(std::clamp<int64_t>(width, 0, 0xFFFF));
        if (limited == old) continue;
        St16(ext + HostRunRecord::kExtMode, limited);
        ++changed;
    }
    return changed;
}

}  // namespace

uint32_t LimitFormFieldWidths(uint8_t* blocks, uint64_t size, uint32_t count, uint32_t maxWidth,
                              uint32_t minimum) {
    if (blocks == nullptr || size == 0) return 0;
    uint32_t changed = 0;
    HostBufferReader reader;
    const uint8_t* at = blocks;
    const uint8_t* const limit = blocks + size;
    for (uint32_t b = 0; b < count && at < limit; ++b) {
        reader.Attach(at, limit, 0);
        changed += LimitInBlock(blocks, reader, maxWidth, minimum);
        at = reader.Cursor();
    }
    return changed;
}

void CImport::ScanBlockForAnchors(uint8_t* blocks, uint64_t size, uint32_t count,
                                  uint32_t maxWidth) {
    LimitFormFieldWidths(blocks, size, count, maxWidth, hostExchange_.params.twoPixelTwips);
}

}  // namespace mw
