/*
 * Checks how PartName splits a name into file, directory, archive entry name and rels directory,
 * and how its part and external modes treat the text. The first two tests run tables of literals
 * through a fresh object for each row. The last one carries the same few objects through copy,
 * move, self-assignment and reassignment, so its statements depend on their order.
 */
#include "package/part_name.h"

#include <gtest/gtest.h>

namespace {

using mw::PartName;

// The entry name is the full name without its leading "/", and the rels directory is the directory
// without it, so "/a.xml" has the directory "/" and an empty rels directory. When no file part is
// recognised, file and directory are both empty but the entry name is still filled.
TEST(PartNameTest, SplitsInternalNames) {
    struct Case {
        std::u16string input;
        std::u16string file;
        std::u16string directory;
        std::u16string entry;
        std::u16string rels;
    };
    const Case cases[] = {
        {u"/word/document.xml", u"document.xml", u"/word/", u"word/document.xml", u"word/"},
        {u"/a.xml", u"a.xml", u"/", u"a.xml", u""},
        {u"/word/media/image 1.png", u"image 1.png", u"/word/media/", u"word/media/image 1.png",
         u"word/media/"},
        {u"/word/document", u"", u"", u"word/document", u""},  // no "." after the last "/"
        {u"/a.b", u"", u"", u"a.b", u""},                      // shorter than five characters
        {u"/", u"", u"", u"", u""},
        {u"word/document.xml", u"document.xml", u"word/", u"", u""},  // no leading "/"
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        const PartName name(c.input, PartName::kModePart);
        EXPECT_EQ(c.input, name.FullName());
        EXPECT_EQ(c.file, name.FileName());
        EXPECT_EQ(c.directory, name.Directory());
        EXPECT_EQ(c.entry, name.ZipEntryName());
        EXPECT_EQ(c.rels, name.RelsDirectory());
    }
}

TEST(PartNameTest, ExternalTargets) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\docs\\a.docx", u"file:///C:\\docs\\a.docx"},  // drive letter and colon
        {u"www.example.com", u"http://www.example.com"},     // bare host name
        {u"www.example.com/page.html", u"http://www.example.com/page.html"},
        {u"https://example.com/x", u"https://example.com/x"},
        {u"mailto:someone@example.com", u"mailto:someone@example.com"},
        {u"\\\\server\\share\\a.docx", u"\\\\server\\share\\a.docx"},  // UNC path
        {u"../x.docx", u"../x.docx"},  // relative references stay relative
        {u"./sub/x.docx", u"./sub/x.docx"},
        {u"/root/x.docx", u"/root/x.docx"},
        {u"#anchor", u"#anchor"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(expected, PartName(input, PartName::kModeExternal).FullName());
    }
}

TEST(PartNameTest, CopyMoveAndReassign) {
    PartName a(u"/word/document.xml", PartName::kModePart);
    PartName b;
    EXPECT_EQ(PartName::kModeUnset, b.Mode());
    b = a;
    // A copy shares the text instead of holding its own.
    EXPECT_EQ(a.FullName().data(), b.FullName().data());
    EXPECT_EQ(u"/word/document.xml", b.FullName());
    EXPECT_EQ(u"document.xml", b.FileName());
    EXPECT_EQ(u"/word/", b.Directory());
    EXPECT_EQ(PartName::kModePart, b.Mode());

    PartName c(std::move(a));
    EXPECT_EQ(u"document.xml", c.FileName());
    // Reading `a` after the move is intended: the move has to leave its source unset and empty.
    EXPECT_EQ(PartName::kModeUnset, a.Mode());
    EXPECT_TRUE(a.FullName().empty());

    // A name parsed from its own text, and one given a prefix.
    c.Assign(c.FullName(), PartName::kModePart);
    // The argument was c's own text, so an assignment that dropped the old text before reading the
    // new one would fail here.
    EXPECT_EQ(u"/word/document.xml", c.FullName());
    EXPECT_EQ(u"/word/", c.Directory());
    PartName web(u"www.example.com/docs/page.html", PartName::kModeExternal);
    EXPECT_EQ(u"http://www.example.com/docs/page.html", web.FullName());
    EXPECT_EQ(u"page.html", web.FileName());
    EXPECT_EQ(u"www.example.com/docs/", web.Directory());

    // A new name leaves nothing of the old one behind.
    c.SetFromChars(u"/customXml");
    // "/customXml" has no "." after its last "/", so the file and directory that c held until now
    // must become empty.
    EXPECT_EQ(u"/customXml", c.FullName());
    EXPECT_TRUE(c.FileName().empty());
    EXPECT_TRUE(c.Directory().empty());
    c.Assign(u"example.com", PartName::kModeExternal);
    EXPECT_EQ(u"http://example.com", c.FullName());
    // A null pointer is accepted and gives the empty name.
    c.SetFromChars(nullptr);
    EXPECT_TRUE(c.FullName().empty());

    const PartName root = PartName::PackageRoot();
    EXPECT_EQ(u"/", root.FullName());
    EXPECT_EQ(PartName::kModeExternal, root.Mode());
}

}  // namespace
