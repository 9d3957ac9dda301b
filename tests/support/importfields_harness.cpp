/*
 * Runs the import object's own element handlers over a body given as a string, with no package
 * involved, and exposes the text store they fill. The constructor prepares the state for one
 * story; Parse then reads the same XML twice, first for structure and then for content. In each
 * pass a root handler pushes a child handler, which passes the children of w:body on to the
 * import's block handlers. Relationships go in before Parse, because all reading happens there.
 */
#include "support/importfields_harness.h"

#include <cstring>

#include "host/le_bytes.h"

namespace mwtest {

using mw::CImport;
using mw::ElementCode;
using mw::ElementHandler;

namespace {

const std::u16string kDocStart =
    u"<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main' "
    u"xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships' "
    u"xmlns:w14='http://schemas.microsoft.com/office/word/2010/wordml' "
    u"xmlns:w15='http://schemas.microsoft.com/office/word/2012/wordml'><w:body>";
const std::u16string kDocEnd = u"</w:body></w:document>";

}  // namespace

FieldHarness::FieldHarness(uint32_t hostFlags, const char16_t* keywords, uint32_t storyKind)
    : CImport(mw::ImportArguments{}) {
    params.hostFlags = hostFlags;
    params.fieldKeywords = keywords;
    // The base class is constructed before `params`, a member of this class, so the pointer is set
    // here, once the fields are filled. It points into this object.
    filterParams_ = &params;
    MarkListedFieldKinds();
    storyKind_ = storyKind;
    if (storyKind == mw::kStoryHeaderFooter) sections_.Records().resize(1);
    CreateXmlWriter();
    startDocument();
    fonts_.SetupDefaultFonts(styleCharAttrs_);
    NewTextStore();
}

void FieldHarness::AddRelationship(const std::u16string& id, const std::u16string& target,
                                   bool hyperlink, bool external) {
    mw::RelationshipRecord r;
    r.id = id;
    r.target = target;
    r.type = static_cast<int32_t>(hyperlink ? mw::RelationshipTypeId::kHyperlink
                                            : mw::RelationshipTypeId::kImage);
    r.targetMode = external ? mw::kTargetExternal : mw::kTargetInternal;
    partRelationships_.push_back(r);
}

void FieldHarness::Parse(const std::u16string& body) {
    const std::u16string xml = kDocStart + body + kDocEnd;
    phase_ = mw::kPhaseStructure;
    // The cast turns a FieldHarness member pointer into a CImport one. Calling it is valid only
    // because the object behind it really is a FieldHarness.
    InstallRootHandler(static_cast<ElementHandler>(&FieldHarness::ScanRoot));
    RunSaxReader(xml);
    phase_ = mw::kPhaseContent;
    InstallRootHandler(static_cast<ElementHandler>(&FieldHarness::ContentRoot));
    RunSaxReader(xml);
    FlushCharFormat(1);
}

void FieldHarness::ScanRoot() {
    while (NextAttribute()) {
    }
    PushHandlerPair(static_cast<ElementHandler>(&FieldHarness::ScanChild), &CImport::PopHandler);
}

// For an element other than w:body no handler pair is pushed.
void FieldHarness::ScanChild() {
    if (CurrentIsW(ElementCode::body)) {
        PushHandlerPair(&CImport::ScanBlockContent, &CImport::PopHandler);
    }
}

void FieldHarness::ContentRoot() {
    while (NextAttribute()) {
    }
    // Clears the content-control position, so that the content pass does not start from where the
    // structure pass stopped.
    containers_.current = nullptr;
    containers_.level = 0;
    containers_.matchCursor = 0;
    PushHandlerPair(static_cast<ElementHandler>(&FieldHarness::ContentBody), &CImport::PopHandler);
}

void FieldHarness::ContentBody() {
    if (CurrentIsW(ElementCode::body)) {
        PushHandlerPair(&CImport::DispatchBlockContent, &CImport::PopHandler);
    }
}

// Zero-length runs are skipped, and the position equal to End() counts as covered. The pointer
// refers into the store's run list, so it may dangle once more text is parsed.
const mw::TextRun* FieldHarness::RunAt(uint32_t pos) const {
    for (const mw::TextRun& r : store_->runs) {
        if (r.length != 0 && pos >= r.start && pos <= r.End()) return &r;
    }
    return nullptr;
}

std::vector<mw::TextRun> FieldHarness::RunsOf(uint32_t id) const {
    std::vector<mw::TextRun> out;
    for (const mw::TextRun& r : store_->runs) {
        if (r.attrId == id) out.push_back(r);
    }
    return out;
}

// Copies the first record with this id; the callback returns false to end the walk there. `found`
// stays false when no record matches.
FieldHarness::Attribute FieldHarness::AttributeOf(uint32_t id) const {
    Attribute a;
    const auto& bytes = store_->attributes2.Bytes();
    store_->attributes2.ForEach([&](size_t at, const mw::HostAttributeRecord& h) {
        if (h.id != id) return true;
        a.found = true;
        a.kind = h.kind;
        a.value = h.value;
        const size_t begin = at + mw::HostAttributeRecord::kHeadSize;
        // Both limits count bytes while the payload is read in 16-bit units: a length of 5 yields
        // two units and drops the odd byte. The second test stops at the end of the buffer if the
        // length reaches beyond it.
        for (size_t i = 0; i + 1 < h.length && begin + i + 1 < bytes.size(); i += 2) {
            a.payload.push_back(static_cast<char16_t>(mw::hostfmt::Ld16(&bytes[begin + i])));
        }
        return false;
    });
    return a;
}

// An id shared by several records appears once for each of them.
std::vector<uint32_t> FieldHarness::AttributeIds() const {
    std::vector<uint32_t> ids;
    store_->attributes2.ForEach([&](size_t, const mw::HostAttributeRecord& h) {
        ids.push_back(h.id);
        return true;
    });
    return ids;
}

}  // namespace mwtest
