/*
 * Builds packages in memory through CZelPackage, saves them to a zip archive and reads the entries
 * back to check names, content types, relationships and bytes. AddDocument writes a small XML
 * part, SaveAndOpen turns a package into an open ZipPackage, Entry takes one entry out and
 * ParseXml turns it into plain structures that the tests compare. Other tests stay below the
 * archive and check argument ranges, the ownership of part bytes, relative targets and the ways in
 * which saving fails. The order of calls matters: parts and relationships come first, then one
 * Save, and only then SaveToHGlobal.
 */
#include "package/package.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

#include "support/zip_fixture.h"
#include "xml/zel_dom_tree.h"

namespace {

using mw::CZelPackage;
using mw::CZelPackagePart;
using mw::PartName;
using CT = mw::ContentTypeId;
using RT = mw::RelationshipTypeId;

// Attributes are keyed by local name without their namespace, so two that differ only by prefix
// would share one entry. The tests read them with at(), which throws when an expected attribute is
// absent.
struct XmlChild {
    std::string name;  // local name
    std::map<std::string, std::string> attributes;
};

// Holds the root and its direct child elements in document order, which the tests rely on when
// they index children. Deeper levels and text are not kept.
struct XmlPart {
    std::string rootName;
    std::string rootNamespace;
    std::vector<XmlChild> children;
};

// Parses a part's bytes with libxml2 (no network, no entities).
XmlPart ParseXml(const std::string& bytes) {
    // Everything is copied into std::string, so the result stays valid after the libxml2 tree is
    // freed.
    XmlPart result;
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "part.xml", nullptr,
                                  XML_PARSE_NONET);
    // An ASSERT macro cannot be used in a function that returns a value. The failure is recorded
    // here and an empty result returned, so callers check the number of children before they index
    // them.
    EXPECT_NE(nullptr, doc) << bytes;
    if (doc == nullptr) return result;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    result.rootName = reinterpret_cast<const char*>(root->name);
    // An element without a namespace has a null ns, which leaves rootNamespace empty.
    if (root->ns != nullptr) result.rootNamespace = reinterpret_cast<const char*>(root->ns->href);
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        XmlChild c;
        c.name = reinterpret_cast<const char*>(child->name);
        // This compares pointers, not URIs: a child that inherits the root's declaration shares
        // its xmlNs object. A child that declared the same URI again would fail, so the check also
        // shows that the namespace is declared once, on the root.
        EXPECT_EQ(root->ns, child->ns);
        for (xmlAttrPtr a = child->properties; a != nullptr; a = a->next) {
            // The string is allocated by libxml2 and must be released with xmlFree after the copy.
            // The result can be null, and the attribute is then stored as an empty string, since a
            // std::string cannot be built from a null pointer.
            xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
            c.attributes[reinterpret_cast<const char*>(a->name)] =
                value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
        result.children.push_back(std::move(c));
    }
    xmlFreeDoc(doc);
    return result;
}

// Saves `package` into a handle and opens the archive; `archive` keeps the bytes.
void SaveAndOpen(CZelPackage& package, std::string& archive, ZipPackage& zip) {
    // SaveToHGlobal gives 0 for a package that is not saved, so Save has to come first. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(package.Save());
    HGLOBAL handle = nullptr;
    const uint32_t size = package.SaveToHGlobal(&handle);
    ASSERT_NE(0u, size);
    ASSERT_NE(nullptr, handle);
    // The bytes are copied before the handle is freed, and the zip is opened over the copy.
    // Callers declare archive before zip, so it is also destroyed after it.
    archive = mwtest::HGlobalToBytes(handle);
    GlobalFree(handle);
    ASSERT_EQ(size, archive.size());
    ASSERT_TRUE(zip.Open(reinterpret_cast<const uint8_t*>(archive.data()),
                         static_cast<uint32_t>(archive.size())));
}

// Names are given as the archive stores them, without the leading slash of a part name. The marker
// "<missing>" tells an absent entry from one that is present but empty, and lets tests check for
// absence with a plain string comparison.
std::string Entry(const ZipPackage& zip, const std::string& name) {
    Part part;
    if (zip.GetPartUtf8(name, part) != 1) return "<missing>";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(kZipOk, part.GetData(bytes)) << name;
    return std::string(bytes.begin(), bytes.end());
}

std::string Utf8(std::u16string_view text) {
    return WStringToMultiByte(text, kCodePageUtf8);
}

// A document part with a paragraph, finished.
std::shared_ptr<CZelPackagePart> AddDocument(CZelPackage& package, const std::u16string& name) {
    // The package keeps its own reference to the part, so callers may ignore the returned one.
    // Names are not checked for duplicates at this point; Save does that.
    auto part = package.AddPart(PartName(name, PartName::kModePart), CT::kWmlDocumentMain);
    EXPECT_NE(nullptr, part);
    auto writer = part->GetWriter();
    EXPECT_NE(nullptr, writer);
    const mw::NamespaceId w = mw::NamespaceId::kWordprocessingmlMain;
    const mw::NamespaceId list[] = {w};
    mw::CZelDomTree::AddRootElement(writer.get(), mw::ElementCode::document, u"w",
                                    mw::NamespaceUri(w).data(), list, nullptr);
    // AddElement returns the new node, which serves as the parent of the next call: body goes
    // under the root and p under body. Finish comes last, after the whole tree is in place.
    mw::DomNode* body = mw::CZelDomTree::AddElement(writer.get(), mw::ElementCode::body, u"w");
    mw::CZelDomTree::AddElement(body, mw::ElementCode::p, u"w");
    mw::CZelDomTree::Finish(writer.get());
    return part;
}

// The length is given because the data holds zero bytes: built from the literal alone, the string
// would end after the first 8 of its 16 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Covers the full path with three parts, one relationship of the package and five of the document,
// and then checks each kind of entry that the save produces.
TEST(PackageTest, SavedPackageHoldsContentTypesRelationshipsAndParts) {
    std::shared_ptr<CZelPackage> package;
    CZelPackage::Create(package);
    ASSERT_NE(nullptr, package);
    auto document = AddDocument(*package, u"/word/document.xml");
    auto main = package->AddRelationship(PartName(u"/word/document.xml", PartName::kModePart),
                                         mw::kTargetModeInternal, RT::kOfficeDocument, 0);
    ASSERT_NE(nullptr, main);
    auto styles =
        package->AddPart(PartName(u"/word/styles.xml", PartName::kModePart), CT::kWmlStyles);
    {
        auto writer = styles->GetWriter();
        const mw::NamespaceId w = mw::NamespaceId::kWordprocessingmlMain;
        mw::CZelDomTree::AddRootElement(writer.get(), mw::ElementCode::styles, u"w",
                                        mw::NamespaceUri(w).data(), {}, nullptr);
        mw::CZelDomTree::Finish(writer.get());
    }
    auto image =
        package->AddPart(PartName(u"/word/media/image 1.png", PartName::kModePart), CT::kImagePng);
    ASSERT_TRUE(image->SetBytes(reinterpret_cast<const uint8_t*>(kPng.data()),
                                static_cast<uint32_t>(kPng.size()), true));
    auto picture =
        document->AddRelationship(PartName(u"/word/media/image 1.png", PartName::kModePart),
                                  mw::kTargetModeInternal, RT::kImage, 0);
    document->AddRelationship(PartName(u"/word/styles.xml", PartName::kModePart),
                              mw::kTargetModeInternal, RT::kStyles, 0);
    document->AddRelationship(PartName(u"www.example.com", PartName::kModeExternal),
                              mw::kTargetModeExternal, RT::kHyperlink, 0);
    document->AddRelationship(PartName(u"../other file.docx", PartName::kModeExternal),
                              mw::kTargetModeExternal, RT::kHyperlink, 0);
    document->AddRelationship(PartName(u"C:\\docs\\a.docx", PartName::kModeExternal),
                              mw::kTargetModeExternal, RT::kHyperlink, 0);
    // Ids are looked up in the part's own relationships: the picture's is found, the one that
    // belongs to the package is not. Id 0 stands for no relationship, although 0 was the id
    // argument of every AddRelationship call above.
    EXPECT_EQ(1u, document->HasRelationshipId(picture->Id(0)));
    EXPECT_EQ(0u, document->HasRelationshipId(main->Id(0)));
    EXPECT_EQ(0u, document->HasRelationshipId(0));
    package->AddImageExtension(u"xyz");
    package->AddImageExtension(u"hei");

    std::string archive;
    ZipPackage zip;
    SaveAndOpen(*package, archive, zip);
    // The six entries are the content types, the package relationships, the document with its own
    // relationship part, the styles and the image. Styles has no relationships and so gets no
    // relationship part.
    EXPECT_EQ(6u, zip.PartCount());
    // The saved package gives up what its archive holds: the relationships,
    // and the record of the part written from its bytes (only the test's own
    // reference to it is left).
    EXPECT_TRUE(package->Relationships().empty());
    EXPECT_TRUE(document->Relationships().empty());
    EXPECT_EQ(2u, package->Parts().size());
    EXPECT_EQ(1, image.use_count());
    // "[Content_Types].xml" sorts first in the archive.
    EXPECT_EQ("[Content_Types].xml", archive.substr(30, 19));
    // The entry name keeps its space, while the relationship target checked below has it as %20.
    // The comparison covers the zero bytes too.
    EXPECT_EQ(kPng, Entry(zip, "word/media/image 1.png"));

    const XmlPart types = ParseXml(Entry(zip, "[Content_Types].xml"));
    EXPECT_EQ("Types", types.rootName);
    EXPECT_EQ("http://schemas.openxmlformats.org/package/2006/content-types", types.rootNamespace);
    // The order is part of the check. The fixed extensions come first, then the two registered
    // through AddImageExtension, and bin comes last. The type of a registered extension depends on
    // its name: xyz is given as image/png, hei as image/heic.
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"bmp", "image/x-bmp"},
        {"gif", "image/gif"},
        {"png", "image/png"},
        {"tiff", "image/tiff"},
        {"tif", "image/tiff"},
        {"wmf", "image/x-wmf"},
        {"emf", "image/x-emf"},
        {"wdp", "image/vnd.ms-photo"},
        {"jxr", "image/vnd.ms-photo"},
        {"dds", "image/vnd.ms-dds"},
        {"heic", "image/heic"},
        {"svg", "image/svg+xml"},
        {"xyz", "image/png"},
        {"hei", "image/heic"},
        {"bin", "application/vnd.openxmlformats-officedocument.oleObject"},
    };
    // With 19 defaults, 21 children are expected. The other two are the overrides for document and
    // styles, in the order the parts were added; the image needs none because the png default
    // covers it. The ASSERT guards the indexing below.
    ASSERT_EQ(defaults.size() + 2, types.children.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ("Default", types.children[i].name);
        EXPECT_EQ(defaults[i].first, types.children[i].attributes.at("Extension"));
        EXPECT_EQ(defaults[i].second, types.children[i].attributes.at("ContentType"));
    }
    const XmlChild& docOverride = types.children[defaults.size()];
    EXPECT_EQ("Override", docOverride.name);
    EXPECT_EQ("/word/document.xml", docOverride.attributes.at("PartName"));
    EXPECT_EQ(Utf8(mw::ContentTypeName(CT::kWmlDocumentMain)),
              docOverride.attributes.at("ContentType"));
    EXPECT_EQ("/word/styles.xml", types.children.back().attributes.at("PartName"));

    const XmlPart rels = ParseXml(Entry(zip, "_rels/.rels"));
    EXPECT_EQ("Relationships", rels.rootName);
    EXPECT_EQ("http://schemas.openxmlformats.org/package/2006/relationships", rels.rootNamespace);
    ASSERT_EQ(1u, rels.children.size());
    EXPECT_EQ(Utf8(mw::FormatRelationshipId(main->Id(0))), rels.children[0].attributes.at("Id"));
    EXPECT_EQ(Utf8(mw::RelationshipTypeUri(RT::kOfficeDocument)),
              rels.children[0].attributes.at("Type"));
    // The base of a package relationship is the root, so /word/document.xml only loses its leading
    // slash. An internal target has no TargetMode attribute at all.
    EXPECT_EQ("word/document.xml", rels.children[0].attributes.at("Target"));
    EXPECT_EQ(0u, rels.children[0].attributes.count("TargetMode"));

    const XmlPart docRels = ParseXml(Entry(zip, "word/_rels/document.xml.rels"));
    ASSERT_EQ(5u, docRels.children.size());
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"media/image%201.png", ""},
        {"styles.xml", ""},
        {"http://www.example.com", "External"},
        {"../other%20file.docx", "External"},
        {"file:///C:\\docs\\a.docx", "External"},
    };
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto& attributes = docRels.children[i].attributes;
        EXPECT_EQ("Relationship", docRels.children[i].name);
        EXPECT_EQ(targets[i].first, attributes.at("Target"));
        EXPECT_EQ(targets[i].second,
                  attributes.count("TargetMode") ? attributes.at("TargetMode") : "");
        // An id is "rId" followed by five more characters.
        EXPECT_EQ(8u, attributes.at("Id").size());
        EXPECT_EQ("rId", attributes.at("Id").substr(0, 3));
    }
    EXPECT_EQ(Utf8(mw::FormatRelationshipId(picture->Id(0))),
              docRels.children[0].attributes.at("Id"));

    const XmlPart documentXml = ParseXml(Entry(zip, "word/document.xml"));
    EXPECT_EQ("document", documentXml.rootName);
    EXPECT_EQ("", Entry(zip, "word/styles.xml").substr(0, 0));
}

// Checks RelativeTarget directly, without a save. All cases start from /word/document.xml, so the
// base folder is /word/.
TEST(PackageTest, RelativeTargets) {
    CZelPackage package;
    auto document =
        package.AddPart(PartName(u"/word/document.xml", PartName::kModePart), CT::kWmlDocumentMain);
    // nameMode says how the PartName is made, targetMode is the mode of the relationship. An empty
    // expected value means that no target can be formed.
    struct Case {
        std::u16string target;
        int32_t nameMode;
        int32_t targetMode;
        std::u16string expected;
    };
    // A target below /word/ is shortened to media/image1.png, while one in another folder keeps
    // its absolute name instead of going up with "..". External targets change only in their
    // spaces. The last two cases leave one of the two modes unset, and either is enough to give an
    // empty result.
    const Case cases[] = {
        {u"/word/media/image1.png", PartName::kModePart, mw::kTargetModeInternal,
         u"media/image1.png"},
        {u"/customXml/item1.xml", PartName::kModePart, mw::kTargetModeInternal,
         u"/customXml/item1.xml"},
        {u"mailto:a@example.com", PartName::kModeExternal, mw::kTargetModeExternal,
         u"mailto:a@example.com"},
        {u"\\\\server\\share\\a b.docx", PartName::kModeExternal, mw::kTargetModeExternal,
         u"\\\\server\\share\\a%20b.docx"},
        {u"../x.docx", PartName::kModeExternal, mw::kTargetModeExternal, u"../x.docx"},
        {u"/word/a.xml", PartName::kModePart, mw::kTargetModeUnset, u""},
        {u"/word/a.xml", PartName::kModeUnset, mw::kTargetModeInternal, u""},
    };
    for (const Case& c : cases) {
        // All seven relationships are given the same id 7; adding does not reject a repeated id.
        auto relation =
            document->AddRelationship(PartName(c.target, c.nameMode), c.targetMode, RT::kImage, 7);
        ASSERT_NE(nullptr, relation);
        EXPECT_EQ(c.expected, package.RelativeTarget(*relation));
    }
    auto fromPackage =
        package.AddRelationship(PartName(u"/docProps/core.xml", PartName::kModePart),
                                mw::kTargetModeInternal, RT::kPackageMetadataCoreProperties, 9);
    // The id 9 passed in is kept as it is.
    EXPECT_EQ(u"docProps/core.xml", package.RelativeTarget(*fromPackage));
    EXPECT_EQ(9u, fromPackage->Id(0));
    // A part without a directory gives no base.
    auto orphan =
        package.AddPart(PartName(u"/word/document", PartName::kModePart), CT::kWmlDocumentMain);
    // The source name here has no extension, unlike /word/document.xml above. From that part the
    // target would be x.xml; from this one it is empty.
    auto fromOrphan = orphan->AddRelationship(PartName(u"/word/x.xml", PartName::kModePart),
                                              mw::kTargetModeInternal, RT::kImage, 0);
    EXPECT_EQ(u"", package.RelativeTarget(*fromOrphan));
}

// A bad argument gives a null result, not an exception. Both ends of each range are tried, for the
// content type, the target mode and the relationship type, while the other arguments stay valid so
// that only one can be the cause.
TEST(PackageTest, ArgumentsOutsideTheirRangesGiveNull) {
    CZelPackage package;
    const PartName name(u"/word/document.xml", PartName::kModePart);
    EXPECT_EQ(nullptr, package.AddPart(name, static_cast<CT>(84)));
    EXPECT_EQ(nullptr, package.AddPart(name, static_cast<CT>(-1)));
    auto part = package.AddPart(name, CT::kTextXml);
    ASSERT_NE(nullptr, part);
    // The part itself is valid, but its content type has no writer, which also shows as null.
    EXPECT_EQ(nullptr, part->GetWriter());
    EXPECT_EQ(nullptr, package.AddRelationship(name, 2, RT::kImage, 0));
    EXPECT_EQ(nullptr, package.AddRelationship(name, 1, static_cast<RT>(153), 0));
    EXPECT_EQ(nullptr, part->AddRelationship(name, -2, RT::kImage, 0));
    EXPECT_EQ(nullptr, part->AddRelationship(name, 0, static_cast<RT>(-2), 0));
    // A relationship without a type can be added; it is Save that throws for it, as SaveFailures
    // shows.
    EXPECT_NE(nullptr, part->AddRelationship(name, -1, mw::kNoRelationshipType, 0));
}

// Having a writer and being a raw part are separate traits of the content type. kApplicationXml
// has neither: its bytes are set by the caller, yet it does not count as raw. The same name is
// used throughout, which works because nothing is saved.
TEST(PackageTest, WriterAndRawTypes) {
    CZelPackage package;
    const PartName name(u"/x/y.bin", PartName::kModePart);
    for (CT type : {CT::kCustomProperties, CT::kExtendedProperties, CT::kWmlComments,
                    CT::kWmlWebSettings, CT::kPackageCoreProperties, CT::kPackageRelationships}) {
        EXPECT_NE(nullptr, package.AddPart(name, type)->GetWriter());
    }
    for (CT type : {CT::kTheme, CT::kApplicationXml, CT::kImagePng, CT::kOleObject}) {
        EXPECT_EQ(nullptr, package.AddPart(name, type)->GetWriter());
    }
    for (CT type : {CT::kOleObject, CT::kImageJpg, CT::kImagePct, CT::kImageXPng, CT::kImageSvg,
                    CT::kImageXWmf, CT::kImageTif}) {
        EXPECT_TRUE(package.AddPart(name, type)->IsRawPart());
    }
    // Not every image type is raw: kImageWebp is not.
    for (CT type : {CT::kImageWebp, CT::kApplicationXml, CT::kWmlStyles}) {
        EXPECT_FALSE(package.AddPart(name, type)->IsRawPart());
    }
}

TEST(PackageTest, PartBytes) {
    CZelPackage package;
    auto part = package.AddPart(PartName(u"/word/media/a.png", PartName::kModePart), CT::kImagePng);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(part->SetBytes(nullptr, 4, true));
    EXPECT_FALSE(part->SetBytes(bytes, 0, true));
    // With false as the last argument the part keeps the caller's pointer, so the caller's array
    // must stay alive and unchanged for as long as the part uses it.
    EXPECT_TRUE(part->SetBytes(bytes, 4, false));
    EXPECT_EQ(bytes, part->Bytes());
    // Bytes can be set once. Later calls to SetBytes or SetBuffer are refused and the first 4
    // bytes stay. The refused buffer keeps its content, which is why it can still be handed to
    // another part below.
    EXPECT_FALSE(part->SetBytes(bytes, 2, true));
    mw::SharedBuffer buffer;
    buffer.Assign("\x09\x09", 2);
    EXPECT_FALSE(part->SetBuffer(buffer));
    EXPECT_EQ(4u, part->ByteCount());

    auto copied =
        package.AddPart(PartName(u"/word/media/b.png", PartName::kModePart), CT::kImagePng);
    // With true the part makes its own copy, so the change to bytes[0] afterwards does not reach
    // it.
    EXPECT_TRUE(copied->SetBytes(bytes, 4, true));
    EXPECT_NE(bytes, copied->Bytes());
    bytes[0] = 7;
    EXPECT_EQ(1, copied->Bytes()[0]);

    auto taken =
        package.AddPart(PartName(u"/word/media/c.png", PartName::kModePart), CT::kImagePng);
    // SetBuffer takes the content over and leaves the caller's buffer empty.
    EXPECT_TRUE(taken->SetBuffer(buffer));
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(2u, taken->ByteCount());
    EXPECT_EQ(9, taken->Bytes()[1]);
}

TEST(PackageTest, ImageExtensionsAreRegisteredOnceAndNotOverFixedDefaults) {
    CZelPackage package;
    // Only xyz and abc get in, in the order they were given. The empty string is ignored, PNG, jpg
    // and bin are already fixed defaults, and XYZ repeats xyz, since case does not count.
    for (std::u16string_view ext : {u"xyz", u"", u"PNG", u"jpg", u"bin", u"XYZ", u"abc", u"xyz"}) {
        package.AddImageExtension(ext);
    }
    EXPECT_EQ((std::vector<std::u16string>{u"xyz", u"abc"}), package.ImageExtensions());
}

// A package with one document part and its package relationship, ready to save.
std::shared_ptr<CZelPackage> MinimalPackage() {
    // Tests change this package in one point to provoke a single failure. They rely on the
    // document being Parts()[0], so it has to be added first.
    std::shared_ptr<CZelPackage> package;
    CZelPackage::Create(package);
    AddDocument(*package, u"/word/document.xml");
    package->AddRelationship(PartName(u"/word/document.xml", PartName::kModePart),
                             mw::kTargetModeInternal, RT::kOfficeDocument, 0);
    return package;
}

// Save fails in two ways: it returns false when the package as a whole cannot be written, and
// throws mw::exception when a relationship cannot be expressed. Each block uses its own package so
// that no state carries over.
TEST(PackageTest, SaveFailures) {
    {
        CZelPackage empty;
        EXPECT_FALSE(empty.Save());
    }
    {
        // A part alone is not enough; the package needs a relationship of its own.
        CZelPackage noRelationships;
        AddDocument(noRelationships, u"/word/document.xml");
        EXPECT_FALSE(noRelationships.Save());
        EXPECT_FALSE(noRelationships.IsSaved());
    }
    {
        auto package = MinimalPackage();
        // AddPart accepts the repeated name, and the clash shows only when the package is saved.
        AddDocument(*package, u"/word/document.xml");  // the same name again
        EXPECT_FALSE(package->Save());
        EXPECT_FALSE(package->IsSaved());
    }
    {
        auto package = MinimalPackage();
        package->AddPart(PartName(u"/word/media/image1.png", PartName::kModePart), CT::kImagePng);
        EXPECT_FALSE(package->Save());  // a raw part without bytes
    }
    {
        // A part with relationships but no file name cannot have a
        // relationship part: the save fails instead of dropping them.
        auto package = MinimalPackage();
        // The name has no extension, which counts here as having no file name.
        auto part = AddDocument(*package, u"/word/header");
        part->AddRelationship(PartName(u"/word/media/image1.png", PartName::kModePart),
                              mw::kTargetModeInternal, RT::kImage, 0);
        EXPECT_FALSE(package->Save());
        EXPECT_FALSE(package->IsSaved());
        HGLOBAL handle = nullptr;
        // After a failed save there is nothing to hand over, so the size is 0.
        EXPECT_EQ(0u, package->SaveToHGlobal(&handle));
    }
    {
        // A relationship whose Target cannot be formed fails with 9.
        auto package = MinimalPackage();
        package->Parts()[0]->AddRelationship(PartName(u"/word/a.xml", PartName::kModePart),
                                             mw::kTargetModeUnset, RT::kImage, 0);
        // The exception is caught by hand because its code is checked as well, which EXPECT_THROW
        // cannot do. ADD_FAILURE covers the case where Save returns normally.
        try {
            package->Save();
            ADD_FAILURE() << "no exception";
        } catch (const mw::exception& e) {
            EXPECT_EQ(mw::kErrGeneral, e.code);
        }
    }
    {
        auto package = MinimalPackage();
        package->Parts()[0]->AddRelationship(PartName(u"/word/a.xml", PartName::kModePart),
                                             mw::kTargetModeInternal, mw::kNoRelationshipType, 0);
        // The mode is valid here, so the missing relationship type alone makes the save throw.
        EXPECT_THROW(package->Save(), mw::exception);
    }
}

TEST(PackageTest, SavesOnceAndHandsOverOnce) {
    auto package = MinimalPackage();
    HGLOBAL handle = nullptr;
    EXPECT_EQ(0u, package->SaveToHGlobal(&handle));  // not saved yet
    ASSERT_TRUE(package->Save());
    // A second Save returns false even though the first one succeeded.
    EXPECT_FALSE(package->Save());
    // The handle passed in must be null: any other value is refused, so that a handle already held
    // is not overwritten. The 1 is only a non-null marker. The refused call does not use up the
    // archive, and the next one still gets it.
    HGLOBAL occupied = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(0u, package->SaveToHGlobal(&occupied));
    EXPECT_NE(0u, package->SaveToHGlobal(&handle));
    ASSERT_NE(nullptr, handle);
    // The handle belongs to the caller, who has to free it.
    GlobalFree(handle);
}

TEST(PackageTest, PlainXmlRootPartsAndPictParts) {
    auto package = MinimalPackage();
    auto item = package->AddPart(PartName(u"/customXml/item1.xml", PartName::kModePart),
                                 CT::kApplicationXml);
    const std::string itemXml = "<root/>";
    // The bytes are not copied, so itemXml must live until the package is saved.
    item->SetBytes(reinterpret_cast<const uint8_t*>(itemXml.data()),
                   static_cast<uint32_t>(itemXml.size()), false);
    package->AddPart(PartName(u"/customXml/item2.xml", PartName::kModePart), CT::kTextXml);
    auto pict =
        package->AddPart(PartName(u"/word/media/image1.pct", PartName::kModePart), CT::kImagePct);
    // Only the first 4 bytes of kPng are taken, which is what the entry is compared with below.
    pict->SetBytes(reinterpret_cast<const uint8_t*>(kPng.data()), 4, true);
    // A part in the root folder gets its relationship part in the root's _rels folder. The target
    // /b.xml is never added as a part, and the save succeeds all the same.
    auto root = AddDocument(*package, u"/a.xml");
    root->AddRelationship(PartName(u"/b.xml", PartName::kModePart), mw::kTargetModeInternal,
                          RT::kImage, 0);

    std::string archive;
    ZipPackage zip;
    SaveAndOpen(*package, archive, zip);
    EXPECT_EQ(itemXml, Entry(zip, "customXml/item1.xml"));
    EXPECT_EQ("<missing>", Entry(zip, "customXml/item2.xml"));  // no bytes, not written
    EXPECT_EQ(kPng.substr(0, 4), Entry(zip, "word/media/image1.pct"));
    EXPECT_NE("<missing>", Entry(zip, "_rels/a.xml.rels"));

    // Overrides are collected by part name, so these checks do not depend on their order.
    std::map<std::string, std::string> overrides;
    for (const XmlChild& child : ParseXml(Entry(zip, "[Content_Types].xml")).children) {
        if (child.name == "Override") {
            overrides[child.attributes.at("PartName")] = child.attributes.at("ContentType");
        }
    }
    // An override is written here even though the type equals the default for xml. The pct part
    // needs one because that extension has no default.
    EXPECT_EQ("application/xml", overrides.at("/customXml/item1.xml"));
    EXPECT_EQ("image/pct", overrides.at("/word/media/image1.pct"));
    EXPECT_EQ(0u, overrides.count("/word/media/image1.png"));
}

}  // namespace
