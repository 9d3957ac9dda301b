// An import object for the tests of range markers, fields and content
// controls that look at the text store itself: it parses a body's content
// through the import's structure and content passes into one text store, and
// gives access to the store's text, runs and attribute records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/core/cimport.h"

namespace mwtest {

class FieldHarness : public mw::CImport {
  public:
    // `hostFlags` as the host's parameter record gives them; `keywords` the
    // field keyword list (consecutive NUL-terminated strings), or null.
    explicit FieldHarness(uint32_t hostFlags = 0, const char16_t* keywords = nullptr,
                          uint32_t storyKind = mw::kStoryMain);

    // Parses <w:document><w:body>`body`</w:body></w:document> (namespaces w,
    // r, w14 and w15 declared) in both passes.
    void Parse(const std::u16string& body);
    void AddRelationship(const std::u16string& id, const std::u16string& target, bool hyperlink,
                         bool external);

    std::u16string Text() const { return store_->text; }
    const mw::TextStore& Store() const { return *store_; }
    // The run covering 1-based position `pos`, or null.
    const mw::TextRun* RunAt(uint32_t pos) const;
    // The runs that carry attribute id `id`, in order.
    std::vector<mw::TextRun> RunsOf(uint32_t id) const;
    struct Attribute {
        bool found = false;
        uint8_t kind = 0;
        uint32_t value = 0;
        std::u16string payload;
    };
    Attribute AttributeOf(uint32_t id) const;
    // The ids of all attribute records (kinds other than 0), in order.
    std::vector<uint32_t> AttributeIds() const;

    // The state of the field, content-control and revision readers.
    const mw::ImportFields& Fields() const { return fields_; }
    mw::ImportFields& Fields() { return fields_; }
    const mw::ImportContentControls& ContentControls() const { return containers_; }
    const mw::ImportRevisions& Revisions() const { return revisions_; }

    // Structure-pass handlers of the harness.
    void ScanRoot();
    void ScanChild();
    void ContentRoot();
    void ContentBody();

    MW_FILTER_PARAMS params{};
};

}  // namespace mwtest
