// The content-control writer: the content-control hooks of the story
// writer and the table writer. At each block start it finds the block's
// content-control fields (stored markup of the import, or form controls
// converted to markup), works out for each the range it covers and the level
// it is written at (cell, run, paragraph block or row), checks its markup and
// records what passes; when the writers reach the range it writes w:sdt with
// its properties and opens the w:sdtContent that the covered content goes
// into.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "export/fields/field_writer.h"
#include "export/position_marks.h"
#include "export/sdt/sdt_code_stream.h"
#include "export/sdt/sdt_form_controls.h"
#include "export/sdt/sdt_property_checks.h"
#include "export/story_hooks.h"
#include "export/tables/export_table.h"
#include "host/field_vocabulary.h"
#include "host/le_bytes.h"
#include "platform/xml_dom.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

constexpr uint32_t kToBlockEnd = 0xFFFFFFFF;

bool IsSdtType(uint32_t type) {
    return type >= kFieldSdtCell && type <= kFieldSdtRow;
}

class SdtWriter final : public SdtHooks {
  public:
    explicit SdtWriter(CExporter& exporter) : ex_(exporter) {}

    void ClearSdtState() override;
    bool NextSdtRange(bool restart) override;
    void SdtBeforeParagraph() override;
    bool IsAtSdtRunStart() override;
    DomNode* OpenSdtContent(DomNode* parent) override;
    void CloseSdt() override;
    bool IsAtSdtRunEnd() override { return IsPastSdtRunEnd(); }
    bool IsPastSdtRunEnd() override {
        return Open() && kind_ == kFieldSdtRun && ex_.blockPosition > end_;
    }
    bool IsSdtBlockEndInParagraph() override;
    DomNode* OpenTableSdt(DomNode* parent, bool row, uint32_t position) override;
    bool CloseTableSdt(bool row) override;

  private:
    bool Open() const { return (ex_.flags & kExpSdtContentOpen) != 0; }
    std::vector<ExportFieldRecord>* Records() const {
        auto* fields = dynamic_cast<FieldWriter*>(ex_.hooks.fields.get());
        return fields != nullptr ? &fields->MutableRecords() : nullptr;
    }
    const HostBufferReader* NextBlock() const;
    // Checks the stored markup of `field` into code_.
    bool ParseStoredSdt(const ExportFieldRecord& field);
    // The first content-control record from nextField_ on whose markup
    // passes the check; false when none is left.
    bool Search();
    // Steps 3 to 6 of the range search: the range of the field's runs, cut
    // and levelled by the paragraphs and tables of the block.
    void RangeFromField(const ExportFieldRecord& field);
    void LevelByTables();
    // True when a range of `wanted` kind starts at `position` at the
    // current depth; ranges the writers have passed are skipped.
    bool Reached(uint32_t wanted, uint32_t position);
    void Forget();

    CExporter& ex_;
    DomNode* sdtElement_ = nullptr;
    DomNode* sdtContent_ = nullptr;
    uint32_t kind_ = 0;
    SdtCodeStream code_;
    uint32_t fieldId_ = 0;
    size_t nextField_ = 0;
    bool searchEnded_ = true;
    uint32_t depth_ = 0;
    uint32_t start_ = 0, end_ = 0;
    bool reachesEnd_ = false;
    bool singleCharacter_ = false;  // a converted control showing its placeholder
    platform::XmlDomDocument dom_;
    std::u16string markup_;
    FormControlConverter forms_;
};

void SdtWriter::Forget() {
    ex_.flags &= ~(kExpSdtContentOpen | kExpFiveSpaces);
    sdtElement_ = sdtContent_ = nullptr;
    depth_ = 0;
    end_ = 0;
}

void SdtWriter::ClearSdtState() {
    Forget();
    ex_.flags &= ~kExpSdtFlags;
    kind_ = 0;
    code_.Clear();
    fieldId_ = 0;
    nextField_ = 0;
    searchEnded_ = true;
    start_ = 0;
    reachesEnd_ = false;
}

const HostBufferReader* SdtWriter::NextBlock() const {
    const HostBufferReader* block = ex_.currentBlock;
    if (block == nullptr || block->lastBlock || !ex_.markModel) return nullptr;
    HostBufferList& blocks = ex_.markModel->Blocks();
    return block->number < blocks.Count() ? blocks.At(block->number) : nullptr;
}

bool SdtWriter::ParseStoredSdt(const ExportFieldRecord& field) {
    // The payload: the keyword, a NUL, the markup, a NUL (at least).
    const uint32_t n = field.PayloadLength();
    const uint32_t k = field.keywordLength;
    if (field.payload == nullptr || n <= k + 1) return false;
    markup_.clear();
    for (uint32_t i = k + 1; i < n; ++i) {
        const char16_t c = char16_t(hostfmt::Ld16(field.payload + 2 * uint64_t(i)));
        if (c == 0) {
            if (markup_.empty()) return false;
            return RecordStoredSdt(markup_, NamespaceId(ex_.sdtNamespace), dom_, code_);
        }
        markup_.push_back(c);
    }
    return false;  // no NUL ends the markup
}

bool SdtWriter::Search() {
    std::vector<ExportFieldRecord>* records = Records();
    if (records == nullptr) return false;
    // A control whose markup fails the check is written without w:sdt; the
    // search goes on with the next one.
    for (; nextField_ < records->size(); ++nextField_) {
        const ExportFieldRecord& field = (*records)[nextField_];
        if (field.kind != 7 || !IsSdtType(field.type) || !ParseStoredSdt(field)) continue;
        kind_ = field.type;
        fieldId_ = field.id;
        ++nextField_;
        return true;
    }
    searchEnded_ = true;
    return false;
}

bool SdtWriter::NextSdtRange(bool restart) {
    const bool continued = (ex_.flags & kExpSdtContinues) != 0;
    std::vector<ExportFieldRecord>* records = Records();
    const ExportFieldRecord* field = nullptr;
    bool singleCharacter = false;
    if (restart) {
        // A block-level control still open from the previous block, though it
        // does not go on here, is left by the story writer, whose CloseSdt
        // then searches this block.
        const bool leftOpen = Open() && !continued && kind_ == kFieldSdtBlock && depth_ == 0;
        if (kind_ != 0 && !continued) ClearSdtState();
        nextField_ = 0;
        searchEnded_ = false;
        reachesEnd_ = false;
        ex_.flags &= ~kExpSdtReachesEnd;
        if (records != nullptr && ex_.currentBlock != nullptr) {
            forms_.Convert(ex_, *ex_.currentBlock, ex_.hooks.tables->TableRoot(), *records);
        }
        if (records == nullptr || records->empty()) searchEnded_ = true;
        if (leftOpen) return false;
    } else {
        code_.Clear();
        kind_ = 0;
        fieldId_ = 0;
        if (ex_.flags & kExpSdtReachesEnd) searchEnded_ = true;
    }

    if (restart && continued) {
        // The open control goes on from the start of this block: its runs
        // here are those of the block's first field record.
        if (records != nullptr && !records->empty() && (*records)[0].id == fieldId_) {
            field = &(*records)[0];
            nextField_ = 1;
        }
    } else if (!searchEnded_ && Search()) {
        field = &(*records)[nextField_ - 1];
        const FormControlRange* converted = forms_.RangeOf(nextField_ - 1);
        if (converted != nullptr) {
            start_ = converted->start;
            end_ = converted->end;
            depth_ = converted->depth;
            singleCharacter = converted->singleCharacter;
            reachesEnd_ = false;
            field = nullptr;
        }
    }
    if (field != nullptr) {
        RangeFromField(*field);
    } else if (kind_ == 0) {
        start_ = end_ = 0;
        reachesEnd_ = false;
    }

    bool result = true;
    if (continued && restart) {
        start_ = 0;
        if (kind_ != kFieldSdtBlock || depth_ != 0 || field == nullptr) {
            // The control open from the previous block ends with it.
            kind_ = kFieldSdtBlock;
            depth_ = 0;
            end_ = 0;
            reachesEnd_ = false;
            result = false;
        }
    }
    ex_.flags &= ~(kExpSdtReachesEnd | kExpSdtContinues);
    // Character 2 is written as five spaces while the control is open (only
    // then: the range may start after other placeholders).
    if (!continued || !restart) singleCharacter_ = singleCharacter && kind_ != 0;
    if (result && kind_ == kFieldSdtBlock && depth_ == 0 && reachesEnd_) {
        ex_.flags |= kExpSdtReachesEnd;
        if (ex_.RecordHasFieldId(NextBlock(), fieldId_)) {
            ex_.flags |= kExpSdtContinues;
            end_ = kToBlockEnd;
        }
    }
    return result;
}

void SdtWriter::RangeFromField(const ExportFieldRecord& field) {
    const HostBufferReader& block = *ex_.currentBlock;
    start_ = field.firstPosition;
    end_ = field.lastPosition;
    reachesEnd_ = (field.flags & ExportFieldRecord::kReachesEnd) != 0;
    depth_ = 0;

    // The paragraph step.
    const uint32_t count = block.paragraphs.count;
    uint32_t p = FirstParagraphEndingAt(block, 0, start_);
    if (p >= count) return;
    ParagraphRecord para = block.Paragraph(p);
    if (kind_ == kFieldSdtRun) {
        end_ = std::min(end_, para.end);
        return;
    }
    const exp::CTable* root = ex_.hooks.tables->TableRoot();
    const bool tables = root != nullptr && root->firstChild != nullptr;
    if (!tables) kind_ = kFieldSdtBlock;
    if (start_ != para.start) {
        if (end_ <= para.end || p + 1 >= count) {
            end_ = std::min(end_, para.end);
            kind_ = kFieldSdtRun;
            return;
        }
        const ParagraphRecord next = block.Paragraph(p + 1);
        if (end_ >= next.end) {
            start_ = next.start;
            ++p;
            para = next;
        }
    }
    const uint32_t q = FirstParagraphEndingAt(block, p, end_);
    if (q >= count) return;
    const ParagraphRecord last = block.Paragraph(q);
    if (last.end != end_) {
        if (reachesEnd_ && last.end == end_ + 1) {
            end_ = last.end;
        } else if (q == p) {
            kind_ = kFieldSdtRun;
            return;
        } else {
            end_ = block.Paragraph(q - 1).end;
        }
    }
    if (start_ != para.start) {
        // Still starting inside its paragraph (it ends inside the next one):
        // no paragraph level holds it, the runs to the paragraph's end do.
        end_ = std::min(end_, para.end);
        kind_ = kFieldSdtRun;
        return;
    }
    if (tables) LevelByTables();
}

void SdtWriter::LevelByTables() {
    const exp::CTable* container = ex_.hooks.tables->TableRoot();
    // Each pass goes one nesting level deeper: at most the tree's depth.
    while (container != nullptr) {
        const exp::CTable* table = nullptr;
        const uint32_t where = exp::CTable::ChildAt(container, start_, &table);
        if (where != 1) {
            // Not inside a table of this level: a block range at this depth.
            kind_ = kFieldSdtBlock;
            const exp::CTable* holder = nullptr;
            if ((where == 2 || where == 4) && exp::CTable::ChildAt(container, end_, &holder) == 1 &&
                end_ != holder->last) {
                // It cannot end inside a table: cut before it.
                end_ = holder->first - 1;
            } else if (where == 3 && depth_ > 0) {
                end_ = std::min(end_, container->last);
            }
            if (start_ > end_) start_ = end_ = 0;
            return;
        }
        ++depth_;
        uint32_t row = 0, column = 0;
        const exp::Cell* rowFirst = nullptr;
        const exp::Cell* cell = nullptr;
        if (!exp::CTable::CellAt(table, start_, &row, &column, &rowFirst, &cell)) return;
        if (kind_ == kFieldSdtCell) {
            end_ = std::min<uint32_t>(end_, cell->last);
            if (start_ == cell->first && end_ == cell->last) return;
        } else if (kind_ == kFieldSdtRow) {
            const uint32_t rowEnd = table->At(row, table->columns - 1).last;
            end_ = std::min(end_, rowEnd);
            if (start_ == rowFirst->first && end_ == rowEnd) return;
            end_ = std::min<uint32_t>(end_, cell->last);
        } else {
            if (start_ <= table->first && end_ >= table->last) {
                // The range holds the whole table: written around it.
                --depth_;
                return;
            }
            // Inside the table a block range stays within its cell.
            end_ = std::min<uint32_t>(end_, cell->last);
        }
        container = table;
    }
}

bool SdtWriter::Reached(uint32_t wanted, uint32_t position) {
    // Every pass takes the next range or stops: at most the block's records.
    while (!Open() && kind_ != 0) {
        if (position < start_) return false;
        const bool leveled = kind_ != kFieldSdtRun;
        if (position == start_) {
            if (kind_ != wanted || (leveled && depth_ > ex_.tableLevel)) return false;
            if (!leveled || depth_ == ex_.tableLevel) return true;
        }
        // The writers have passed the range without opening it.
        Forget();
        NextSdtRange(false);
    }
    return false;
}

void SdtWriter::SdtBeforeParagraph() {
    if (Reached(kFieldSdtBlock, ex_.blockPosition)) {
        ex_.currentParent = OpenSdtContent(ex_.currentParent);
    }
}

bool SdtWriter::IsAtSdtRunStart() {
    return Reached(kFieldSdtRun, ex_.blockPosition);
}

DomNode* SdtWriter::OpenSdtContent(DomNode* parent) {
    if (parent == nullptr) return parent;
    DomNode* sdt = code_.Replay(parent);
    if (sdt == nullptr) return parent;
    start_ = 0;
    ex_.flags |= kExpSdtContentOpen;
    if (singleCharacter_) ex_.flags |= kExpFiveSpaces;
    sdtElement_ = sdt;
    sdtContent_ = CZelDomTree::AddElement(sdt, ElementCode::sdtContent, u"w",
                                          NamespaceUri(NamespaceId(ex_.sdtNamespace)).data());
    return sdtContent_;
}

void SdtWriter::CloseSdt() {
    Forget();
    NextSdtRange(false);
}

bool SdtWriter::IsSdtBlockEndInParagraph() {
    if (!Open() || kind_ != kFieldSdtBlock || depth_ != ex_.tableLevel || end_ == kToBlockEnd) {
        return false;
    }
    // A paragraph cut at a table start ends before the table's position.
    const uint32_t end = ex_.paragraph.end;
    return (ex_.flags & kExpParagraphCut) ? end_ < end : end_ <= end;
}

DomNode* SdtWriter::OpenTableSdt(DomNode* parent, bool row, uint32_t position) {
    if (!Reached(row ? kFieldSdtRow : kFieldSdtCell, position)) return parent;
    return OpenSdtContent(parent);
}

bool SdtWriter::CloseTableSdt(bool row) {
    if (!Open() || depth_ != ex_.tableLevel) return false;
    const bool ends =
        row ? kind_ == kFieldSdtRow : (kind_ == kFieldSdtCell || kind_ == kFieldSdtBlock);
    if (!ends) return false;
    CloseSdt();
    return true;
}

}  // namespace

std::unique_ptr<SdtHooks> MakeSdtHooks(CExporter& exporter) {
    return std::make_unique<SdtWriter>(exporter);
}

}  // namespace mw
