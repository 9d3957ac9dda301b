// The bookmark that a bookmark field writes at its start: the name from the
// field's data record, checked against the record's bytes, made unique and
// visible like every exported bookmark name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "host/le_bytes.h"
#include "xml/zel_dom_tree.h"

namespace {

using mw::CExporter;
using mw::CZelDomTree;
using mw::DomNode;

// A field data record: 10 bytes of head, the u32 byte length `declared`, then
// the UTF-16 units of `name` (and a terminator when `terminate`).
std::vector<uint8_t> FieldRecord(std::u16string_view name, bool terminate, int64_t declared = -1) {
    std::vector<uint8_t> r(14 + 2 * (name.size() + (terminate ? 1 : 0)), 0);
    const uint32_t bytes = uint32_t(declared >= 0 ? declared : int64_t(r.size() - 14));
    mw::hostfmt::St32(r.data() + 10, bytes);
    for (size_t i = 0; i < name.size(); ++i) mw::hostfmt::St16(r.data() + 14 + 2 * i, name[i]);
    return r;
}

TEST(FieldBookmark, NamesAreCheckedAgainstTheRecordAndMadeUnique) {
    CExporter exporter(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr);
    std::shared_ptr<CZelDomTree> tree;
    CZelDomTree::Create(tree, nullptr);
    CZelDomTree::AddRootElement(tree.get(), mw::ElementCode::document, u"w", mw::kWordNamespace, {},
                                nullptr);
    DomNode* p = mw::AddW(tree.get(), mw::ElementCode::p);

    struct Case {
        std::vector<uint8_t> record;
        uint32_t result;
    };
    const Case cases[] = {
        {FieldRecord(u"Target", true), 1},
        {FieldRecord(u"Target", true), 1},      // a duplicate gets a prefix
        {FieldRecord(u"_GoBack", true), 1},     // hidden names are made visible
        {FieldRecord(u"", true), 0},            // no name
        {FieldRecord(u"Open", false), 0},       // no terminator within the length
        {FieldRecord(u"Long", true, 4096), 0},  // a length beyond the record
        {FieldRecord(u"Zero", true, 0), 0},     // no length
        {std::vector<uint8_t>(12, 0), 0},       // no room for the name
    };
    uint32_t lastId = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(exporter.WriteFieldBookmark(p, c.record.data(), c.record.size()), c.result);
        if (c.result) {
            EXPECT_GT(exporter.fieldBookmarkId, lastId);
            lastId = exporter.fieldBookmarkId;
        }
    }
    EXPECT_EQ(exporter.WriteFieldBookmark(p, nullptr, 0), 0u);
    EXPECT_EQ(exporter.context.idCounter, 3u);

    CZelDomTree::Finish(tree.get());
    std::string xml;
    CZelDomTree::SaveToStream(tree.get(), xml);
    EXPECT_NE(xml.find("<w:bookmarkStart w:id=\"1\" w:name=\"Target\"/>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<w:bookmarkStart w:id=\"2\" w:name=\"mvbm_1_Target\"/>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<w:bookmarkStart w:id=\"3\" w:name=\"mvbm_2__GoBack\"/>"),
              std::string::npos)
        << xml;
    // Each bookmark follows the (empty) run opened for it.
    size_t runs = 0;
    for (size_t at = xml.find("<w:r"); at != std::string::npos; at = xml.find("<w:r", at + 1))
        runs += xml.compare(at, 5, "<w:r>") == 0 || xml.compare(at, 6, "<w:r/>") == 0;
    EXPECT_EQ(runs, 3u) << xml;
}

}  // namespace
