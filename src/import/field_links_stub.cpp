// The links from the readers of range markers, revisions, fields and content
// controls to the readers of paragraphs, runs, fonts, sections and tables.
// Until those readers are part of the import these stand-ins keep the story's
// text and runs consistent: a run records the text added since the last run
// with one default character format and the current field run; paragraph and
// run content reaches the readers of fields, hyperlinks, range markers,
// revisions and content controls.
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "import/cimport.h"

namespace mw {

namespace {

constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kNsWStrict = static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);

bool InWordNs(int32_t ns) {
    return ns == kNsW || ns == kNsWStrict;
}

}  // namespace

// Records the text between the last flush and the end of the store as one run. Callers flush after
// appending, so the text comes first and its run follows.
void CImport::FlushCharFormatSeam(uint32_t mode) {
    if (store_ == nullptr) return;
    TextStore& store = *store_;
    if (store.TextLength() == store.flushedLength) {
        // With no new text a run is recorded only for mode 1, and then only inside a field or in a
        // store that has neither text nor runs. A flush from EndRunSeam, which passes 0, therefore
        // adds no zero-length run for an empty w:r.
        const bool record =
            mode == 1 && (fieldId_ != 0 || (store.TextLength() == 0 && store.runs.empty()));
        if (!record) return;
    }
    TextRun run;
    HostCharFormat format;
    // The height is stored negated and scaled by ten: a size of 24 gives -240, written as the
    // unsigned pattern 0xFFFFFF10.
    hostfmt::St32(format.bytes.data() + HostCharFormat::kHeight,
                  static_cast<uint32_t>(-static_cast<int32_t>(charAttrs_.size * 10)));
    run.format = static_cast<uint16_t>(InternCharFormat(store.charFormats, format, false));
    // The field data goes into the run before AppendRun hands it to the store.
    ApplyFieldRun(run, mode);
    store.AppendRun(run);
}

bool CImport::CanInsertTextSeam() {
    return FieldStackAllowsText();
}

// The order of the checks matters. Text wanted as a formula operand is taken first, even where the
// field stack allows no story text; other text is then dropped if the stack forbids it. A pending
// result start is flushed before the append, while the text length is still the position in front
// of the new characters.
void CImport::InsertTextSeam(const char16_t* chars, int32_t count) {
    if (count <= 0 || store_ == nullptr) return;
    if (DivertFormulaOperandText(chars, count)) return;
    if (!CanInsertTextSeam()) return;
    if ((resultMode_ & kResultStartPending) != 0) FlushPendingFieldResult();
    store_->AppendText(std::u16string_view(chars, static_cast<size_t>(count)));
}

// Flushing straight after the append closes the run behind the symbol, so text that follows starts
// another one. The font and the other arguments have no effect here.
void CImport::InsertSymbolSeam(char16_t c, int32_t, uint32_t, uint8_t) {
    if (!CanInsertTextSeam()) return;
    AppendChar(c, true);
    FlushCharFormatSeam(0);
}

// There are just two font numbers: 1 for the exact names Symbol and Wingdings, 0 for every other
// name. FontCharsetSeam relies on this numbering and answers charset 2 for font 1.
int32_t CImport::FindOrAddFontByNameSeam(std::u16string_view name) {
    return name == u"Symbol" || name == u"Wingdings" ? 1 : 0;
}

int32_t CImport::CurrentFontSeam() const {
    return 0;
}

uint8_t CImport::FontCharsetSeam(int32_t font) const {
    return font == 1 ? 2 : 0;
}

bool CImport::RunHiddenSeam() const {
    return false;
}

// Elements of other namespaces are passed over before the switch, so an element code counts only
// together with a WordprocessingML namespace.
void CImport::DispatchParagraphContentSeam() {
    if (!InWordNs(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::r:
            // EndRunSeam flushes at the end tag, which keeps the text of one w:r from being merged
            // into the run of the next.
            PushHandlerPair(&CImport::ReadRunContentSeam, &CImport::EndRunSeam);
            break;
        case ElementCode::fldSimple:
            OnSimpleField();
            break;
        case ElementCode::hyperlink:
            OnHyperlink();
            break;
        case ElementCode::bookmarkStart:
            OnBookmarkStart();
            break;
        case ElementCode::bookmarkEnd:
            OnBookmarkEnd();
            break;
        case ElementCode::commentRangeStart:
            OnCommentRangeStart();
            break;
        case ElementCode::commentRangeEnd:
            OnCommentRangeEnd();
            break;
        case ElementCode::permStart:
            ReadPermStart();
            break;
        case ElementCode::permEnd:
            ReadPermEnd();
            break;
        case ElementCode::ins:
        case ElementCode::del:
        case ElementCode::moveTo:
        case ElementCode::moveFrom:
            // The four revision elements share one reader, which tells them apart by the code
            // passed to it.
            OnRevisionMark(static_cast<uint32_t>(CurrentCode()));
            break;
        case ElementCode::sdt:
            MatchContainers(&CImport::OnSdtRunChild);
            break;
        case ElementCode::customXml:
        case ElementCode::smartTag:
            // Pushing this same dispatcher for the children makes the wrapper transparent at any
            // nesting depth: a w:r inside two smart tags is read like a direct child of the
            // paragraph.
            PushHandlerPair(&CImport::DispatchParagraphContentSeam, &CImport::PopHandler);
            break;
        default:
            break;
    }
}

void CImport::DispatchRunContentSeam() {
    DispatchParagraphContentSeam();
}

void CImport::ReadRunContentSeam() {
    if (!InWordNs(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::t:
        case ElementCode::delText:
            // The handler is installed if either destination can take the text. Testing
            // CanInsertTextSeam alone would lose formula operands, which InsertTextSeam accepts
            // where story text is not allowed.
            if (!CanInsertTextSeam() && !FieldTakesFormulaOperand()) return;
            // The character handler is set for each text element, with an end handler pushed
            // beside it, so that characters between other tags, such as indentation, are not meant
            // to reach the story.
            charactersHandler_ = &CImport::InsertTextSeam;
            PushEndHandler(&CImport::ClearTextHandler);
            break;
        case ElementCode::tab:
            if (CanInsertTextSeam()) AppendChar(u'\t', false);
            break;
        case ElementCode::fldChar:
            OnFieldChar();
            break;
        case ElementCode::instrText:
        case ElementCode::delInstrText:
            OnInstrText();
            break;
        case ElementCode::drawing:
            OnDrawing();
            break;
        default:
            break;
    }
}

void CImport::DispatchBlockContentSeam() {
    if (!InWordNs(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::p:
            // Keeps the running number of the start tag, which identifies this paragraph's
            // element.
            paragraphElement_ = elementStarts_;
            PushHandlerPair(&CImport::DispatchParagraphContentSeam, &CImport::EndParagraphSeam);
            break;
        case ElementCode::sdt:
            // w:sdt and w:customXml need their own cases here: the paragraph dispatcher in the
            // default branch would read their children as run content and miss the paragraphs in
            // them.
            MatchContainers(&CImport::OnSdtBlockChild);
            break;
        case ElementCode::customXml:
            PushHandlerPair(&CImport::DispatchBlockContentSeam, &CImport::PopHandler);
            break;
        case ElementCode::tbl:
            PushHandlerPair(&CImport::DispatchTableContentSeam, &CImport::PopHandler);
            break;
        default:
            // Range markers and revisions may also stand between blocks, for example a
            // w:bookmarkStart between two paragraphs, so whatever is not a block goes to the
            // paragraph dispatcher.
            DispatchParagraphContentSeam();
            break;
    }
}

// The paragraph mark is appended before the paragraph is recorded, so the text length already
// includes it at that point. An empty w:p still yields one mark and one record.
void CImport::EndParagraphSeam() {
    ResumeBookmarkRun();
    AppendChar(u'\n', true);
    if (store_ != nullptr) store_->AddParagraph(ParagraphRecord{}, HostParaFormat{});
}

void CImport::DispatchRowContentSeam() {
    if (!InWordNs(CurrentNs())) return;
    if (CurrentIs(ElementCode::tc)) {
        // A cell holds blocks, so reading returns to the block dispatcher, and a table nested in
        // the cell goes through the same functions again.
        PushHandlerPair(&CImport::DispatchBlockContentSeam, &CImport::EndCellSeam);
    } else if (CurrentIs(ElementCode::sdt)) {
        MatchContainers(&CImport::OnSdtCellChild);
    } else if (CurrentIs(ElementCode::customXml)) {
        PushHandlerPair(&CImport::DispatchRowContentSeam, &CImport::PopHandler);
    }
}

void CImport::EndRunSeam() {
    FlushCharFormatSeam(0);
}

void CImport::EndCellSeam() {
    // The text length is taken at the end tag, when the cell's content has already been added.
    EndCellFieldRun(CurrentTextLength());
}

void CImport::DispatchTableContentSeam() {
    if (!InWordNs(CurrentNs())) return;
    if (CurrentIs(ElementCode::tr)) {
        PushHandlerPair(&CImport::DispatchRowContentSeam, &CImport::PopHandler);
    } else if (CurrentIs(ElementCode::sdt)) {
        MatchContainers(&CImport::OnSdtRowChild);
    } else if (CurrentIs(ElementCode::customXml)) {
        PushHandlerPair(&CImport::DispatchTableContentSeam, &CImport::PopHandler);
    }
}

void CImport::OnDrawingChildSeam() {}

void CImport::EndDrawingSeam() {}

void CImport::MarkParagraphRevisionSeam(uint32_t) {}

void CImport::SetRowRevisionSeam(const RevisionMark&) {}

void CImport::UpdateTablePositionSeam(std::array<uint32_t, 8>&) {}

uint32_t CImport::SectionPageNumberFormatSeam() const {
    return 63;
}

uint32_t CImport::SectionPageNumberStartSeam() const {
    return 0;
}

uint16_t CImport::LastParagraphStyleSeam() const {
    return 0;
}

uint32_t CImport::TableLevelValueSeam() const {
    return 0;
}

// The table dispatchers above only walk down to the cells' content and create no table record,
// hence the constant answer.
bool CImport::StoreHasTableSeam() const {
    return false;
}

std::u16string CImport::DocumentBaseSeam() const {
    return std::u16string();
}

}  // namespace mw
