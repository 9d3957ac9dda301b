// Form-field results: closing the result of a check box, drop-down, text box
// or date text box (placeholder U+0002 for an empty result, table-cell ends and
// paragraph marks taken out of the field), the cell-end positions recorded in
// an open result, and the pending field of a text box that ends a table cell.
#include <algorithm>

#include "common/date_time.h"
#include "host/field_vocabulary.h"
#include "host/form_field_data.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"
#include "platform/locale.h"
#include "platform/time.h"

namespace mw {

namespace {

// Settles the text between resultStart and resultEnd when a form field ends, leaving real content,
// a lone placeholder or a check-box symbol. A closer measures the result against the text store,
// cuts trailing cell ends and paragraph marks, then drops the placeholder or adds one. State is
// shared through fields_, and every path of the four closers ends in FinishFormFieldClose, which
// clears it. Cell ends met while a result is open are recorded for the closer. A text box still
// ending in a paragraph mark inside a table becomes the pending field, which a later cell end
// finishes.
constexpr char16_t kPlaceholder = 0x0002;
// The en space, half an em wide; ReplaceFillerResult relies on that width to turn a count of
// fillers into a field width.
constexpr char16_t kFiller = 0x2002;
// The modeValue of drop-down, text and date fields unless ReplaceFillerResult derives one from the
// font size.
constexpr uint32_t kFieldModeDefault = 567;
// Stands in as the locale when the field's run has language 0.
constexpr uint16_t kNoLanguage = 2048;

// A short date of `text` read in the order of the locale's short-date
// picture (day, month and year fields separated by any non-digits); a
// two-digit year counts from 1930 to 2029. False when it is no valid date.
bool ParseShortDate(std::u16string_view text, LCID lcid, platform::SYSTEMTIME* out) {
    platform::LocaleFormats formats;
    if (!platform::GetLocaleFormats(lcid, &formats)) return false;
    char order[3] = {};
    size_t fields = 0;
    char last = 0;
    for (char16_t c : formats.shortDate) {
        const char kind = c == u'd' ? 'd' : c == u'M' ? 'M' : c == u'y' ? 'y' : 0;
        // Repeated letters count once because `last` changes only when another kind appears:
        // "dd.MM.yyyy" gives d, M, y and "M/d/yy" gives M, d, y.
        if (kind != 0 && kind != last && fields < 3) order[fields++] = kind;
        if (kind != 0) last = kind;
    }
    if (fields != 3) return false;
    uint32_t values[3] = {};
    size_t n = 0, i = 0;
    while (i < text.size() && n < 3) {
        while (i < text.size() && (text[i] < u'0' || text[i] > u'9')) ++i;
        if (i >= text.size()) break;
        uint32_t v = 0;
        size_t digits = 0;
        // Five digits at most keep v at or below 99999, so it cannot overflow. A longer row of
        // digits goes on as the next number: "123456" yields 12345 and 6.
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 5) {
            v = v * 10 + (text[i] - u'0');
            ++i;
            ++digits;
        }
        values[n++] = v;
    }
    if (n != 3) return false;
    uint32_t day = 0, month = 0, year = 0;
    for (size_t k = 0; k < 3; ++k) {
        if (order[k] == 'd') day = values[k];
        if (order[k] == 'M') month = values[k];
        if (order[k] == 'y') year = values[k];
    }
    // Has to come before the range check, which refuses years below 1601: 29 becomes 2029 and 30
    // becomes 1930.
    if (year < 100) year += year < 30 ? 2000 : 1900;
    static constexpr uint8_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // FILETIME counts from 1601, and CloseDateFormField converts the date to one. February passes
    // with 29 days here; the leap-year test below then refuses 29 February 1900 but accepts it in
    // 2000.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || year < 1601 ||
        year > 9999) {
        return false;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return false;
    *out = platform::SYSTEMTIME{};
    out->wYear = static_cast<uint16_t>(year);
    out->wMonth = static_cast<uint16_t>(month);
    out->wDay = static_cast<uint16_t>(day);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Common steps of the closers

namespace {

// Works directly on the importer's fields_ and the store. resultStart is a zero-based offset and
// resultEnd the offset after the last character, which is also that character's one-based
// position. The store's ranges are one-based and inclusive, so a result with start 10 and end 14
// covers positions 11 to 14.
struct ResultCloser {
    CImport& im;
    TextStore& store;

    bool LastRunIsField() const {
        // Without the test for id 0, a last run whose attrId is 0 would pass for the field's own.
        return !store.runs.empty() && im.fields_.run.id != 0 &&
               store.runs.back().attrId == im.fields_.run.id;
    }
    uint32_t Length() const { return im.fields_.resultEnd - im.fields_.resultStart; }
    void Measure() {
        // Text that follows the field in another run must not be counted, so resultEnd moves only
        // while the last run still carries the field's id.
        if (LastRunIsField()) im.fields_.resultEnd = store.TextLength();
    }
    char16_t Before(uint32_t end) const {
        return end >= 1 && end <= store.text.size() ? store.text[end - 1] : 0;
    }
    void CutCellEnds() {
        // Only cell ends that sit without a gap at the end of the result are cut. With start 10,
        // end 14 and recorded positions 13 and 14, the loop lowers resultEnd to 12 and positions
        // 13 to 14 lose the field attribute. The characters stay in the store. If the last
        // recorded position is not resultEnd, nothing is cut, but the list is emptied all the
        // same.
        std::vector<uint32_t>& positions = im.fields_.cellEndPositions;
        if (!positions.empty() && positions.back() == im.fields_.resultEnd) {
            const uint32_t oldEnd = im.fields_.resultEnd;
            size_t i = positions.size();
            while (i > 0 && positions[i - 1] == im.fields_.resultEnd &&
                   im.fields_.resultEnd > im.fields_.resultStart) {
                --im.fields_.resultEnd;
                --i;
            }
            im.fields_.resultMode |= kResultEndsCut;
            if (im.fields_.resultEnd != oldEnd)
                store.ClearFieldAttributeInRange(im.fields_.resultEnd + 1, oldEnd);
        }
        positions.clear();
    }
    void CutParagraphMarks() {
        // Takes off every trailing mark, unlike CutCellParagraph, which takes one. kResultEndsCut
        // stays unset, so a following Empty still appends its placeholder.
        const uint32_t oldEnd = im.fields_.resultEnd;
        while (im.fields_.resultEnd > im.fields_.resultStart &&
               Before(im.fields_.resultEnd) == u'\n')
            --im.fields_.resultEnd;
        if (im.fields_.resultEnd != oldEnd)
            store.ClearFieldAttributeInRange(im.fields_.resultEnd + 1, oldEnd);
    }
    void CutCellParagraph() {
        // Takes a single mark out of the field, and only when no cell ends were cut before and the
        // current table value is the paragraph element. The flag it sets keeps Empty from
        // appending afterwards.
        if ((im.fields_.resultMode & kResultEndsCut) != 0 || !im.StoreInTable()) return;
        if (im.CurrentTableValue() != im.paragraphElement_ ||
            im.fields_.resultEnd <= im.fields_.resultStart ||
            Before(im.fields_.resultEnd) != u'\n') {
            return;
        }
        store.ClearFieldAttributeInRange(im.fields_.resultEnd, im.fields_.resultEnd);
        --im.fields_.resultEnd;
        im.fields_.resultMode |= kResultEndsCut;
    }
    void Empty() {
        // Cut characters remain in the store behind the field, so a placeholder appended now would
        // land after them, outside the result's place.
        if ((im.fields_.resultMode & kResultEndsCut) != 0) return;
        store.AppendText(std::u16string_view(&kPlaceholder, 1));
        im.FlushCharFormat(2);
    }
    void Done() {
        // The placeholder goes only when other text stands beside it; with a length of 1 it is the
        // whole result and stays.
        if ((im.fields_.resultMode & kResultPlaceholder) != 0 && Length() >= 2 &&
            im.fields_.resultStart + 1 <= store.TextLength()) {
            im.fields_.resultMode &= ~kResultPlaceholder;
            // Saved before the deletion and written back after it, so resultEnd drops by exactly
            // one whether or not DeleteRange moves it. Start 10 and end 14 delete position 11 and
            // leave end 13.
            const uint32_t end = im.fields_.resultEnd;
            store.DeleteRange(im.fields_.resultStart + 1, im.fields_.resultStart + 1, 1,
                              im.fields_.run.id);
            im.fields_.resultEnd = end - 1;
        }
    }
    bool OnlyPlaceholder() const {
        return (im.fields_.resultMode & kResultPlaceholder) != 0 && Length() == 1;
    }
};

}  // namespace

void CImport::FinishFormFieldClose() {
    // The form data is reset only when the top record is marked as owning it; the flag goes with
    // it, so a second close does not reset again.
    FieldRecord* top = fields_.stack.Top();
    if (top != nullptr && (top->flags & kFieldFormData) != 0) {
        top->flags &= ~kFieldFormData;
        fields_.FormField().Reset();
    }
    fields_.checkedSymbol = 0;
    fields_.uncheckedSymbol = 0;
    fields_.cellEndPositions.clear();
    fields_.resultStart = 0;
    fields_.resultEnd = 0;
    fields_.modeValue = 0;
    ClearFieldRunState();
}

void CImport::CloseCheckBoxField(bool) {
    // Formatting is flushed before measuring because LastRunIsField looks at the last run in the
    // store.
    FlushCharFormat(0);
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    const auto appendUnchecked = [&] {
        fields_.resultMode &= ~kResultOpen;
        AppendChar(fields_.uncheckedSymbol != 0 ? fields_.uncheckedSymbol : char16_t(0x2610), true);
    };
    c.Measure();
    if (c.LastRunIsField() && fields_.resultEnd != fields_.resultStart) {
        // A result emptied by a cut gets a fresh unchecked symbol appended. The cell paragraph is
        // tried only if no cell ends were cut, so the two cuts never both apply.
        c.CutCellEnds();
        if (fields_.resultEnd == fields_.resultStart) appendUnchecked();
        if ((fields_.resultMode & kResultEndsCut) == 0) {
            c.CutCellParagraph();
            if (fields_.resultEnd == fields_.resultStart) appendUnchecked();
        }
        // Picks up a symbol just appended, provided the last run belongs to the field.
        c.Measure();
        if ((fields_.resultMode & kResultPlaceholder) != 0) {
            fields_.resultMode &= ~kResultPlaceholder;
            // A lone placeholder is overwritten in place, and its run's fieldMode is zeroed
            // because a symbol needs no stored width. With more text behind it the placeholder is
            // deleted instead.
            if (c.Length() == 1) {
                store_->text[fields_.resultStart] = fields_.uncheckedSymbol;
                const uint32_t first =
                    store_->GetRunExtent(fields_.run.id, nullptr, nullptr, nullptr);
                if (first != 0) store_->runs[first - 1].fieldMode = 0;
            } else if (c.Length() > 1) {
                const uint32_t end = fields_.resultEnd;
                store_->DeleteRange(fields_.resultStart + 1, fields_.resultStart + 1, 1,
                                    fields_.run.id);
                fields_.resultEnd = end - 1;
            }
        }
        if (fields_.resultEnd > fields_.resultStart) {
            char16_t& first = store_->text[fields_.resultStart];
            // Whatever text the document gave, a check box shows one of its two symbols; any other
            // character turns into the unchecked one.
            if (first != fields_.checkedSymbol && first != fields_.uncheckedSymbol)
                first = fields_.uncheckedSymbol;
            if (fields_.resultEnd > fields_.resultStart + 1) {
                // Only the first character stays in the field: with start 10 and end 13, position
                // 11 is kept and 12 to 13 lose the attribute.
                store_->ClearFieldAttributeInRange(fields_.resultStart + 2, fields_.resultEnd);
            }
        }
    } else {
        appendUnchecked();
    }
    FinishFormFieldClose();
}

void CImport::CloseDropDownField(bool contentControl) {
    FlushCharFormat(0);
    fields_.modeValue = kFieldModeDefault;
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    c.Measure();
    if (c.LastRunIsField() && fields_.resultEnd != fields_.resultStart) {
        // The cuts run from the outside in: cell ends, paragraph marks, then container text. The
        // result is tested after each, since any of them may leave it empty or with just the
        // placeholder.
        c.CutCellEnds();
        if (fields_.resultEnd == fields_.resultStart) {
            c.Empty();
        } else if (c.OnlyPlaceholder()) {
            c.Done();
        } else {
            c.CutParagraphMarks();
            if (fields_.resultEnd == fields_.resultStart) {
                c.Empty();
            } else if (c.OnlyPlaceholder()) {
                c.Done();
            } else if (TrimContainerText(contentControl, (fields_.resultMode & kResultPlaceholder)
                                                             ? 0
                                                             : fields_.run.id)) {
                if (fields_.resultEnd > fields_.resultStart) {
                    c.Done();
                } else {
                    c.Empty();
                }
            } else {
                c.Done();
            }
        }
    } else {
        c.Empty();
    }
    FinishFormFieldClose();
}

void CImport::CloseTextFormField(bool contentControl) {
    FlushCharFormat(0);
    fields_.modeValue = kFieldModeDefault;
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    c.Measure();
    if (!c.LastRunIsField() || fields_.resultEnd == fields_.resultStart) {
        c.Empty();
        return FinishFormFieldClose();
    }
    c.CutCellEnds();
    if (fields_.resultEnd == fields_.resultStart) {
        c.Empty();
        return FinishFormFieldClose();
    }
    if (c.OnlyPlaceholder()) {
        c.Done();
        return FinishFormFieldClose();
    }
    // Fillers are looked for behind an existing placeholder, which would otherwise fail the test
    // that the text is nothing but fillers.
    uint32_t fillerFrom = fields_.resultStart;
    if ((fields_.resultMode & kResultPlaceholder) != 0) fillerFrom = fields_.resultStart + 1;
    if ((fields_.resultMode & kResultEndsCut) == 0) {
        c.CutCellParagraph();
        if (fields_.resultEnd == fields_.resultStart) {
            c.Empty();
            return FinishFormFieldClose();
        }
        if (c.OnlyPlaceholder()) {
            c.Done();
            return FinishFormFieldClose();
        }
    }
    if (TrimContainerText(contentControl, fields_.run.id)) {
        if (fields_.resultEnd > fields_.resultStart) {
            c.Done();
        } else {
            c.Empty();
        }
        return FinishFormFieldClose();
    }
    // The mark may turn out to be the end of the cell, which is not known yet. The field is
    // therefore left pending, and EndCellFieldRun takes the mark out if a cell end falls on it.
    if (c.Before(fields_.resultEnd) == u'\n' && (fields_.resultMode & kResultEndsCut) == 0 &&
        StoreInTable()) {
        if ((fields_.resultMode & kResultPlaceholder) != 0 && c.Length() >= 3) {
            fields_.resultMode &= ~kResultPlaceholder;
            const uint32_t end = fields_.resultEnd;
            store_->DeleteRange(fields_.resultStart + 1, fields_.resultStart + 1, 1,
                                fields_.run.id);
            fields_.resultEnd = end - 1;
        }
        // Kept in a local because the pending field must outlive the run state that
        // FinishFormFieldClose clears.
        const uint32_t id = fields_.run.id;
        c.Done();
        SetPendingCellField(id);
        return FinishFormFieldClose();
    }
    // Fillers inside a content control are left as they are.
    if (contentControl) {
        c.Done();
    } else if (!ReplaceFillerResult(fillerFrom, fields_.run.id) ||
               fields_.resultEnd > fields_.resultStart) {
        c.Done();
    } else {
        c.Empty();
    }
    FinishFormFieldClose();
}

void CImport::CloseDateFormField() {
    FlushCharFormat(0);
    fields_.modeValue = kFieldModeDefault;
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    c.Measure();
    // Appended directly, before the run is looked up, so that an empty date field has text to
    // carry its date data.
    if (!c.LastRunIsField() || fields_.resultEnd == fields_.resultStart) {
        store_->AppendText(std::u16string_view(&kPlaceholder, 1));
        FlushCharFormat(2);
    }
    const FormFieldData& data = fields_.FormField();
    uint64_t fileTime = 0;
    uint32_t firstIndex = store_->GetRunExtent(fields_.run.id, nullptr, nullptr, nullptr);
    // fileTime stays 0 when there is no default text or it is no valid date; the format is stored
    // either way.
    if (firstIndex != 0 && !data.defaultText.empty()) {
        const uint16_t language = store_->runs[firstIndex - 1].language;
        platform::SYSTEMTIME when{};
        if (ParseShortDate(data.defaultText, language != 0 ? language : kNoLanguage, &when)) {
            platform::FILETIME ft{};
            if (platform::SystemTimeToFileTime(&when, &ft)) fileTime = platform::FileTimeToU64(ft);
        }
    }
    // A field without a run (its id given up) keeps no date data; the rest
    // of the document is imported as usual.
    if (firstIndex != 0) {
        // Four UTF-16 units hold the file time, lowest 16 bits first, followed by the format and a
        // closing zero.
        fields_.attributePayload.assign(4, 0);
        for (int i = 0; i < 4; ++i) {
            fields_.attributePayload[i] = static_cast<char16_t>((fileTime >> (16 * i)) & 0xFFFF);
        }
        fields_.attributePayload += data.format;
        fields_.attributePayload.push_back(0);
        FieldAttributeValue value;
        value.id = fields_.run.id;
        value.kind = 17;
        // In bytes: 8 for the time, 2 per format character and 2 for the zero. "dd.MM.yyyy" has 10
        // characters and gives 30.
        value.length = static_cast<uint32_t>(2 * data.format.size() + 10);
        value.data = fields_.attributePayload.data();
        AddRunAttribute(value, kFieldFormText);
    }
    // Set without the run test of Measure, so a placeholder appended above counts as part of the
    // result.
    fields_.resultEnd = store_->TextLength();
    c.CutCellEnds();
    if (fields_.resultEnd == fields_.resultStart) {
        c.Empty();
        return FinishFormFieldClose();
    }
    if (c.OnlyPlaceholder()) {
        c.Done();
        return FinishFormFieldClose();
    }
    const uint32_t fillerFrom = (fields_.resultMode & kResultPlaceholder) != 0
                                    ? fields_.resultStart + 1
                                    : fields_.resultStart;
    c.CutParagraphMarks();
    if (fields_.resultEnd == fields_.resultStart) {
        c.Empty();
    } else if (c.OnlyPlaceholder()) {
        c.Done();
    } else if (!ReplaceFillerResult(fillerFrom, fields_.run.id) ||
               fields_.resultEnd > fields_.resultStart) {
        c.Done();
    } else {
        c.Empty();
    }
    FinishFormFieldClose();
}

bool CImport::ReplaceFillerResult(uint32_t from, uint32_t id) {
    // `from` is a zero-based offset. An empty range returns false, so true means at least one
    // filler was replaced.
    if (store_ == nullptr || from >= fields_.resultEnd || fields_.resultEnd > store_->TextLength())
        return false;
    for (uint32_t p = from; p < fields_.resultEnd; ++p) {
        if (store_->text[p] != kFiller) return false;
    }
    // Counted before resultEnd moves, since the width below needs the original number.
    const uint32_t fillers = fields_.resultEnd - from;
    if ((fields_.resultMode & kResultPlaceholder) != 0) {
        // The existing placeholder just before `from` stands for the fillers, so all of them go.
        store_->DeleteRange(from + 1, fields_.resultEnd, 1, id);
        fields_.resultEnd = from;
    } else {
        // The first filler becomes the placeholder and the others go. From 10 with end 15, offset
        // 10 is overwritten, positions 12 to 15 are deleted and resultEnd becomes 11.
        store_->text[from] = kPlaceholder;
        fields_.resultMode |= kResultPlaceholder;
        store_->fieldResultFlag = 1;
        if (fillers > 1) store_->DeleteRange(from + 2, fields_.resultEnd, 1, id);
        fields_.resultEnd = from + 1;
    }
    const uint32_t first = store_->GetRunExtent(id, nullptr, nullptr, nullptr);
    if (first != 0) {
        TextRun& run = store_->runs[first - 1];
        // Format numbers start at 1, and 0 means none. Without a usable format modeValue keeps its
        // earlier value.
        if (run.format != 0 && run.format <= store_->charFormats.size()) {
            // The height is an i16: minus the size in twentieths of a point.
            const int32_t height = static_cast<int16_t>(
                hostfmt::Ld16(store_->charFormats[run.format - 1].bytes.data()));
            const uint32_t size = static_cast<uint32_t>(height < 0 ? -height : height);
            // Each filler is half the font size wide: 5 fillers at size 240 (12 points) give 240 *
            // 5 / 2 = 600.
            if (size != 0) fields_.modeValue = size * fillers / 2;
        }
        run.fieldMode = static_cast<uint16_t>(std::min<uint32_t>(fields_.modeValue, 0xFFFF));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Cell ends and the pending cell field

void CImport::EndCellFieldRun(uint32_t position) {
    // An open result only notes the position for its closer; the pending field is finished here
    // only when no result is open.
    if ((fields_.resultMode & kResultOpen) != 0) {
        RecordCellEndPosition(position);
    } else if (fields_.pendingCellField != 0) {
        ClosePendingCellFieldAt(position);
    }
}

void CImport::RecordCellEndPosition(uint32_t position) {
    // Drops duplicates and positions that step back, which keeps the list strictly rising for the
    // binary searches in ShiftPositionsAfterDelete.
    if (!fields_.cellEndPositions.empty() && fields_.cellEndPositions.back() >= position) return;
    fields_.cellEndPositions.push_back(position);
}

void CImport::ShiftPositionsAfterDelete(uint32_t from, uint32_t to) {
    // Both bounds are one-based and inclusive. With start 10, end 20 and cell ends 12, 15 and 20,
    // deleting 13 to 15 leaves start 10, end 17 and cell ends 12 and 17.
    if ((fields_.resultMode & kResultOpen) == 0 || to < from) return;
    const uint32_t n = to - from + 1;
    if (to <= fields_.resultStart) fields_.resultStart -= std::min(n, fields_.resultStart);
    if (to <= fields_.resultEnd) fields_.resultEnd -= std::min(n, fields_.resultEnd);
    // The positions rise (RecordCellEndPosition): those before `from` stay.
    std::vector<uint32_t>& ends = fields_.cellEndPositions;
    const auto first = std::lower_bound(ends.begin(), ends.end(), from);
    const auto last = std::upper_bound(first, ends.end(), to);
    // The later positions are shifted before the erase, which invalidates these iterators.
    for (auto it = last; it != ends.end(); ++it) *it -= n;
    ends.erase(first, last);
}

void CImport::SetPendingCellField(uint32_t id) {
    // One field can be pending at a time. The one being replaced loses its leading placeholder
    // here if it holds other text, as no cell end will finish it any more.
    if (fields_.pendingCellField != 0 && store_ != nullptr) {
        uint32_t first = 0, last = 0;
        if (store_->GetRunExtent(fields_.pendingCellField, nullptr, &first, &last) != 0 &&
            last > first && first >= 1 && first <= store_->TextLength() &&
            store_->text[first - 1] == kPlaceholder) {
            store_->DeleteRange(first, first, 1, fields_.pendingCellField);
        }
    }
    fields_.pendingCellField = id;
}

void CImport::ClosePendingCellFieldAt(uint32_t position) {
    if (fields_.pendingCellField == 0 || store_ == nullptr) return;
    uint32_t first = 0, last = 0;
    store_->GetRunExtent(fields_.pendingCellField, nullptr, &first, &last);
    // The mark is given up only if the field ends exactly at this cell end; text added to the cell
    // after the field leaves it alone.
    const bool mark = last == position && last >= 1 && last <= store_->TextLength() &&
                      store_->text[last - 1] == u'\n';
    ClosePendingCellField(mark, 0, 0);
}

void CImport::ClosePendingCellField(bool paragraphMark, uint32_t start, uint32_t end) {
    if (fields_.pendingCellField == 0 || store_ == nullptr) return;
    const uint32_t id = fields_.pendingCellField;
    // Cleared first, so the field counts as finished even if its run is gone.
    fields_.pendingCellField = 0;
    // A start of 0 asks for the extent to be looked up; real positions begin at 1.
    if (start == 0 && store_->GetRunExtent(id, nullptr, &start, &end) == 0) return;
    // The mark is taken off before the length test, so a field of placeholder and mark, 11 to 12,
    // shrinks to 11 and keeps its placeholder. One from 11 to 15 shrinks to 14 and loses it.
    if (paragraphMark && end >= 1) {
        store_->ClearFieldAttributeInRange(end, end);
        --end;
    }
    if (end > start && start >= 1 && start <= store_->TextLength() &&
        store_->text[start - 1] == kPlaceholder) {
        store_->DeleteRange(start, start, 1, id);
    }
}

}  // namespace mw
