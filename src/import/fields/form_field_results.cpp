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

constexpr char16_t kPlaceholder = 0x0002;
constexpr char16_t kFiller = 0x2002;
constexpr uint32_t kFieldModeDefault = 567;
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
    if (year < 100) year += year < 30 ? 2000 : 1900;
    static constexpr uint8_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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

struct ResultCloser {
    CImport& im;
    TextStore& store;

    bool LastRunIsField() const {
        return !store.runs.empty() && im.fieldId_ != 0 && store.runs.back().attrId == im.fieldId_;
    }
    uint32_t Length() const { return im.resultEnd_ - im.resultStart_; }
    void Measure() {
        if (LastRunIsField()) im.resultEnd_ = store.TextLength();
    }
    char16_t Before(uint32_t end) const {
        return end >= 1 && end <= store.text.size() ? store.text[end - 1] : 0;
    }
    void CutCellEnds() {
        std::vector<uint32_t>& positions = im.cellEndPositions_;
        if (!positions.empty() && positions.back() == im.resultEnd_) {
            const uint32_t oldEnd = im.resultEnd_;
            size_t i = positions.size();
            while (i > 0 && positions[i - 1] == im.resultEnd_ && im.resultEnd_ > im.resultStart_) {
                --im.resultEnd_;
                --i;
            }
            im.resultMode_ |= CImport::kResultEndsCut;
            if (im.resultEnd_ != oldEnd)
                store.ClearFieldAttributeInRange(im.resultEnd_ + 1, oldEnd);
        }
        positions.clear();
    }
    void CutParagraphMarks() {
        const uint32_t oldEnd = im.resultEnd_;
        while (im.resultEnd_ > im.resultStart_ && Before(im.resultEnd_) == u'\n') --im.resultEnd_;
        if (im.resultEnd_ != oldEnd) store.ClearFieldAttributeInRange(im.resultEnd_ + 1, oldEnd);
    }
    void CutCellParagraph() {
        if ((im.resultMode_ & CImport::kResultEndsCut) != 0 || !im.StoreInTable()) return;
        if (im.CurrentTableValue() != im.paragraphElement_ || im.resultEnd_ <= im.resultStart_ ||
            Before(im.resultEnd_) != u'\n') {
            return;
        }
        store.ClearFieldAttributeInRange(im.resultEnd_, im.resultEnd_);
        --im.resultEnd_;
        im.resultMode_ |= CImport::kResultEndsCut;
    }
    void Empty() {
        if ((im.resultMode_ & CImport::kResultEndsCut) != 0) return;
        store.AppendText(std::u16string_view(&kPlaceholder, 1));
        im.FlushCharFormat(2);
    }
    void Done() {
        if ((im.resultMode_ & CImport::kResultPlaceholder) != 0 && Length() >= 2 &&
            im.resultStart_ + 1 <= store.TextLength()) {
            im.resultMode_ &= ~CImport::kResultPlaceholder;
            const uint32_t end = im.resultEnd_;
            store.DeleteRange(im.resultStart_ + 1, im.resultStart_ + 1, 1, im.fieldId_);
            im.resultEnd_ = end - 1;
        }
    }
    bool OnlyPlaceholder() const {
        return (im.resultMode_ & CImport::kResultPlaceholder) != 0 && Length() == 1;
    }
};

}  // namespace

void CImport::FinishFormFieldClose() {
    FieldRecord* top = fields_.Top();
    if (top != nullptr && (top->flags & kFieldFormData) != 0) {
        top->flags &= ~kFieldFormData;
        FormField().Reset();
    }
    checkedSymbol_ = 0;
    uncheckedSymbol_ = 0;
    cellEndPositions_.clear();
    resultStart_ = 0;
    resultEnd_ = 0;
    fieldModeValue_ = 0;
    ClearFieldRunState();
}

void CImport::CloseCheckBoxField(bool) {
    FlushCharFormat(0);
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    const auto appendUnchecked = [&] {
        resultMode_ &= ~kResultOpen;
        AppendChar(uncheckedSymbol_ != 0 ? uncheckedSymbol_ : char16_t(0x2610), true);
    };
    c.Measure();
    if (c.LastRunIsField() && resultEnd_ != resultStart_) {
        c.CutCellEnds();
        if (resultEnd_ == resultStart_) appendUnchecked();
        if ((resultMode_ & kResultEndsCut) == 0) {
            c.CutCellParagraph();
            if (resultEnd_ == resultStart_) appendUnchecked();
        }
        c.Measure();
        if ((resultMode_ & kResultPlaceholder) != 0) {
            resultMode_ &= ~kResultPlaceholder;
            if (c.Length() == 1) {
                store_->text[resultStart_] = uncheckedSymbol_;
                const uint32_t first = store_->GetRunExtent(fieldId_, nullptr, nullptr, nullptr);
                if (first != 0) store_->runs[first - 1].fieldMode = 0;
            } else if (c.Length() > 1) {
                const uint32_t end = resultEnd_;
                store_->DeleteRange(resultStart_ + 1, resultStart_ + 1, 1, fieldId_);
                resultEnd_ = end - 1;
            }
        }
        if (resultEnd_ > resultStart_) {
            char16_t& first = store_->text[resultStart_];
            if (first != checkedSymbol_ && first != uncheckedSymbol_) first = uncheckedSymbol_;
            if (resultEnd_ > resultStart_ + 1) {
                store_->ClearFieldAttributeInRange(resultStart_ + 2, resultEnd_);
            }
        }
    } else {
        appendUnchecked();
    }
    FinishFormFieldClose();
}

void CImport::CloseDropDownField(bool contentControl) {
    FlushCharFormat(0);
    fieldModeValue_ = kFieldModeDefault;
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    c.Measure();
    if (c.LastRunIsField() && resultEnd_ != resultStart_) {
        c.CutCellEnds();
        if (resultEnd_ == resultStart_) {
            c.Empty();
        } else if (c.OnlyPlaceholder()) {
            c.Done();
        } else {
            c.CutParagraphMarks();
            if (resultEnd_ == resultStart_) {
                c.Empty();
            } else if (c.OnlyPlaceholder()) {
                c.Done();
            } else if (TrimContainerText(contentControl,
                                         (resultMode_ & kResultPlaceholder) ? 0 : fieldId_)) {
                if (resultEnd_ > resultStart_) {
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
    fieldModeValue_ = kFieldModeDefault;
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    c.Measure();
    if (!c.LastRunIsField() || resultEnd_ == resultStart_) {
        c.Empty();
        return FinishFormFieldClose();
    }
    c.CutCellEnds();
    if (resultEnd_ == resultStart_) {
        c.Empty();
        return FinishFormFieldClose();
    }
    if (c.OnlyPlaceholder()) {
        c.Done();
        return FinishFormFieldClose();
    }
    uint32_t fillerFrom = resultStart_;
    if ((resultMode_ & kResultPlaceholder) != 0) fillerFrom = resultStart_ + 1;
    if ((resultMode_ & kResultEndsCut) == 0) {
        c.CutCellParagraph();
        if (resultEnd_ == resultStart_) {
            c.Empty();
            return FinishFormFieldClose();
        }
        if (c.OnlyPlaceholder()) {
            c.Done();
            return FinishFormFieldClose();
        }
    }
    if (TrimContainerText(contentControl, fieldId_)) {
        if (resultEnd_ > resultStart_) {
            c.Done();
        } else {
            c.Empty();
        }
        return FinishFormFieldClose();
    }
    if (c.Before(resultEnd_) == u'\n' && (resultMode_ & kResultEndsCut) == 0 && StoreInTable()) {
        if ((resultMode_ & kResultPlaceholder) != 0 && c.Length() >= 3) {
            resultMode_ &= ~kResultPlaceholder;
            const uint32_t end = resultEnd_;
            store_->DeleteRange(resultStart_ + 1, resultStart_ + 1, 1, fieldId_);
            resultEnd_ = end - 1;
        }
        const uint32_t id = fieldId_;
        c.Done();
        SetPendingCellField(id);
        return FinishFormFieldClose();
    }
    if (contentControl) {
        c.Done();
    } else if (!ReplaceFillerResult(fillerFrom, fieldId_) || resultEnd_ > resultStart_) {
        c.Done();
    } else {
        c.Empty();
    }
    FinishFormFieldClose();
}

void CImport::CloseDateFormField() {
    FlushCharFormat(0);
    fieldModeValue_ = kFieldModeDefault;
    if (store_ == nullptr) return FinishFormFieldClose();
    ResultCloser c{*this, *store_};
    c.Measure();
    if (!c.LastRunIsField() || resultEnd_ == resultStart_) {
        store_->AppendText(std::u16string_view(&kPlaceholder, 1));
        FlushCharFormat(2);
    }
    const FormFieldData& data = FormField();
    uint64_t fileTime = 0;
    uint32_t firstIndex = store_->GetRunExtent(fieldId_, nullptr, nullptr, nullptr);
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
        attributePayload_.assign(4, 0);
        for (int i = 0; i < 4; ++i) {
            attributePayload_[i] = static_cast<char16_t>((fileTime >> (16 * i)) & 0xFFFF);
        }
        attributePayload_ += data.format;
        attributePayload_.push_back(0);
        FieldAttributeValue value;
        value.id = fieldId_;
        value.kind = 17;
        value.length = static_cast<uint32_t>(2 * data.format.size() + 10);
        value.data = attributePayload_.data();
        AddRunAttribute(value, kFieldFormText);
    }
    resultEnd_ = store_->TextLength();
    c.CutCellEnds();
    if (resultEnd_ == resultStart_) {
        c.Empty();
        return FinishFormFieldClose();
    }
    if (c.OnlyPlaceholder()) {
        c.Done();
        return FinishFormFieldClose();
    }
    const uint32_t fillerFrom =
        (resultMode_ & kResultPlaceholder) != 0 ? resultStart_ + 1 : resultStart_;
    c.CutParagraphMarks();
    if (resultEnd_ == resultStart_) {
        c.Empty();
    } else if (c.OnlyPlaceholder()) {
        c.Done();
    } else if (!ReplaceFillerResult(fillerFrom, fieldId_) || resultEnd_ > resultStart_) {
        c.Done();
    } else {
        c.Empty();
    }
    FinishFormFieldClose();
}

bool CImport::ReplaceFillerResult(uint32_t from, uint32_t id) {
    if (store_ == nullptr || from >= resultEnd_ || resultEnd_ > store_->TextLength()) return false;
    for (uint32_t p = from; p < resultEnd_; ++p) {
        if (store_->text[p] != kFiller) return false;
    }
    const uint32_t fillers = resultEnd_ - from;
    if ((resultMode_ & kResultPlaceholder) != 0) {
        store_->DeleteRange(from + 1, resultEnd_, 1, id);
        resultEnd_ = from;
    } else {
        store_->text[from] = kPlaceholder;
        resultMode_ |= kResultPlaceholder;
        store_->fieldResultFlag = 1;
        if (fillers > 1) store_->DeleteRange(from + 2, resultEnd_, 1, id);
        resultEnd_ = from + 1;
    }
    const uint32_t first = store_->GetRunExtent(id, nullptr, nullptr, nullptr);
    if (first != 0) {
        TextRun& run = store_->runs[first - 1];
        if (run.format != 0 && run.format <= store_->charFormats.size()) {
            // The height is an i16: minus the size in twentieths of a point.
            const int32_t height = static_cast<int16_t>(
                hostfmt::Ld16(store_->charFormats[run.format - 1].bytes.data()));
            const uint32_t size = static_cast<uint32_t>(height < 0 ? -height : height);
            if (size != 0) fieldModeValue_ = size * fillers / 2;
        }
        run.fieldMode = static_cast<uint16_t>(std::min<uint32_t>(fieldModeValue_, 0xFFFF));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Cell ends and the pending cell field

void CImport::EndCellFieldRun(uint32_t position) {
    if ((resultMode_ & kResultOpen) != 0) {
        RecordCellEndPosition(position);
    } else if (pendingCellField_ != 0) {
        ClosePendingCellFieldAt(position);
    }
}

void CImport::RecordCellEndPosition(uint32_t position) {
    if (!cellEndPositions_.empty() && cellEndPositions_.back() >= position) return;
    cellEndPositions_.push_back(position);
}

void CImport::ShiftPositionsAfterDelete(uint32_t from, uint32_t to) {
    if ((resultMode_ & kResultOpen) == 0 || to < from) return;
    const uint32_t n = to - from + 1;
    if (to <= resultStart_) resultStart_ -= std::min(n, resultStart_);
    if (to <= resultEnd_) resultEnd_ -= std::min(n, resultEnd_);
    std::vector<uint32_t> kept;
    for (uint32_t p : cellEndPositions_) {
        if (p >= from && p <= to) continue;
        kept.push_back(p > to ? p - n : p);
    }
    cellEndPositions_.swap(kept);
}

void CImport::SetPendingCellField(uint32_t id) {
    if (pendingCellField_ != 0 && store_ != nullptr) {
        uint32_t first = 0, last = 0;
        if (store_->GetRunExtent(pendingCellField_, nullptr, &first, &last) != 0 && last > first &&
            first >= 1 && first <= store_->TextLength() &&
            store_->text[first - 1] == kPlaceholder) {
            store_->DeleteRange(first, first, 1, pendingCellField_);
        }
    }
    pendingCellField_ = id;
}

void CImport::ClosePendingCellFieldAt(uint32_t position) {
    if (pendingCellField_ == 0 || store_ == nullptr) return;
    uint32_t first = 0, last = 0;
    store_->GetRunExtent(pendingCellField_, nullptr, &first, &last);
    const bool mark = last == position && last >= 1 && last <= store_->TextLength() &&
                      store_->text[last - 1] == u'\n';
    ClosePendingCellField(mark, 0, 0);
}

void CImport::ClosePendingCellField(bool paragraphMark, uint32_t start, uint32_t end) {
    if (pendingCellField_ == 0 || store_ == nullptr) return;
    const uint32_t id = pendingCellField_;
    pendingCellField_ = 0;
    if (start == 0 && store_->GetRunExtent(id, nullptr, &start, &end) == 0) return;
    if (paragraphMark && end >= 1) {
        store_->ClearFieldAttributeInRange(end, end);
        --end;
    }
    if (end > start && start >= 1 && start <= store_->TextLength() &&
        store_->text[start - 1] == kPlaceholder) {
        store_->DeleteRange(start, start, 1, id);
    }
}

uint32_t CImport::CurrentTableValue() const {
    return TableLevelValueSeam();
}

}  // namespace mw
