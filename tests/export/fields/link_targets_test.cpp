/*
 * Checks how MakeRelativeLinkTarget rewrites a link target in place for a document at a given
 * location and returns the new length. One table pairs locations and targets with the expected
 * text, converted by Narrow for comparison and messages. A second list holds targets that must
 * come back empty with length 0.
 */
#include "export/fields/link_targets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts each unit to one char, so it fits only ASCII text such as these tables hold.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

TEST(LinkTargets, RelativeWhereTheyShareARootElseAbsolute) {
    // The form of the location sets the separator of the result: from the folder C:\a\b\c a target
    // in C:\a is two levels up, written with slashes for a file URI and with backslashes for a
    // plain path.
    struct Case {
        const char16_t* location;
        const char16_t* target;
        const char16_t* result;
    } cases[] = {
        // A subfolder of the document's folder on the same drive.
        {u"C:\\docs\\a.docx", u"C:\\docs\\sub\\file.doc", u"sub\\file.doc"},
        {u"C:\\docs\\a.docx", u"c:/DOCS/x.doc", u"x.doc"},
        // Two levels up, from a document given as a file URI.
        {u"file:///C:/a/b/c/doc.docx", u"C:\\a\\x.doc", u"../../x.doc"},
        {u"C:\\a\\b\\c\\doc.docx", u"C:\\a\\x.doc", u"..\\..\\x.doc"},
        {u"C:\\a\\doc.docx", u"file:///C:/a/My%20Files/x.doc", u"My Files\\x.doc"},
        // Another drive stays absolute, with backslashes.
        {u"C:\\docs\\a.docx", u"D:/other/x.doc", u"D:\\other\\x.doc"},
        {u"C:\\docs\\a.docx", u"file:///D:/My%20Docs/x.doc", u"D:\\My Docs\\x.doc"},
        {u"\\\\srv\\share\\d\\a.docx", u"\\\\SRV\\share\\d\\e\\f.doc", u"e\\f.doc"},
        {u"\\\\srv\\share\\a.docx", u"\\\\other\\share\\f.doc", u"\\\\other\\share\\f.doc"},
        {u"C:\\docs\\a.docx", u"\\\\srv\\share\\f.doc", u"\\\\srv\\share\\f.doc"},
        // Web addresses and mail addresses stay as they are.
        {u"C:\\docs\\a.docx", u"http://example.com/a/b.htm#part",
         u"http://example.com/a/b.htm#part"},
        {u"http://example.com/docs/a.docx", u"http://example.com/docs/img/b.htm#x", u"img/b.htm#x"},
        {u"C:\\docs\\a.docx", u"mailto:someone@example.com", u"mailto:someone@example.com"},
        // Relative references keep the host's backslashes.
        {u"C:\\docs\\a.docx", u"dir/file#frag", u"dir\\file#frag"},
        {u"", u"dir\\file#frag", u"dir\\file#frag"},
        {u"", u"C:\\x\\y.doc", u"C:\\x\\y.doc"},
    };
    for (const Case& c : cases) {
        // The call overwrites its first argument, so it works on a copy.
        std::u16string target = c.target;
        const uint32_t length = mw::MakeRelativeLinkTarget(target, c.location);
        EXPECT_EQ(Narrow(target), Narrow(c.result))
            << Narrow(c.target) << " from " << Narrow(c.location);
        EXPECT_EQ(length, target.size());
    }
}

TEST(LinkTargets, ATargetThatDoesNotParseGivesNothing) {
    for (const char16_t* bad : {u"#", u"\\\\", u"\\\\?\\C:\\x", u""}) {
        std::u16string target = bad;
        // The target must also be cleared, not just reported as 0.
        EXPECT_EQ(mw::MakeRelativeLinkTarget(target, u"C:\\docs\\a.docx"), 0u) << Narrow(bad);
        EXPECT_TRUE(target.empty());
    }
}

}  // namespace
