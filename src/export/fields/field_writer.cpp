/*
 * Turns the field runs of a text block into complex fields, bookmarks and controls of the written
 * document. CollectFields must run first for a block: it joins runs into records_ and ties them to
 * their data records through an index sorted by id and kind. WriteFieldStart then takes the
 * records in the same order through cursor_ and picks a writer by kind, and WriteFieldEnd closes
 * what was begun. Between the two, kind_ and type_ hold what the field is, and open_ tells whether
 * a begin mark was written and an end is due.
 */
#include "export/fields/field_writer.h"

#include <algorithm>

#include "common/error.h"
#include "export/exporter.h"
#include "export/fields/field_chars.h"
#include "export/fields/link_targets.h"
#include "export/position_marks.h"
#include "host/bookmark_names.h"
#include "host/field_vocabulary.h"
#include "host/host_attribute_list.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

constexpr uint32_t kFieldEmbed = 58;
constexpr uint32_t kFieldShape = 95;
// Keyword fields without a result part.
constexpr uint32_t kFieldXe = 4;
constexpr uint32_t kFieldTc = 9;
constexpr uint32_t kFieldPrivate = 77;

// The first NUL-terminated string of `text` from `from`; `terminated` tells
// whether a NUL ended it within the text.
std::u16string_view StringAt(std::u16string_view text, size_t from, bool* terminated) {
    // An empty payload read from 0 ends here as unterminated, so WriteGivenInstructionField writes
    // nothing for it.
    if (from >= text.size()) {
        *terminated = false;
        return {};
    }
    const size_t end = text.find(u'\0', from);
    *terminated = end != std::u16string_view::npos;
    // With the units a, b, NUL, c, reading from 0 gives "ab" as terminated and reading from 3
    // gives "c" as not terminated.
    return text.substr(from, (*terminated ? end : text.size()) - from);
}

std::u16string_view Trimmed(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
    return s;
}

// The format word of a host number format for the "\*" switch.
std::u16string_view PageFormatWord(uint32_t format) {
    switch (format) {
        case 4:
            return u"alphabetic";
        case 5:
            return u"ALPHABETIC";
        case 6:
            return u"ROMAN";
        case 7:
            return u"roman";
        // Also taken for format 0, which WritePageField passes when the field has no data record.
        default:
            return u"Arabic";
    }
}

}  // namespace

// The view points into payload_, so it holds only until the next call; a caller that edits or
// keeps the text must copy it.
std::u16string_view FieldWriter::PayloadText(const ExportFieldRecord& field) {
    payload_.resize(field.PayloadLength());
    for (uint32_t i = 0; i < field.PayloadLength(); ++i) {
        payload_[i] = char16_t(hostfmt::Ld16(field.payload + 2 * uint64_t(i)));
    }
    return payload_;
}

// ---------------------------------------------------------------------------
// Collection

void FieldWriter::CollectAttributeRecords(const HostBufferReader& block) {
    // attributes_ holds pointers into the block's bytes, and the field records take theirs from
    // it, so the block must stay in memory until its fields are written.
    attributes_.clear();
    recordIndex_.clear();
    const BlockSection& s = block.attributes;
    if (!s.present) return;
    const uint8_t* p = s.data;
    const uint8_t* end = s.data + s.bytes;
    for (uint32_t i = 0; i < s.count; ++i) {
        if (uint64_t(end - p) < HostAttributeRecord::kHeadSize) break;
        // The sum is formed in 64 bits, so a length near the 32-bit limit cannot wrap and pass the
        // check below. A record that does not fit ends the walk, as the place of the next one
        // depends on its size.
        const uint64_t size = HostAttributeRecord::kHeadSize +
                              uint64_t(hostfmt::Ld32(p + HostAttributeRecord::kLength));
        if (size > uint64_t(end - p)) break;
        // The key packs the id above the 8-bit kind: id 5 of kind 7 gives 0x507. The second part
        // is the record's place in attributes_, so after sorting, equal keys stand in block order,
        // which FindDataRecord relies on.
        recordIndex_.emplace_back((uint32_t(hostfmt::Ld16(p + HostAttributeRecord::kId)) << 8) |
                                      p[HostAttributeRecord::kKind],
                                  uint32_t(attributes_.size()));
        attributes_.push_back(p);
        p += size;
    }
    std::sort(recordIndex_.begin(), recordIndex_.end());
}

// Gives successive fields of one id and kind successive records. With such records at places 2 and
// 6 and searchFrom_ at 3, the second lower_bound finds 6 and searchFrom_ becomes 7; the next
// search finds none from there and falls back to 2. searchFrom_ is shared by all keys, so fields
// must be looked up in run order.
bool FieldWriter::FindDataRecord(ExportFieldRecord& field) {
    // The first record of the field at or after the end of the previous
    // search, else the first one of the block.
    const uint32_t key = (uint32_t(field.id) << 8) | field.kind;
    const auto first = std::lower_bound(recordIndex_.begin(), recordIndex_.end(),
                                        std::make_pair(key, uint32_t(0)));
    if (first == recordIndex_.end() || first->first != key) return false;
    auto at =
        std::lower_bound(first, recordIndex_.end(), std::make_pair(key, uint32_t(searchFrom_)));
    if (at == recordIndex_.end() || at->first != key) at = first;
    const uint8_t* head = attributes_[at->second];
    searchFrom_ = size_t(at->second) + 1;
    field.record = head;
    field.payload = head + HostAttributeRecord::kHeadSize;
    field.value = hostfmt::Ld32(head + HostAttributeRecord::kValue);
    field.payloadBytes = hostfmt::Ld32(head + HostAttributeRecord::kLength);
    return true;
}

// Needs a keyword that is ended by a NUL and is not blank. A false result makes CollectFields set
// the kind to 0, so nothing is written for the field.
bool FieldWriter::ParseFieldInstruction(ExportFieldRecord& field) {
    const uint32_t length = field.PayloadLength();
    if (length < 3) return false;
    const std::u16string_view text = PayloadText(field);
    bool terminated = false;
    const std::u16string_view keyword = StringAt(text, 0, &terminated);
    if (!terminated || keyword.empty()) return false;
    const std::u16string_view trimmed = Trimmed(keyword);
    if (trimmed.empty()) return false;
    // Counted with its blanks, so it measures the keyword as it lies in the payload.
    field.keywordLength = uint32_t(keyword.size());
    field.type = FieldKeywordIndex(trimmed);
    return field.type != kFieldEmbed && field.type != kFieldShape;
}

void FieldWriter::CollectFields() {
    // Cleared before the check for a block, so that records of an earlier block cannot be written
    // when there is none now.
    records_.clear();
    cursor_ = 0;
    searchFrom_ = 0;
    if (ex_.currentBlock == nullptr) return;
    const HostBufferReader& block = *ex_.currentBlock;
    CollectAttributeRecords(block);
    const HostBufferReader* next = nullptr;
    if (!block.lastBlock && ex_.markModel && block.number < ex_.markModel->Blocks().Count()) {
        // At counts from 0 and block numbers from 1, so the number of this block is the index of
        // the next one.
        next = ex_.markModel->Blocks().At(block.number);
    }
    const uint32_t count = block.runs.count;
    uint32_t i = 0;
    TextRun run = count != 0 ? block.Run(0) : TextRun{};
    // Each pass starts with run already holding run i, since the inner loop reads one run past the
    // field and leaves it for the next pass. For runs with the ids 0, 5, 5, 0 the field gets
    // firstRun 2 and lastRun 3, counted from 1, and the outer loop goes on at i = 3.
    while (i < count) {
        if (run.attrId == 0 || run.runKind == 0) {
            if (++i < count) run = block.Run(i);
            continue;
        }
        ExportFieldRecord field;
        field.id = run.attrId;
        field.kind = run.runKind;
        field.firstRun = field.lastRun = i + 1;
        field.firstPosition = run.start;
        field.lastPosition = run.End();
        if (run.length == 0) field.flags |= ExportFieldRecord::kNoCharacters;
        // Consecutive runs of the same field join it.
        while (++i < count) {
            run = block.Run(i);
            // Only the id is compared, so the field keeps the kind of its first run.
            if (run.attrId != field.id) break;
            field.flags &= ~ExportFieldRecord::kNoCharacters;
            field.lastRun = i + 1;
            field.lastPosition = run.End();
        }
        if (i < count) {
            if (run.attrId == 0 && run.length != 0) field.flags |= ExportFieldRecord::kPlainFollows;
        } else {
            field.flags |= ExportFieldRecord::kReachesEnd;
            if (ex_.RecordHasFieldId(next, field.id)) {
                // A field that goes on in the next block does not count as empty, even if its run
                // here has no characters.
                field.flags |= ExportFieldRecord::kContinues;
                field.flags &= ~ExportFieldRecord::kNoCharacters;
            }
        }
        if (IsFieldRunKind(field.kind) && !FindDataRecord(field)) field.kind = 0;
        switch (field.kind) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 8:
            case 9:
                break;
            case 7:
                if (!ParseFieldInstruction(field)) {
                    field.kind = 0;
                    field.type = 0;
                }
                break;
            case 14:
                break;
            case 15:
            case 16:
            case 17:
                // An empty field is a placeholder when the unit just before it has the code 2: a
                // field at position 5 looks at index 4. The bounds keep that index inside the
                // text.
                if (field.firstPosition == field.lastPosition && field.firstPosition >= 1 &&
                    field.firstPosition <= block.Text().size() &&
                    block.Text()[field.firstPosition - 1] == 2) {
                    field.flags |= ExportFieldRecord::kPlaceholder;
                }
                break;
            default:
                field.kind = 0;
                field.type = 0;
                break;
        }
        // Fields of kind 0 are stored as well. WriteFieldStart takes the next record with the open
        // id, so leaving one out would give its field the record of a later field with the same
        // id.
        records_.push_back(field);
    }
}

// ---------------------------------------------------------------------------
// Start and end

void FieldWriter::ResetState() {
    kind_ = 0;
    type_ = 0;
    open_ = false;
}

void FieldWriter::WriteFieldStart(DomNode* parent, bool onPlaceholder) {
    kind_ = ex_.run.record.runKind;
    if (kind_ == 0) return;
    if (parent == nullptr || ex_.openFieldId == 0 || records_.empty()) {
        kind_ = 0;
        return;
    }
    const ExportFieldRecord* field = nullptr;
    // The cursor does not go back within a block, so starts must come in run order. Records of
    // other ids passed on the way are used up, and an id without a record uses up the rest.
    while (cursor_ < records_.size()) {
        const ExportFieldRecord& candidate = records_[cursor_++];
        if (candidate.id == ex_.openFieldId) {
            field = &candidate;
            break;
        }
    }
    if (field == nullptr || field->kind == 0) {
        kind_ = 0;
        return;
    }
    // From here on kind_ is the checked kind of the record, not that of the run. It stays set when
    // a writer below returns without writing; open_ then keeps WriteFieldEnd from adding an end
    // mark.
    kind_ = field->kind;
    switch (kind_) {
        case 1:
        case 2:
            WriteHyperlinkField(parent, *field);
            break;
        case 3:
            WritePageField(parent, *field, u"PAGE");
            break;
        case 4:
            ex_.WriteFieldBookmark(parent, field->record,
                                   HostAttributeRecord::kHeadSize + uint64_t(field->payloadBytes));
            break;
        case 7:
            WriteInstructionField(parent, *field);
            break;
        case 8:
            WriteGivenInstructionField(parent, *field);
            break;
        case 9:
            WritePageField(parent, *field, u"NUMPAGES");
            break;
        case 14:
            WriteCheckBoxControl(parent, *field);
            break;
        case 15:
            WriteDropDownControl(parent, *field, onPlaceholder);
            break;
        case 16:
            WriteTextEntryControl(parent, onPlaceholder);
            break;
        case 17:
            WriteDateControl(parent, *field, onPlaceholder);
            break;
        default:
            kind_ = 0;
            break;
    }
}

void FieldWriter::WriteFieldEnd(DomNode* parent) {
    if (kind_ == 4) {
        if (ex_.fieldBookmarkId != 0) ex_.WriteBookmarkEnd(parent, ex_.fieldBookmarkId);
        ex_.fieldBookmarkId = 0;
    } else if (kind_ != 0 && parent != nullptr && open_) {
        // A PAGEREF field of a TOC entry that ends here ends inside this
        // field's result.
        ExportMarkModel* marks = ex_.markModel.get();
        // These ends must come before this field's own end mark, or the two fields would overlap
        // instead of nesting. The loop stops at a head of another type or one past the current
        // position.
        while (marks != nullptr && marks->Head() != nullptr &&
               marks->Head()->type == kMarkPageRefEnd &&
               marks->Head()->position <= marks->position) {
            marks->Dispatch(parent);
        }
        // WriteFldChar drops an end while this flag is clear, and the one flag serves all fields,
        // so the end of a nested field leaves it clear. open_ has shown that this field did begin,
        // so the flag is set again.
        ex_.flags |= kExpComplexFieldOpen;
        WriteFldChar(ex_, parent, FldCharType::kEnd);
    }
    // Done for every kind, even when nothing was written, so that no state reaches the next field.
    ex_.ResetFieldState();
    ResetState();
    ex_.flags &= ~(kExpComplexFieldOpen | kExpSuppressText);
}

void FieldWriter::WriteComplexStart(DomNode* parent, std::u16string_view instruction,
                                    bool separate) {
    // The begin mark is already in the tree when the instruction is tested, so one that is empty
    // after cleaning raises an error instead of leaving a field without an instruction. Without a
    // separate mark the field has no result part.
    open_ = WriteFldChar(ex_, parent, FldCharType::kBegin) != nullptr;
    if (!WriteInstrText(ex_, parent, instruction)) ThrowError(kErrGeneral);
    if (separate) WriteFldChar(ex_, parent, FldCharType::kSeparate);
}

// ---------------------------------------------------------------------------
// Writers by kind

void FieldWriter::WriteHyperlinkField(DomNode* parent, const ExportFieldRecord& field) {
    // The returns in this method come before WriteComplexStart, so open_ stays false and no end
    // mark follows.
    if (field.PayloadLength() < 1) return;
    bool terminated = false;
    std::u16string target(StringAt(PayloadText(field), 0, &terminated));
    if (target.empty()) return;
    bool internal = field.kind == 2;
    if (internal) {
        std::u16string name;
        // A name held by the mark model for this field id comes first; the target itself is
        // converted only when there is none.
        if (ex_.markModel && ex_.markModel->TakeTocLinkName(field.id, name)) {
            target = std::move(name);
        } else if (TocNameToBookmark(target, name) != 0) {
            // A heading's "TOC_" bookmark is written under its "_Toc" name.
            target = std::move(name);
        }
    }
    // Tested for both kinds: "#sec1" makes a link of kind 1 internal, while in kind 2 it only
    // loses the sign.
    if (!target.empty() && target.front() == u'#') {
        target.erase(0, 1);
        internal = true;
    }
    if (target.empty()) return;
    std::u16string fragment;
    if (!internal) {
        if (MakeRelativeLinkTarget(target, ex_.location) == 0) return;
        // A target "a.htm#x" is split here and becomes HYPERLINK "a.htm" \l "x".
        const size_t hash = target.find(u'#');
        if (hash != std::u16string::npos) {
            fragment = target.substr(hash + 1);
            target.resize(hash);
        }
        // With nothing in front of the "#" the link stays within this document: "#x" becomes
        // HYPERLINK \l "x".
        if (target.empty()) {
            if (fragment.empty()) return;
            internal = true;
            target = std::move(fragment);
            fragment.clear();
        }
    }
    instruction_.assign(u"HYPERLINK ");
    if (internal) {
        instruction_.append(u"\\l ");
        AppendQuotedArgument(instruction_, target);
    } else {
        AppendQuotedArgument(instruction_, target);
        if (!fragment.empty()) {
            instruction_.append(u" \\l ");
            AppendQuotedArgument(instruction_, fragment);
        }
    }
    WriteComplexStart(parent, instruction_, true);
}

void FieldWriter::WritePageField(DomNode* parent, const ExportFieldRecord& field,
                                 std::u16string_view name) {
    // The number format is in the upper 16 bits: a value of 0x00060000 gives 6, and PAGE is
    // written as PAGE \* ROMAN \* MERGEFORMAT.
    const uint32_t format = field.record != nullptr ? field.value >> 16 : 0;
    instruction_.assign(name);
    instruction_.append(u" \\* ");
    instruction_.append(PageFormatWord(format));
    instruction_.append(u" \\* MERGEFORMAT");
    WriteComplexStart(parent, instruction_, true);
}

void FieldWriter::WriteGivenInstructionField(DomNode* parent, const ExportFieldRecord& field) {
    bool terminated = false;
    const std::u16string_view instruction = StringAt(PayloadText(field), 0, &terminated);
    // An instruction without its closing NUL is taken as cut off and not written.
    if (!terminated) return;
    WriteComplexStart(parent, instruction, true);
}

void FieldWriter::WriteInstructionField(DomNode* parent, const ExportFieldRecord& field) {
    type_ = field.type;
    if (type_ == kFieldFormText || type_ == kFieldFormCheckBox || type_ == kFieldFormDropDown) {
        WriteFormField(parent, field);
        return;
    }
    // No field is begun for these types, but type_ keeps its value until the field ends, unlike in
    // the next case.
    if (type_ >= kFieldSdtCell && type_ <= kFieldSdtRow) return;
    if (type_ == 0 || type_ == kFieldEmbed || type_ == kFieldShape) {
        type_ = 0;
        return;
    }
    const std::u16string_view text = PayloadText(field);
    bool terminated = false;
    const std::u16string_view keyword = StringAt(text, 0, &terminated);
    // The table's spelling of the keyword; a keyword the table does not
    // know is kept as the payload gives it.
    const std::u16string_view known = FieldKeywordTable(type_);
    instruction_.assign(known.empty() ? Trimmed(keyword) : known);
    // Steps by the untrimmed length, since the offset is one into the payload. For REF, NUL, name,
    // NUL, \h, NUL the arguments start at 4 and 9 and the instruction becomes REF name \h. An
    // empty or unterminated argument ends the list, and arguments are added without quoting.
    size_t at = keyword.size() + 1;
    while (at < text.size()) {
        const std::u16string_view argument = StringAt(text, at, &terminated);
        if (argument.empty() || !terminated) break;
        instruction_.push_back(u' ');
        instruction_.append(argument);
        at += argument.size() + 1;
    }
    // For these three types the separate mark is left out, so the field goes from its instruction
    // straight to its end mark.
    const bool result = type_ != kFieldXe && type_ != kFieldTc && type_ != kFieldPrivate;
    WriteComplexStart(parent, instruction_, result);
}

// The caller owns the new writer and sees it only through the FieldHooks interface.
std::unique_ptr<FieldHooks> MakeFieldHooks(CExporter& exporter) {
    return std::make_unique<FieldWriter>(exporter);
}

}  // namespace mw
