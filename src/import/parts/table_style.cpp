// Table styles applied by the table builder: the style's paragraph and run
// formatting, its w:tblPr, w:trPr and w:tcPr token lists (those of its
// wholeTable part with them), and the conditional parts selected by the
// row's and cell's masks.
#include <algorithm>
#include <memory>

#include "import/core/cimport.h"
#include "import/parts/style_record.h"
#include "import/parts/table_builder.h"
#include "import/props/border_readers.h"
#include "import/props/token_list.h"

namespace mw {

namespace {

using E = ElementCode;

// The table alignment (center 0, end 1, left 2, right 3, start 4) of an
// ST_Jc position; -1 for the others.
int32_t TableAlignmentOfJc(uint32_t position) {
    // The results are the indices of kNames in table_readers.cpp, so a style and a direct jc store
    // the same number for the same alignment.
    switch (position) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 5:
            return 2;
        case 9:
            return 3;
        case 10:
            return 4;
        default:
            return -1;
    }
}

// Slots run left, top, right, bottom. Start and end are taken as left and right without regard to
// the table's direction.
int32_t MarginSlotOfCode(int32_t code) {
    switch (static_cast<E>(code)) {
        case E::left:
        case E::start:
            return 0;
        case E::top:
            return 1;
        case E::right:
        case E::end:
            return 2;
        case E::bottom:
            return 3;
        default:
            return -1;
    }
}

// Steps `p` behind the terminator of the group it stands in.
void SkipGroup(const uint32_t*& p, const uint32_t* end) {
    while (p < end && *p != kTokenEnd) ++p;
    // Steps over the terminator if there is one. A list cut short leaves the pointer at its end
    // and not behind it.
    if (p < end) ++p;
}

// Reads a nested border group into `target` (sides given only; null: read
// and dropped).
void ReadBorderGroup(const uint32_t*& p, const uint32_t* end, BorderSet* target) {
    while (p < end && *p != kTokenEnd) {
        // The side's token is consumed even when the side is unknown, and its border is still read
        // below. Otherwise the border's tokens would be taken for the next side.
        const int32_t side = BorderSideOf(WordTokenCode(*p++));
        Border b;
        b.Reset(kBorderNotGiven);
        if (!ReadBorderTokens(b, p, end)) SkipGroup(p, end);
        // Stores just the sides with a border that was given, so sides set by an earlier list
        // survive a later one that does not mention them.
        if (side >= 0 && target != nullptr && b.kind != kBorderNotGiven)
            (*target)[static_cast<size_t>(side)] = b;
    }
    if (p < end) ++p;
}

// Works like ReadBorderGroup: an unknown side is read and dropped to keep the pointer in step, and
// sides not named keep the margins passed in.
void ReadMarginGroup(const uint32_t*& p, const uint32_t* end, std::array<uint32_t, 4>& margins) {
    while (p < end && *p != kTokenEnd) {
        const int32_t slot = MarginSlotOfCode(WordTokenCode(*p++));
        WidthValue w;
        if (!ReadWidthTokens(w, p, end)) SkipGroup(p, end);
        if (slot >= 0)
            margins[size_t(slot)] =
                w.type == kWidthDxa ? uint32_t(std::clamp(w.w, 0, CTbl::kMaxWidth)) : 0;
    }
    if (p < end) ++p;
}

// A width of nothing is stored as automatic, so a percentage of 0 in a style does not give a table
// of width 0.
WidthValue CheckedStyleWidth(WidthValue w) {
    if (w.type == kWidthNil || ((w.type == kWidthDxa || w.type == kWidthPct) && w.w < 1))
        return {kWidthAuto, 0};
    return w;
}

// An element this reader does not know is passed over with its value, so
// that the properties after it are still read.
void SkipUnknown(const uint32_t*& p, const uint32_t* end) {
    // One token is taken as the value. The test covers an unknown code standing last in the list.
    if (p < end) ++p;
}

// Applies a token list over the record as it stands, so among several lists the last one to name a
// property wins. The pointer is moved by each group reader, and a null border set drops the
// borders while still passing over their tokens.
void ReadTableTokens(const PropertyTokenList& list, TablePropRecord& t, BorderSet* borders,
                     uint32_t base) {
    const uint32_t* p = list.data();
    const uint32_t* end = p + list.size();
    while (p < end) {
        const int32_t code = WordTokenCode(*p++);
        switch (static_cast<E>(code)) {
            case E::bidiVisual:
                if (p < end) t.bidiVisual = *p++ != 0;
                break;
            case E::jc:
                if (p < end) {
                    const int32_t a = TableAlignmentOfJc(*p++);
                    if (a >= 0) t.alignment = uint32_t(a);
                }
                break;
            case E::shd:
                if (!ReadShadingTokens(t.shading, p, end)) SkipGroup(p, end);
                break;
            case E::tblBorders:
                ReadBorderGroup(p, end, borders);
                break;
            case E::tblCellMar:
                ReadMarginGroup(p, end, t.margins);
                break;
            case E::tblInd: {
                WidthValue w;
                if (!ReadWidthTokens(w, p, end)) SkipGroup(p, end);
                // The same rule and limits as for a direct w:tblInd, so both sources give
                // comparable values.
                t.indent = w.type == kWidthDxa ? std::clamp(w.w, -CTbl::kMaxWidth, CTbl::kMaxWidth) : 0;
                break;
            }
            case E::tblLayout:
                if (p < end) t.fixedLayout = *p++ == 1;
                break;
            case E::tblLook:
                if (p < end) t.look = *p++;
                break;
            case E::tblStyleColBandSize:
                // The token is unsigned, so an upper limit is enough: 7 becomes 3.
                if (p < end) t.colBandSize = std::min<uint32_t>(*p++, 3);
                break;
            case E::tblStyleRowBandSize:
                if (p < end) t.rowBandSize = std::min<uint32_t>(*p++, 3);
                break;
            case E::tblW: {
                WidthValue w;
                if (!ReadWidthTokens(w, p, end)) SkipGroup(p, end);
                t.width = CheckedStyleWidth(w);
                // Percentages are resolved at once against the base width passed in, and the
                // result is kept within 0 and kMaxWidth.
                t.widthTwips = std::clamp(WidthToTwips(t.width, base), 0, CTbl::kMaxWidth);
                break;
            }
            default:
                SkipUnknown(p, end);
                break;
        }
    }
}

// Row counterpart of ReadTableTokens: properties that are not in the list keep the values they
// have in the record.
void ReadRowTokens(const PropertyTokenList& list, RowPropRecord& r) {
    const uint32_t* p = list.data();
    const uint32_t* end = p + list.size();
    while (p < end) {
        const int32_t code = WordTokenCode(*p++);
        switch (static_cast<E>(code)) {
            case E::cantSplit:
                if (p < end) r.cantSplit = *p++ != 0;
                break;
            case E::tblHeader:
                if (p < end) r.tblHeader = *p++ != 0;
                break;
            case E::jc:
                if (p < end) {
                    const int32_t a = TableAlignmentOfJc(*p++);
                    if (a >= 0) r.alignment = a;
                }
                break;
            case E::gridBefore:
            case E::gridAfter:
                if (p < end) {
                    // The token is made signed before the clamp: 0xFFFFFFFF turns into -1 and ends
                    // as 0, not as kMaxSpan.
                    const int32_t v = std::clamp<int32_t>(int32_t(*p++), 0, int32_t(CTbl::kMaxSpan));
                    (static_cast<E>(code) == E::gridBefore ? r.gridBefore : r.gridAfter) = v;
                }
                break;
            case E::trHeight: {
                uint32_t rule = 0, value = 0;
                // Attributes come as pairs of code and value. Testing p + 1 makes sure that both
                // are there before either is read.
                while (p + 1 < end && *p != kTokenEnd) {
                    const int32_t a = WordTokenCode(*p++);
                    const uint32_t v = *p++;
                    if (a == static_cast<int32_t>(AttributeCode::hRule)) rule = v;
                    else if (a == static_cast<int32_t>(AttributeCode::val)) value = v;
                }
                if (p < end) ++p;
                const int32_t h = int32_t(std::min<uint32_t>(value, 31680));
                // Rules are numbered as in the direct reader, with 0 for atLeast and 2 for exact:
                // a value of 300 with rule 2 is stored as -300.
                r.height = rule == 0 ? h : rule == 2 ? -h : 0;
                break;
            }
            case E::wBefore:
            case E::wAfter: {
                WidthValue w;
                if (!ReadWidthTokens(w, p, end)) SkipGroup(p, end);
                (static_cast<E>(code) == E::wBefore ? r.before : r.after) = w;
                break;
            }
            default:
                SkipUnknown(p, end);
                break;
        }
    }
}

// Also used by ApplyTableStyle to collect borders alone, with a throwaway record. In the other
// calls the border set is null, and tcBorders is read just to get past it.
void ReadCellTokens(const PropertyTokenList& list, CellPropRecord& c, BorderSet* borders) {
    const uint32_t* p = list.data();
    const uint32_t* end = p + list.size();
    while (p < end) {
        const int32_t code = WordTokenCode(*p++);
        switch (static_cast<E>(code)) {
            case E::gridSpan:
                if (p < end) c.gridSpan = std::clamp<uint32_t>(*p++, 1, CTbl::kMaxSpan);
                break;
            case E::hMerge:
                if (p < end) {
                    const uint32_t v = *p++;
                    // A token of 1 means restart and others continue. Clearing the low two bits
                    // first keeps the vertical state, which the vMerge case protects in the same
                    // way with ~12u.
                    c.merge = (c.merge & ~3u) | (v == 1 ? kHMergeRestart : kHMergeContinue);
                }
                break;
            case E::vMerge:
                if (p < end) {
                    const uint32_t v = *p++;
                    c.merge = (c.merge & ~12u) | (v == 1 ? kVMergeRestart : kVMergeContinue);
                }
                break;
            case E::shd:
                if (!ReadShadingTokens(c.shading, p, end)) SkipGroup(p, end);
                break;
            case E::tcBorders:
                ReadBorderGroup(p, end, borders);
                break;
            case E::tcMar:
                ReadMarginGroup(p, end, c.margins);
                break;
            case E::tcW: {
                WidthValue w;
                if (!ReadWidthTokens(w, p, end)) SkipGroup(p, end);
                c.width = CheckedStyleWidth(w);
                break;
            }
            case E::vAlign:
                // Values above 3 become 3, which the direct reader uses for top.
                if (p < end) c.vAlign = int32_t(std::min<uint32_t>(*p++, 3));
                break;
            default:
                SkipUnknown(p, end);
                break;
        }
    }
}

}  // namespace

// Forgets the previous style before looking at the new one, so that an early return leaves no old
// record or part borders behind for the row and cell steps.
void CTbl::ApplyTableStyle(uint32_t style) {
    table.style = style;
    style_ = nullptr;
    currentPartBorders_ = nullptr;
    if (style == 0) return;
    const StyleRecord* record = im_.styles_.At(style);
    // An index that leads to no record, or to a style of another type, leaves the table without a
    // style.
    if (record == nullptr || record->type != kStyleTable) {
        table.style = 0;
        return;
    }
    style_ = record;
    const uint32_t whole = kTableConditionBits[kCondWholeTable];
    // The conditional parts' cell borders depend on the style alone: read
    // once for all its tables, shared by every cell begun under it.
    if ((record->tcPrMask & ~whole) != 0) {
        auto& cache = im_.tableStyleBorders_;
        if (cache.size() <= style) cache.resize(size_t(style) + 1);
        // The reference is taken after the resize, since growing the container could invalidate
        // it.
        auto& borders = cache[style];
        // An entry is reused only if it was built from this very record; otherwise it is built
        // again.
        if (borders == nullptr || borders->style != record) {
            borders = std::make_unique<StylePartBorders>();
            borders->style = record;
            // The other cell properties of each part end up in this scratch record and are
            // discarded. ApplyCellConditionalParts reads them again for the cells they apply to.
            CellPropRecord scratch;
            for (const TableCondition part : kConditionOrder) {
                const uint32_t bit = kTableConditionBits[part];
                if ((record->tcPrMask & bit) == 0) continue;
                BorderSet& b = borders->parts[part];
                b.Reset(kBorderNotGiven);
                ReadCellTokens(record->condTcPr[part], scratch, &b);
                // A part enters the mask as soon as one side has a border, so parts without
                // borders cost the cells nothing later.
                for (size_t side = 0; side < kSideCount; ++side)
                    if (b[side].kind != kBorderNotGiven) borders->mask |= bit;
            }
        }
        // Points into the importer's cache and owns nothing. It stays null when no part gives a
        // border, and cells then skip the step.
        if (borders->mask != 0) currentPartBorders_ = borders.get();
    }
    im_.SelectStyleByIndex(style);
    // The style's own list comes first and its wholeTable part second, so wholeTable wins where
    // both give a property. Rows and cells below follow the same order.
    ReadTableTokens(record->tblPr, table, &table.styleBorders, baseWidth_);
    if ((record->tblPrMask & whole) != 0)
        ReadTableTokens(record->condTblPr[kCondWholeTable], table, &table.styleBorders, baseWidth_);
    ReadRowTokens(record->trPr, row);
    if ((record->trPrMask & whole) != 0) ReadRowTokens(record->condTrPr[kCondWholeTable], row);
    ReadCellTokens(record->tcPr, cell, nullptr);
    if ((record->tcPrMask & whole) != 0)
        ReadCellTokens(record->condTcPr[kCondWholeTable], cell, nullptr);
}

// Goes through the parts in the fixed order of kConditionOrder, so where two parts of the row give
// the same property the later one wins. Table borders of the parts are dropped here by the null
// set.
void CTbl::ApplyRowConditionalParts() {
    if (style_ == nullptr || row.mask == 0) return;
    for (const TableCondition part : kConditionOrder) {
        const uint32_t bit = kTableConditionBits[part];
        if ((row.mask & bit) == 0) continue;
        if ((style_->tblPrMask & bit) != 0)
            ReadTableTokens(style_->condTblPr[part], table, nullptr, baseWidth_);
        if ((style_->trPrMask & bit) != 0) ReadRowTokens(style_->condTrPr[part], row);
    }
}

void CTbl::ApplyCellConditionalParts(CellPropRecord& props) {
    if (style_ == nullptr) return;
    for (const TableCondition part : kConditionOrder) {
        const uint32_t bit = kTableConditionBits[part];
        // A part applies when it is selected for the cell and also has cell properties in the
        // style. Both masks use the same bits.
        if ((props.mask & bit) == 0 || (style_->tcPrMask & bit) == 0) continue;
        ReadCellTokens(style_->condTcPr[part], props, nullptr);
    }
    if (currentPartBorders_ != nullptr) {
        props.partBorders = currentPartBorders_;
        // Keeps just the parts that are selected and have borders: a cell mask of 6 with a border
        // mask of 4 gives 4.
        props.partBorderMask = props.mask & currentPartBorders_->mask;
    }
    // Runs whether or not a part had cell properties, because paragraph and run formatting of the
    // conditions come from lists of their own.
    ParagraphState& state = CellState();
    ApplyTableConditions(state.para, state.chars, props.mask, style_->condPPr, style_->condRPr);
}

}  // namespace mw
