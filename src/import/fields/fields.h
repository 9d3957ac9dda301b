// The state of the import's field readers: the field stack, the current field
// run with the run attribute it carries, the form-field data being read, the
// field types kept as host fields, the table-of-contents marks and the
// number separators of the document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/bookmark_names.h"

namespace mw {

struct FormFieldData;
struct TextRun;

// Host flags (the host parameter record's flags word) the field readers read.
inline constexpr uint32_t kOptionHyperlinkFields = 0x400;        // bit 10
inline constexpr uint32_t kOptionKeepFields = 0x80000;           // bit 19
inline constexpr uint32_t kOptionKeywordListPending = 0x100000;  // bit 20
inline constexpr uint32_t kOptionNoPointBookmarks = 0x4000000;   // bit 26
inline constexpr uint32_t kOptionFormFields = 0x20000000;        // bit 29

// Result mode flags of a field run.
inline constexpr uint32_t kResultFormField = 0x1;
inline constexpr uint32_t kResultOpen = 0x2;
inline constexpr uint32_t kResultStartPending = 0x4;
inline constexpr uint32_t kResultPlaceholder = 0x8;
inline constexpr uint32_t kResultEndsCut = 0x10;

// Largest run attribute id: ids are u16 in the host's run records.
inline constexpr uint32_t kMaxAttributeId = 0xFFFF;

// The record handed to TextStore::AddRunAttribute for a field run.
struct FieldAttributeValue {
    uint32_t id = 0;
    uint8_t kind = 0;
    uint32_t value = 0;
    uint32_t length = 0;      // payload bytes
    uint32_t copyLength = 0;  // 0: the payload length
    const void* data = nullptr;
    void Clear() { *this = FieldAttributeValue{}; }
};

// One entry of the field stack.
struct FieldRecord {
    static constexpr int32_t kInInstruction = 19, kInResult = 20, kEnded = 21;
    int32_t state = 0;
    uint32_t type = 0;  // FieldKeywordTable index; 0 until processed
    uint32_t flags = 0;
    uint32_t start = 0;  // text length when pushed (and at "separate")
    std::u16string instruction;
    void Clear() {
        state = 0;
        type = 0;
        flags = 0;
        start = 0;
        instruction.clear();
    }
};

// Flags of a FieldRecord.
inline constexpr uint32_t kFieldSuppressed = 0x1;
inline constexpr uint32_t kFieldInFormula = 0x4;
inline constexpr uint32_t kFieldPending = 0x8;
inline constexpr uint32_t kFieldRunStarted = 0x10;
inline constexpr uint32_t kFieldHostField = 0x200;
inline constexpr uint32_t kFieldKeepCandidate = 0x400;
inline constexpr uint32_t kFieldInKept = 0x800;
inline constexpr uint32_t kFieldResume = 0x1000;
inline constexpr uint32_t kFieldInInstruction = 0x2000;
inline constexpr uint32_t kFieldDirty = 0x8000;
inline constexpr uint32_t kFieldLocked = 0x10000;
inline constexpr uint32_t kFieldOfElement = 0x20000;
inline constexpr uint32_t kFieldFormData = 0x40000;

// The field stack: records are reused after a pop.
struct FieldStack {
    std::vector<FieldRecord> records;
    uint32_t depth = 0;
    bool Empty() const { return depth == 0; }
    FieldRecord* Top() { return depth ? &records[depth - 1] : nullptr; }
    FieldRecord* Enclosing() { return depth > 1 ? &records[depth - 2] : nullptr; }
    FieldRecord& Push() {
        if (records.size() <= depth) records.resize(depth + 1);
        FieldRecord& r = records[depth++];
        r.Clear();
        return r;
    }
    void Pop() {
        if (depth == 0) return;
        records[--depth].Clear();
    }
    void Clear() {
        while (depth) Pop();
    }
};

// The field attribute the runs recorded while it is current carry (all 0
// when none).
struct FieldRun {
    uint32_t id = 0;
    uint8_t kind = 0;
    uint8_t flags = 0;
    uint8_t markerFlags = 0;
    uint8_t subKind = 0;
    uint32_t value = 0;

    bool Active() const { return id != 0; }
    // Takes the field attribute of a recorded run.
    void TakeFrom(const TextRun& run);
    // Gives a recorded run this field attribute (id, flags, kind, marker
    // flags, value and sub-kind).
    void GiveTo(TextRun& run) const;
};

// The document's decimal symbol, thousands separator and list separator, and
// whether they differ from ".", "," and ",".
struct NumberSeparators {
    char16_t decimal = 0;
    char16_t thousands = 0;
    char16_t list = 0;
    bool differ = false;

    // Completes the separators the settings left 0 from the user's locale
    // and decides the thousands separator.
    void ReadLocale();
    // `text` with the separators replaced by ".", "," and "," (unchanged
    // when they do not differ).
    std::u16string Normalise(const std::u16string& text) const;
};

// The state of the field readers of one import.
class ImportFields {
  public:
    // Reads the host flags and the kept field types from the host parameter
    // record at `filterParams` (nothing kept without one).
    void MarkListedFieldKinds(void* filterParams);
    // Whether a field of `fieldType` becomes a host field: the host flags
    // ask for kept fields and the type is marked kept (a NUMPAGES field
    // outside headers and footers always is); inside a TOC whose entries are
    // named, its page references, GOTOBUTTON and HYPERLINK fields are not.
    bool IsTypeKept(uint32_t fieldType, bool headerFooterStory, bool tocEntriesNamed) const;

    // The next run attribute id; 0 (no field) once kMaxAttributeId was given.
    uint32_t IssueAttributeId();
    // Gives back `id` when it was the last one issued.
    void ReleaseAttributeId(uint32_t id) {
        if (id == lastAttributeId) --lastAttributeId;
    }
    // The field of attribute `id` ended: it is no longer the pending cell
    // field or the current run, and its id is given back when it was the
    // last one issued.
    void ForgetAttribute(uint32_t id);
    // Forgets the current field run and its result mode.
    void ClearRun() {
        run = FieldRun{};
        resultMode = 0;
    }

    // The form-field data being read, made on first use.
    FormFieldData& FormField();

    // The name of table-of-contents entry `entry` of the current mark:
    // "TOC_" and the decimal value of the mark number shifted left by 16, or'ed
    // with the low 16 bits of the entry number.
    std::u16string TocBookmarkName(uint32_t entry) const;

    uint32_t options = 0;  // copy of the host flags
    FieldStack stack;
    FieldRun run;
    uint32_t currentType = 0;  // field type of the current field run
    uint32_t lastAttributeId = 0;
    FieldAttributeValue attributeValue;
    std::u16string attributePayload;  // payload of the attribute value
    uint32_t resultMode = 0;
    uint32_t resultStart = 0;
    uint32_t resultEnd = 0;
    uint32_t modeValue = 0;  // field mode of runs recorded in mode 2
    std::u16string data;     // field data text of a kept field
    // Check-box symbols of the form field being read.
    char16_t checkedSymbol = 0;
    char16_t uncheckedSymbol = 0;
    // Cell-end positions met in a form field's result, and the id of a
    // field run waiting to be closed at the next cell end.
    std::vector<uint32_t> cellEndPositions;
    uint32_t pendingCellField = 0;
    NumberSeparators separators;
    // Page-number position: 0x8000 centred, 0x4000 outside or right, set
    // by a framed page number.
    uint16_t pageNumberPosition = 0;
    // Table-of-contents marks: the marks pushed so far and the number of the
    // current one.
    uint32_t tocCounter = 0;
    uint32_t tocMarkNumber = 0;
    // The bookmarks that the fields and links read so far refer to, and the
    // hidden bookmarks of the current story (mark id, name id), which are
    // kept at the story's end only where a field refers to them.
    BookmarkReferences bookmarkReferences;
    std::vector<std::pair<uint32_t, uint32_t>> hiddenBookmarks;

  private:
    std::array<uint8_t, 102> keptTypes_{};
    std::shared_ptr<FormFieldData> formField_;
};

}  // namespace mw
