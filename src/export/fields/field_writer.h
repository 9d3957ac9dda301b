// FieldWriter: the field hooks of the story writer. Before a story block is
// written it gathers one ExportFieldRecord per field of the block (the runs
// that carry the field's id, the field's data record); at the field's first
// run it writes the field's start (w:fldChar begin, the instruction,
// separate), the story writer writes the result characters, and at its end
// it writes w:fldChar end. Hyperlinks, page numbers and counts, fields with
// a keyword or a complete instruction, bookmark fields and legacy form
// fields are written as complex fields; nothing is written as w:fldSimple.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/story_hooks.h"

namespace mw {

class CExporter;
class HostBufferReader;

// One field of the current block.
struct ExportFieldRecord {
    // Flag bits.
    static constexpr uint32_t kNoCharacters = 0x1;   // one empty run, nothing follows
    static constexpr uint32_t kReachesEnd = 0x2;     // the runs reach the block's end
    static constexpr uint32_t kContinues = 0x4;      // goes on in the next block
    static constexpr uint32_t kPlainFollows = 0x10;  // a run without field with text follows
    static constexpr uint32_t kPlaceholder = 0x20;   // a control showing only U+0002

    const uint8_t* record = nullptr;  // the data record's head, null none
    const uint8_t* payload = nullptr;
    uint16_t id = 0;
    uint32_t value = 0;  // the head's u32 at 6 (header words 3 and 4)
    uint32_t payloadBytes = 0;
    uint32_t keywordLength = 0;  // characters of the payload's keyword (kind 7)
    uint32_t type = 0;           // FieldKeywordTable index (kind 7)
    uint8_t kind = 0;
    uint32_t firstRun = 0, lastRun = 0;            // 1-based run indices in the block
    uint32_t firstPosition = 0, lastPosition = 0;  // 1-based, inclusive
    uint32_t flags = 0;

    // Payload characters (bytes / 2).
    uint32_t PayloadLength() const { return payloadBytes / 2; }
};

class FieldWriter final : public FieldHooks {
  public:
    explicit FieldWriter(CExporter& exporter) : ex_(exporter) {}

    void CollectFields() override;
    void WriteFieldStart(DomNode* parent, bool onPlaceholder) override;
    void WriteFieldEnd(DomNode* parent) override;

    const std::vector<ExportFieldRecord>& Records() const { return records_; }
    // The content-control writer turns form controls into content-control
    // records (kind 7) before the block is written.
    std::vector<ExportFieldRecord>& MutableRecords() { return records_; }

  private:
    // Collection.
    void CollectAttributeRecords(const HostBufferReader& block);
    bool FindDataRecord(ExportFieldRecord& field);
    bool ParseFieldInstruction(ExportFieldRecord& field);

    // Writers by kind.
    void WriteHyperlinkField(DomNode* parent, const ExportFieldRecord& field);
    void WritePageField(DomNode* parent, const ExportFieldRecord& field, std::u16string_view name);
    void WriteGivenInstructionField(DomNode* parent, const ExportFieldRecord& field);
    void WriteInstructionField(DomNode* parent, const ExportFieldRecord& field);
    // Begin, instruction (9 when it cannot be written) and, unless
    // `separate` is false, separate.
    void WriteComplexStart(DomNode* parent, std::u16string_view instruction, bool separate);

    // Legacy form fields (form_field_writer.cpp).
    void WriteFormField(DomNode* parent, const ExportFieldRecord& field);
    void WriteCheckBoxControl(DomNode* parent, const ExportFieldRecord& field);
    void WriteDropDownControl(DomNode* parent, const ExportFieldRecord& field, bool onPlaceholder);
    void WriteTextEntryControl(DomNode* parent, bool onPlaceholder);
    void WriteDateControl(DomNode* parent, const ExportFieldRecord& field, bool onPlaceholder);
    bool WriteLegacyFormField(DomNode* parent);
    void WriteFfData(DomNode* fldChar);
    void WriteEnSpaceResult(DomNode* parent);
    // Font size in half-points of run `runIndex` (1-based) of the block for a
    // check box: (5 - h) / 10 for a negative height h, at least 1; 0 when
    // the run has no explicit height.
    uint32_t CheckBoxSize(uint32_t runIndex) const;
    // The characters of the field's runs (GetFieldText without a search).
    void FieldText(const ExportFieldRecord& field, std::u16string& out) const;

    // The payload's characters, decoded into payload_ (valid until the next call).
    std::u16string_view PayloadText(const ExportFieldRecord& field);
    void ResetState();

    CExporter& ex_;
    std::vector<ExportFieldRecord> records_;
    std::vector<const uint8_t*> attributes_;  // the block's attribute record heads
    // (id << 8 | kind, index into attributes_), sorted: the records of a
    // field are found without a walk over all of them.
    std::vector<std::pair<uint32_t, uint32_t>> recordIndex_;
    size_t searchFrom_ = 0;
    uint32_t cursor_ = 0;
    // The field being written.
    uint8_t kind_ = 0;
    uint32_t type_ = 0;
    bool open_ = false;           // its w:fldChar begin was written
    std::u16string payload_;      // decoded payload of the field being written
    std::u16string instruction_;  // instruction being built
    std::u16string text_;         // the field's characters
};

}  // namespace mw
