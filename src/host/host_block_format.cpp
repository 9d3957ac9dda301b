/*
 * Turns the fixed-size records of a text block into bytes and back, one EncodeTo and DecodeFrom
 * pair per record type. Both halves of a pair share the offset constants in the struct, so a moved
 * field stays consistent when its constant changes. The encoders take no limit and store at fixed
 * offsets, so the caller provides kSize bytes. The decoders get the end of the readable bytes,
 * refuse a record that does not fit, and otherwise fill the fields without judging their values.
 * Constant fields are written but not read back.
 */
#include "host/host_block_format.h"

#include <cstring>

namespace mw {

using namespace hostfmt;

// Bytes 15 to 18 and 23 to 36 belong to no field and are not written, which is why the target has
// to be zeroed beforehand. Without that, old memory contents would end up in the block.
void HostRangeRecord::EncodeTo(uint8_t* p) const {
    St32(p + kStart, start);
    St32(p + kEnd, end);
    St16(p + kKind, kind);
    St32(p + kValue, value);
    St8(p + kMarker, marker);
    St16(p + kNameId, nameId);
    St16(p + kWord21, word21);
}

bool HostRangeRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostRangeRecord* out) {
    // The cast keeps the comparison signed, so a limit that lies before p gives a negative
    // distance and fails as well. The check precedes the first store, so a false result leaves
    // *out as it was. The other decoders here follow the same pattern.
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->start = Ld32(p + kStart);
    out->end = Ld32(p + kEnd);
    out->kind = Ld16(p + kKind);
    out->value = Ld32(p + kValue);
    out->marker = Ld8(p + kMarker);
    out->nameId = Ld16(p + kNameId);
    out->word21 = Ld16(p + kWord21);
    return true;
}

// The word at 10 and the marker at 16 are constants with no field in the struct. Bytes 8, 9, 12 to
// 15 and 29 to 44 are left untouched, so their content is whatever the caller put there.
void HostRevisionRecord::EncodeTo(uint8_t* p) const {
    St32(p + kStart, start);
    St32(p + kEnd, end);
    St16(p + kWord10, kWord10Value);
    St8(p + kMarker, hostblock::kRangeMarker);
    St16(p + kAuthorId, authorId);
    St64(p + kDate, date);
    St16(p + kKind, kind);
}

// Does not look at the constant word or the marker, so a record with other values there still
// decodes, and encoding it again writes the standard ones.
bool HostRevisionRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit,
                                    HostRevisionRecord* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->start = Ld32(p + kStart);
    out->end = Ld32(p + kEnd);
    out->authorId = Ld16(p + kAuthorId);
    out->date = Ld64(p + kDate);
    out->kind = Ld16(p + kKind);
    return true;
}

// Stores 8 of the 32 bytes: 0 to 3, 6 and 7, 14 and 15. The rest keeps what the target held.
void HostMarkRecord::EncodeTo(uint8_t* p) const {
    St32(p + kStart, start);
    St16(p + kFlags2, flags2);
    St16(p + kNameId, nameId);
}

bool HostMarkRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostMarkRecord* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->start = Ld32(p + kStart);
    out->flags2 = Ld16(p + kFlags2);
    out->nameId = Ld16(p + kNameId);
    return true;
}

// The fields from markNumber on sit at 21 to 28. The mark number, the flags and the name id start
// at odd offsets, so they go through the byte helpers and the struct cannot simply be copied over
// the record.
void HostFieldRangeRecord::EncodeTo(uint8_t* p) const {
    St32(p + kStart, start);
    St32(p + kEnd, end);
    St16(p + kKind, kind);
    St32(p + kValue, value);
    St8(p + kMarker, marker);
    St16(p + kMarkNumber, markNumber);
    St8(p + kLowLevel, lowLevel);
    St8(p + kHighLevel, highLevel);
    St16(p + kTocFlags, tocFlags);
    St16(p + kNameId, nameId);
}

bool HostFieldRangeRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit,
                                      HostFieldRangeRecord* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->start = Ld32(p + kStart);
    out->end = Ld32(p + kEnd);
    out->kind = Ld16(p + kKind);
    out->value = Ld32(p + kValue);
    out->marker = Ld8(p + kMarker);
    out->markNumber = Ld16(p + kMarkNumber);
    out->lowLevel = Ld8(p + kLowLevel);
    out->highLevel = Ld8(p + kHighLevel);
    out->tocFlags = Ld16(p + kTocFlags);
    out->nameId = Ld16(p + kNameId);
    return true;
}

// The marker is the comment constant, not the one that the other ranges use, and has no field.
// Bytes 12 to 15 and 29 to 46 are not written.
void HostCommentRangeRecord::EncodeTo(uint8_t* p) const {
    St32(p + kStart, start);
    St32(p + kEnd, end);
    St16(p + kId, id);
    St16(p + kKind, kind);
    St8(p + kMarker, hostblock::kCommentMarker);
    St16(p + kAuthorId, authorId);
    St64(p + kDate, date);
    St16(p + kTextId, textId);
}

bool HostCommentRangeRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit,
                                        HostCommentRangeRecord* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->start = Ld32(p + kStart);
    out->end = Ld32(p + kEnd);
    out->id = Ld16(p + kId);
    out->kind = Ld16(p + kKind);
    out->authorId = Ld16(p + kAuthorId);
    out->date = Ld64(p + kDate);
    out->textId = Ld16(p + kTextId);
    return true;
}

// Fills the first 6 of the 22 bytes and leaves the remaining 16 alone.
void HostSectionRange::EncodeTo(uint8_t* p) const {
    St16(p + kNumber, number);
    St16(p + kStart, start);
    St16(p + kEnd, end);
}

bool HostSectionRange::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostSectionRange* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->number = Ld16(p + kNumber);
    out->start = Ld16(p + kStart);
    out->end = Ld16(p + kEnd);
    return true;
}

// The seven fields cover all 18 bytes without a gap, so the former content of the target does not
// matter here.
void HostCellRecord::EncodeTo(uint8_t* p) const {
    St16(p + kStart, start);
    St16(p + kEnd, end);
    St32(p + kLeftEdge, leftEdge);
    St32(p + kWidth, width);
    St16(p + kTableRecord, tableRecord);
    St16(p + kMergeFlags, mergeFlags);
    St16(p + kNameId, nameId);
}

bool HostCellRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCellRecord* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->start = Ld16(p + kStart);
    out->end = Ld16(p + kEnd);
    out->leftEdge = Ld32(p + kLeftEdge);
    out->width = Ld32(p + kWidth);
    out->tableRecord = Ld16(p + kTableRecord);
    out->mergeFlags = Ld16(p + kMergeFlags);
    out->nameId = Ld16(p + kNameId);
    return true;
}

// Covers the whole record: 5 bytes of fields and 15 builder bytes, which are copied unchanged in
// both directions.
void HostCellExtension::EncodeTo(uint8_t* p) const {
    St16(p + kFormulaId, formulaId);
    St16(p + kNumberFormatId, numberFormatId);
    St8(p + kValueType, valueType);
    std::memcpy(p + kBuilderBytes, builderBytes.data(), kBuilderByteCount);
}

bool HostCellExtension::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCellExtension* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->formulaId = Ld16(p + kFormulaId);
    out->numberFormatId = Ld16(p + kNumberFormatId);
    out->valueType = Ld8(p + kValueType);
    std::memcpy(out->builderBytes.data(), p + kBuilderBytes, kBuilderByteCount);
    return true;
}

void HostObjectPosition::EncodeTo(uint8_t* p) const {
    St32(p + kIdent4, ident4);
    // The field is 32 bits wide in the struct but has 16 bits in the record, so an id above 65535
    // would lose its upper half. Decoding yields values up to 65535.
    St16(p + kNameId, uint16_t(nameId));
    St16(p + kTransparency, transparency);
    St32(p + kWidth, width);
    St32(p + kHeight, height);
    St8(p + kSignature, signature);
    St16(p + kSecondNameId, secondNameId);
}

bool HostObjectPosition::DecodeFrom(const uint8_t* p, const uint8_t* limit,
                                    HostObjectPosition* out) {
    if (limit - p < ptrdiff_t(kSize)) return false;
    out->ident4 = Ld32(p + kIdent4);
    out->nameId = Ld16(p + kNameId);
    out->transparency = Ld16(p + kTransparency);
    out->width = Ld32(p + kWidth);
    out->height = Ld32(p + kHeight);
    out->signature = Ld8(p + kSignature);
    out->secondNameId = Ld16(p + kSecondNameId);
    return true;
}

// Works on the joined 80-byte form, in which the colours start at 32, behind the 28-byte base. A
// caller that stores base and extension in separate arrays has to split the result at byte 28.
void HostCellFormat::EncodeTo(uint8_t* p) const {
    for (uint32_t i = 0; i < 4; ++i) {
        // Borders, margins and colours are three separate arrays of four sides, not four records.
        // For the bottom side (i = 3) the border goes to byte 6, the margin to 14 and the colour
        // to 44.
        St16(p + kBorders + 2 * i, uint16_t(border[i]));
        St16(p + kMargins + 2 * i, uint16_t(margin[i]));
        St32(p + kColours + 4 * i, colour[i]);
    }
    St32(p + kShading, shading);
    St8(p + kVerticalAlign, verticalAlign);
    St8(p + kRowFlags, rowFlags);
    St16(p + kRowHeight, uint16_t(rowHeight));
}

bool HostCellFormat::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostCellFormat* out) {
    // Asks for all 80 bytes, so a 28-byte base record at the end of its buffer is refused even
    // though most fields lie within it.
    if (limit - p < ptrdiff_t(kSize)) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        // Borders, margins and the row height are read as signed values, so negative ones survive
        // the round trip through the uint16_t casts in EncodeTo.
        out->border[i] = LdI16(p + kBorders + 2 * i);
        out->margin[i] = LdI16(p + kMargins + 2 * i);
        out->colour[i] = Ld32(p + kColours + 4 * i);
    }
    out->shading = Ld32(p + kShading);
    out->verticalAlign = Ld8(p + kVerticalAlign);
    out->rowFlags = Ld8(p + kRowFlags);
    out->rowHeight = LdI16(p + kRowHeight);
    return true;
}

}  // namespace mw
