/*
 * Checks the sorted tables of element, attribute, namespace, content type and relationship type
 * names together with the functions that search them. A code is the index of its row, so the tests
 * pin table sizes and selected numbers as well as names. The order and the identifiers are checked
 * first, then chosen look-ups with their edge cases. At the end every row, and a set of altered
 * copies of it, is looked up and compared with a plain scan. The namespace look-up gets a further
 * test because its result could depend on the call before.
 */
#include "xml/name_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw {
namespace {

// Compares each row with the one before it, by code units. Strict order also rules out duplicates,
// which would give one name two codes. The key function picks the string out of a row, so one
// template serves both plain string tables and kNamespaceTable.
template <typename Row, typename Key>
void ExpectStrictlySorted(const Row* table, std::size_t count, Key key, const char* what) {
    for (std::size_t i = 1; i < count; ++i) {
        // The views make this a comparison of characters; bare pointers would be compared by
        // address.
        EXPECT_LT(std::u16string_view(key(table[i - 1])), std::u16string_view(key(table[i])))
            << what << " rows " << i - 1 << " and " << i;
    }
}

// The key for tables whose rows are themselves strings.
const char16_t* Self(const char16_t* s) {
    return s;
}

// The counts are literals on purpose: a row added in sorted position shifts the code of each row
// after it, and with it the numbers expected in the tests below.
TEST(NameTablesTest, TablesAreStrictlySortedWithTheirCounts) {
    EXPECT_EQ(552u, std::size(kElementNames));
    EXPECT_EQ(438u, std::size(kAttributeNames));
    EXPECT_EQ(80u, std::size(kNamespaceTable));
    EXPECT_EQ(84u, std::size(kContentTypeNames));
    EXPECT_EQ(153u, std::size(kRelationshipTypeNames));
    ExpectStrictlySorted(kElementNames, std::size(kElementNames), Self, "elements");
    ExpectStrictlySorted(kAttributeNames, std::size(kAttributeNames), Self, "attributes");
    ExpectStrictlySorted(
        kNamespaceTable, std::size(kNamespaceTable), [](const NamespaceRow& r) { return r.uri; },
        "namespaces");
    ExpectStrictlySorted(kContentTypeNames, std::size(kContentTypeNames), Self, "content types");
    ExpectStrictlySorted(kRelationshipTypeNames, std::size(kRelationshipTypeNames), Self,
                         "relationship types");
}

// The enumerators of the element and attribute codes are the names themselves
// (a keyword with a trailing underscore); a mismatch in the list would show here.
std::vector<std::u16string> Identifiers(const std::vector<const char*>& ids) {
    std::vector<std::u16string> out;
    for (const char* id : ids) {
        std::u16string s(id, id + std::char_traits<char>::length(id));
        if (!s.empty() && s.back() == u'_') s.pop_back();
        out.push_back(s);
    }
    return out;
}

TEST(NameTablesTest, ElementAndAttributeIdentifiersMatchTheirNames) {
    // The macro turns each entry of the list into the text of its identifier and ignores the name
    // beside it. The included file thus expands to the initialisers of the vector, in the order of
    // the codes.
    const auto elements = Identifiers({
#define MW_ELEMENT(id, name) #id,
#include "xml/element_names.inc"
#undef MW_ELEMENT
    });
    // Fatal, because the loop below indexes kElementNames by the size of this list and could
    // otherwise run past its end.
    ASSERT_EQ(kElementNameCount, elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i], kElementNames[i]);
    const auto attributes = Identifiers({
#define MW_ATTRIBUTE(id, name) #id,
#include "xml/attribute_names.inc"
#undef MW_ATTRIBUTE
    });
    ASSERT_EQ(kAttributeNameCount, attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        EXPECT_EQ(attributes[i], kAttributeNames[i]);
    }
}

TEST(NameTablesTest, SpotChecksOfCodes) {
    // Codes 0 and 551 are the two ends of the 552 element rows.
    EXPECT_EQ(0, static_cast<int>(FindElementCode(u"AlternateContent")));
    EXPECT_EQ(551, static_cast<int>(FindElementCode(u"xfrm")));
    EXPECT_EQ(ElementCode::xfrm, FindElementCode(u"xfrm"));
    EXPECT_EQ(ElementCode::sp3d, static_cast<ElementCode>(444));
    EXPECT_EQ(ElementCode::spPr, FindElementCode(u"spPr"));
    EXPECT_EQ(ElementCode::default_, FindElementCode(u"default"));
    EXPECT_EQ(433, static_cast<int>(FindAttributeCode(u"xmlns")));
    // The last of the 438 attribute rows.
    EXPECT_EQ(437, static_cast<int>(FindAttributeCode(u"zOrder")));
    EXPECT_EQ(AttributeCode::class_, FindAttributeCode(u"class"));
    EXPECT_EQ(u"tblPr", ElementName(ElementCode::tblPr));
    EXPECT_EQ(u"val", AttributeName(AttributeCode::val));
}

TEST(NameTablesTest, LookupsAreExactAndCaseSensitive) {
    // Names that differ only in case are separate rows with separate codes, so a look-up that
    // folded case would merge them.
    EXPECT_NE(FindAttributeCode(u"Id"), FindAttributeCode(u"id"));
    EXPECT_EQ(AttributeCode::Id, FindAttributeCode(u"Id"));
    EXPECT_EQ(AttributeCode::id, FindAttributeCode(u"id"));
    EXPECT_EQ(ElementCode::checkBox, FindElementCode(u"checkBox"));
    EXPECT_EQ(ElementCode::checkbox, FindElementCode(u"checkbox"));
    EXPECT_EQ(AttributeCode::addlXml, FindAttributeCode(u"addlXml"));
    EXPECT_EQ(AttributeCode::addlxml, FindAttributeCode(u"addlxml"));
    // Prefixed, cut short, extended or empty names are not found.
    for (std::u16string_view name : {u"w:p", u"xfr", u"xfrmx", u"", u"CheckBox", u"zzzz", u"A"}) {
        // The message narrows the name, which is harmless because the probes are ASCII.
        EXPECT_EQ(kNoElement, FindElementCode(name)) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(kNoAttribute, FindAttributeCode(u"ZOrder"));
    // A counted key: only the given characters take part.
    const std::u16string_view counted(u"tblPrEx", 5);
    // The first five units of "tblPrEx" are "tblPr". A search that read on to the terminator would
    // look for the longer name.
    EXPECT_EQ(ElementCode::tblPr, FindElementCode(counted));
    // Out-of-range codes give empty names.
    EXPECT_TRUE(ElementName(kNoElement).empty());
    EXPECT_TRUE(ElementName(kDocumentNodeCode).empty());
    // 438 is one past the last attribute code, 437.
    EXPECT_TRUE(AttributeName(static_cast<AttributeCode>(438)).empty());
}

TEST(NameTablesTest, NamespacesAndPrefixes) {
    const NamespaceId strictW =
        FindNamespaceId(u"http://purl.oclc.org/ooxml/wordprocessingml/main");
    const NamespaceId transitionalW =
        FindNamespaceId(u"http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    EXPECT_EQ(21, static_cast<int>(strictW));
    EXPECT_EQ(66, static_cast<int>(transitionalW));
    EXPECT_EQ(NamespaceId::kStrictWordprocessingmlMain, strictW);
    EXPECT_EQ(NamespaceId::kWordprocessingmlMain, transitionalW);
    EXPECT_EQ(std::u16string_view(u"w"), NamespacePrefix(strictW));
    EXPECT_EQ(std::u16string_view(u"w"), NamespacePrefix(transitionalW));
    // Some namespaces have no prefix and give null, so callers must test for it before making a
    // view of the result.
    EXPECT_EQ(nullptr, NamespacePrefix(NamespaceId::kPackageContentTypes));
    EXPECT_EQ(nullptr, NamespacePrefix(NamespaceId::kPackageRelationships));
    EXPECT_EQ(std::u16string_view(u"mc"), NamespacePrefix(NamespaceId::kMarkupCompatibility));
    EXPECT_EQ(std::u16string_view(u"xml"), NamespacePrefix(NamespaceId::kXml));
    EXPECT_EQ(std::u16string_view(u"v"), NamespacePrefix(NamespaceId::kUrnVml));
    EXPECT_EQ(std::u16string_view(u"mv26"), NamespacePrefix(NamespaceId::kMv2600));
    EXPECT_EQ(std::u16string_view(u"w16cex"), NamespacePrefix(NamespaceId::kWord2018WordmlCex));
    // Going from id to URI and back must return to the same row.
    EXPECT_EQ(NamespaceId::kMv1900, FindNamespaceId(NamespaceUri(NamespaceId::kMv1900)));
    EXPECT_EQ(u"http://www.w3.org/XML/1998/namespace", NamespaceUri(NamespaceId::kXml));
    EXPECT_EQ(kNoNamespace, FindNamespaceId(u"http://example.com/"));
    // The not-found id can be passed on directly: it gives null instead of reading outside the
    // table.
    EXPECT_EQ(nullptr, NamespacePrefix(kNoNamespace));
    // Strict and Transitional rows of one schema share their prefix.
    EXPECT_EQ(std::u16string_view(NamespacePrefix(NamespaceId::kStrictDrawingmlMain)),
              NamespacePrefix(NamespaceId::kDrawingmlMain));
    int prefixed = 0;
    // Each comparison adds 0 or 1, which counts the rows that have a prefix.
    for (const NamespaceRow& row : kNamespaceTable) prefixed += row.prefix != nullptr;
    EXPECT_EQ(39, prefixed);
}

TEST(NameTablesTest, ContentTypes) {
    const ContentTypeId jpg = FindContentTypeId(u"image/jpg");
    // The find gives the row of the exact spelling, 58 for "image/jpg", and normalising moves that
    // alias to 57. LookupContentType gives the normalised id in one call.
    EXPECT_EQ(58, static_cast<int>(jpg));
    EXPECT_EQ(57, static_cast<int>(NormaliseContentTypeId(jpg)));
    EXPECT_EQ(ContentTypeId::kImageJpeg, LookupContentType(u"image/jpg"));
    EXPECT_EQ(ContentTypeId::kImagePng, LookupContentType(u"image/x-png"));
    EXPECT_EQ(ContentTypeId::kImagePng, LookupContentType(u"image/.png"));
    // An alias may also join a different format: avif is treated as heic.
    EXPECT_EQ(ContentTypeId::kImageHeic, LookupContentType(u"image/avif"));
    EXPECT_EQ(ContentTypeId::kImageVndMsDds, LookupContentType(u"image/vnd-ms.dds"));
    EXPECT_EQ(ContentTypeId::kImageXWmf, LookupContentType(u"image/wmf"));
    EXPECT_EQ(ContentTypeId::kImageXIcon, LookupContentType(u"image/vnd.microsoft.icon"));
    EXPECT_EQ(ContentTypeId::kWmlDocumentMain,
              LookupContentType(u"application/vnd.openxmlformats-officedocument.wordprocessingml."
                                u"document.main+xml"));
    // Content types are matched by exact case, so a caller must supply the spelling used in the
    // table.
    EXPECT_EQ(kNoContentType, FindContentTypeId(u"image/JPG"));
    EXPECT_EQ(kNoContentType, LookupContentType(u"image/xyz"));
    // image_types_test.cpp expects the same numbers for png, 63, and wmf, 80, so a shift of the
    // rows shows in both.
    EXPECT_EQ(63, static_cast<int>(ContentTypeId::kImagePng));
    EXPECT_EQ(64, static_cast<int>(ContentTypeId::kImageSvg));
    EXPECT_EQ(80, static_cast<int>(ContentTypeId::kImageXWmf));
    EXPECT_EQ(83, static_cast<int>(ContentTypeId::kTextXml));
    EXPECT_EQ(u"text/xml", ContentTypeName(ContentTypeId::kTextXml));
}

TEST(NameTablesTest, RelationshipTypes) {
    const std::u16string_view t =
        u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    EXPECT_EQ(RelationshipTypeId::kImage, FindRelationshipTypeId(std::u16string(t) + u"image"));
    EXPECT_EQ(112, static_cast<int>(RelationshipTypeId::kImage));
    EXPECT_EQ(32, static_cast<int>(RelationshipTypeId::kStrictImage));
    EXPECT_EQ(91, static_cast<int>(RelationshipTypeId::kCustomXml));
    EXPECT_EQ(120, static_cast<int>(RelationshipTypeId::kOleObject));
    EXPECT_EQ(151, static_cast<int>(RelationshipTypeId::kPackageMetadataCoreProperties));
    EXPECT_EQ(68, static_cast<int>(RelationshipTypeId::kOffice2006StylesWithtEffects));
    EXPECT_EQ(73, static_cast<int>(RelationshipTypeId::kOffice2007StylesWithEffects));
    // Rows 115 and 147 differ only in the case of one letter.
    EXPECT_EQ(115, static_cast<int>(FindRelationshipTypeId(
                       u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                       u"metadata/core-properties")));
    // The upper-case D of "officeDocument" is 0x44 and sorts before the lower-case d, 0x64. That
    // puts this spelling 32 rows after the other.
    EXPECT_EQ(147, static_cast<int>(FindRelationshipTypeId(
                       u"http://schemas.openxmlformats.org/officedocument/2006/relationships/"
                       u"metadata/core-properties")));
    EXPECT_EQ(kNoRelationshipType, FindRelationshipTypeId(std::u16string(t) + u"Image"));
    // The common start of the URIs is not a row, so a partial match must not count.
    EXPECT_EQ(kNoRelationshipType, FindRelationshipTypeId(t));
    EXPECT_EQ(std::u16string(t) + u"styles", RelationshipTypeUri(RelationshipTypeId::kStyles));
}

// Every look-up gives what a plain scan of its table gives: each row is
// found at its own code, and near misses of a row (cut short, extended, one
// unit changed, an ASCII letter's case changed) are found only when they are
// themselves rows.
struct LookupCase {
    const char* table;
    std::vector<std::u16string_view> rows;
    int32_t (*find)(std::u16string_view);
};

// Taking the array by reference lets the compiler supply its length. The views refer to the
// strings of the table and copy nothing.
template <typename Row, std::size_t N, typename Key>
std::vector<std::u16string_view> Rows(const Row (&table)[N], Key key) {
    std::vector<std::u16string_view> out;
    for (const Row& row : table) out.emplace_back(key(row));
    return out;
}

// Needs a row of at least one unit, since s.size() - 1 would wrap for an empty one. It gives six
// to nine strings: three by length, then one or two for each of the first, middle and last
// positions. For very short rows these positions coincide and strings repeat.
std::vector<std::u16string> NearMisses(std::u16string_view row) {
    std::vector<std::u16string> out;
    const std::u16string s(row);
    out.push_back(s.substr(0, s.size() - 1));
    out.push_back(s + u"x");
    out.push_back(u"x" + s);
    for (std::size_t at : {std::size_t{0}, s.size() / 2, s.size() - 1}) {
        std::u16string changed = s;
        // Flipping the lowest bit gives a close neighbour in the sort order, such as "q" for "p"
        // (0x70 to 0x71).
        changed[at] = static_cast<char16_t>(changed[at] ^ 1);
        out.push_back(changed);
        changed = s;
        const char16_t c = changed[at];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            // Bit 0x20 is the only difference between the cases of an ASCII letter: "I" is 0x49
            // and "i" is 0x69.
            changed[at] = static_cast<char16_t>(c ^ 0x20);
            out.push_back(changed);
        }
    }
    return out;
}

TEST(NameTablesTest, LookupsAgreeWithAScanOfTheirTable) {
    const LookupCase cases[] = {
        {"elements", Rows(kElementNames, Self),
         [](std::u16string_view s) { return static_cast<int32_t>(FindElementCode(s)); }},
        {"attributes", Rows(kAttributeNames, Self),
         [](std::u16string_view s) { return static_cast<int32_t>(FindAttributeCode(s)); }},
        {"namespaces", Rows(kNamespaceTable, [](const NamespaceRow& r) { return r.uri; }),
         [](std::u16string_view s) { return static_cast<int32_t>(FindNamespaceId(s)); }},
        {"content types", Rows(kContentTypeNames, Self),
         [](std::u16string_view s) { return static_cast<int32_t>(FindContentTypeId(s)); }},
        {"relationship types", Rows(kRelationshipTypeNames, Self),
         [](std::u16string_view s) { return static_cast<int32_t>(FindRelationshipTypeId(s)); }},
    };
    for (const LookupCase& c : cases) {
        // The reference result: the first equal row, or -1. An altered name may be a real row, as
        // "Id" becomes "id", so misses are compared with this scan and not with a fixed -1.
        auto scan = [&c](std::u16string_view name) {
            for (std::size_t i = 0; i < c.rows.size(); ++i)
                if (c.rows[i] == name) return static_cast<int32_t>(i);
            return int32_t{-1};
        };
        // This also requires the not-found value of each table to be -1 as an integer.
        EXPECT_EQ(-1, c.find(u"")) << c.table;
        // A very long key must simply miss.
        EXPECT_EQ(-1, c.find(std::u16string(5000, u'a'))) << c.table;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // Fatal, so a broken table stops the test at its first bad row instead of reporting
            // hundreds.
            ASSERT_EQ(static_cast<int32_t>(i), c.find(c.rows[i])) << c.table << " row " << i;
            // A name inside a longer text: only the counted units take part.
            const std::u16string padded = std::u16string(c.rows[i]) + u"tail";
            EXPECT_EQ(static_cast<int32_t>(i),
                      c.find(std::u16string_view(padded.data(), c.rows[i].size())));
            for (const std::u16string& miss : NearMisses(c.rows[i])) {
                EXPECT_EQ(scan(miss), c.find(miss)) << c.table << " near row " << i;
            }
        }
    }
}

// The namespace look-up remembers the last URI found: any sequence of
// look-ups, near misses of the remembered URI included, gives what a plain
// scan of the table gives.
TEST(NameTablesTest, NamespaceLookupAfterAnyPrevious) {
    auto scan = [](std::u16string_view uri) {
        for (std::size_t i = 0; i < kNamespaceCount; ++i)
            if (uri == kNamespaceTable[i].uri) return static_cast<NamespaceId>(i);
        return kNoNamespace;
    };
    // Positions matter below: 0 is the empty string, 1 an unknown URI, 2 the first row and 3 that
    // row cut short by one unit. With 80 rows there are 2 + 3 * 80 = 242 probes.
    std::vector<std::u16string> probes = {u"", u"http://example.com/"};
    for (std::size_t i = 0; i < kNamespaceCount; ++i) {
        const std::u16string uri = kNamespaceTable[i].uri;
        probes.push_back(uri);
        probes.push_back(uri.substr(0, uri.size() - 1));  // a prefix
        probes.push_back(uri + u"/");                     // an extension
    }
    for (const std::u16string& first : probes) {
        // The second look-up is in turn a known row, a near miss of it, the first URI again and
        // the empty string. That gives repeats, changes and misses after each possible first call.
        for (const std::u16string& second : {probes[2], probes[3], first, probes[0]}) {
            // The result is dropped; the call only sets what the look-up remembers.
            FindNamespaceId(first);
            EXPECT_EQ(scan(second), FindNamespaceId(second));
            // Asking for the first URI again shows that the look-up between, found or not, left no
            // wrong answer behind.
            EXPECT_EQ(scan(first), FindNamespaceId(first));
        }
    }
}

}  // namespace
}  // namespace mw
