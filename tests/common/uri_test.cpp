/*
 * Covers splitting a location into parts, removing dot segments, decoding percent escapes and
 * resolving a reference against a base. ParseUri rewrites the text it is given, turning
 * backslashes into slashes and dropping empty marks, and the offsets it reports belong to that
 * rewritten text. A base must therefore be parsed first, and its text and parts passed on together
 * to ResolveUri. The resolver also takes a second location onto which absolute references can be
 * moved.
 */
#include "common/uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mw::UriParts;

// Serves failure messages only; anything outside ASCII becomes a question mark, so the result must
// not be used for comparisons.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The text is taken by reference because parsing edits it; callers compare the edited text and
// read the returned offsets against it.
UriParts Parse(std::u16string& text, uint32_t options = 0) {
    UriParts parts;
    mw::ParseUri(text, &parts, &options);
    return parts;
}

// A start beyond the end throws, but an excessive length is cut silently, which is why some tests
// also check the lengths as numbers.
std::u16string Sub(const std::u16string& text, uint32_t start, uint32_t length) {
    return text.substr(start, length);
}

TEST(ParseUriTest, DrivePaths) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"C:dir\\file", u"C:/dir/file"},
        {u"C:\\dir\\file", u"C:/dir/file"},
        {u"C:", u"C:/"},
        {u"c:/x?y", u"c:/x?y"},  // no query in a path
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        UriParts p = Parse(text);
        EXPECT_EQ(c.out, text) << Narrow(c.in);
        EXPECT_EQ(mw::kUriDrivePath, p.kind);
        EXPECT_EQ(1u, p.hasScheme);
        EXPECT_EQ(1u, p.schemeLength);
        // The path begins after "C:/", even where the slash had to be inserted. "C:" grows to
        // three characters and so has a path length of 0.
        EXPECT_EQ(3u, p.pathStart);
        EXPECT_EQ(text.size() - 3, p.pathLength);
        EXPECT_EQ(text.size(), p.length);
        EXPECT_EQ(0u, p.queryStart);
    }
}

TEST(ParseUriTest, UncPaths) {
    std::u16string text = u"\\\\server\\share\\a.png";
    UriParts p = Parse(text);
    EXPECT_EQ(u"//server/share/a.png", text);
    EXPECT_EQ(mw::kUriUncPath, p.kind);
    // The mark is the index of the slash just before the authority, not of its first letter, so
    // the name starts at mark + 1. In "//server" that is 1 and 2.
    EXPECT_EQ(1u, p.authorityMark);
    EXPECT_EQ(u"server", Sub(text, p.authorityMark + 1, p.authorityLength));
    EXPECT_EQ(u"share/a.png", Sub(text, p.pathStart, p.pathLength));

    text = u"\\\\server";
    p = Parse(text);
    EXPECT_EQ(mw::kUriUncPath, p.kind);
    EXPECT_EQ(6u, p.authorityLength);
    // A server without a share has no path, which is reported as a start of 0.
    EXPECT_EQ(0u, p.pathStart);

    // None of these has a usable server name: it is missing, empty, or a question mark.
    for (const char16_t* bad : {u"\\\\", u"\\\\\\x", u"\\\\?\\C:\\x"}) {
        text = bad;
        EXPECT_EQ(mw::kUriUnrecognised, Parse(text).kind) << Narrow(bad);
    }
}

TEST(ParseUriTest, FileUris) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
        uint32_t fileForm;
        const char16_t* path;
    } cases[] = {
        {u"file://localhost/C|/docs/a.txt", u"file:///C:/docs/a.txt", 1, u"C:/docs/a.txt"},
        {u"file:///C:/docs/a.txt", u"file:///C:/docs/a.txt", 1, u"C:/docs/a.txt"},
        {u"file:/C:/x", u"file:///C:/x", 1, u"C:/x"},
        {u"file:C|x", u"file:///C:/x", 1, u"C:/x"},
        {u"FILE:\\\\C:\\x", u"FILE:///C:/x", 1, u"C:/x"},
        {u"file://server/share/a.png", u"file://///server/share/a.png", 2, u"//server/share/a.png"},
        {u"file:///server/share", u"file://///server/share", 2, u"//server/share"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        UriParts p = Parse(text);
        EXPECT_EQ(c.out, text) << Narrow(c.in);
        EXPECT_EQ(mw::kUriWithScheme, p.kind) << Narrow(c.in);
        EXPECT_EQ(0u, p.schemeIndex);
        // Masking with both flags checks that the file flag is set and the opaque flag clear,
        // while leaving the other flags open.
        EXPECT_EQ(mw::kUriFlagFile, p.flags & (mw::kUriFlagFile | mw::kUriFlagOpaque));
        EXPECT_EQ(c.fileForm, p.fileForm) << Narrow(c.in);
        EXPECT_EQ(c.path, Sub(text, p.pathStart, p.pathLength)) << Narrow(c.in);
    }
}

TEST(ParseUriTest, HttpUriWithAllComponents) {
    std::u16string text = u"http://user@host:8080/a/b.htm?q#f";
    UriParts p = Parse(text);
    EXPECT_EQ(u"http://user@host:8080/a/b.htm?q#f", text);
    EXPECT_EQ(mw::kUriWithScheme, p.kind);
    EXPECT_EQ(1u, p.schemeIndex);
    EXPECT_EQ(4u, p.schemeLength);
    // Counting from 0, the second slash is at 6, "user" starts at 7 and the host at 12, after the
    // @. The port part ":8080" is 5 long because it includes the colon, and the main part ends at
    // 29, where the question mark stands.
    EXPECT_EQ(6u, p.authorityMark);
    EXPECT_EQ(u"user@host:8080", Sub(text, p.authorityMark + 1, p.authorityLength));
    EXPECT_EQ(12u, p.hostStart);
    EXPECT_EQ(5u, p.portPartLength);
    EXPECT_EQ(8080u, p.port);
    EXPECT_EQ(u"a/b.htm", Sub(text, p.pathStart, p.pathLength));
    EXPECT_EQ(29u, p.mainEnd);
    EXPECT_EQ(u"q", Sub(text, p.queryStart, p.queryLength));
    EXPECT_EQ(u"f", Sub(text, p.fragmentStart, p.fragmentLength));
    EXPECT_EQ(1u, p.queryLength);
    EXPECT_EQ(1u, p.fragmentLength);
    EXPECT_EQ(0u, p.flags);

    text = u"http://user@host:8080/a/b.htm?q#f";
    p = Parse(text, mw::kUriBaseMode);
    // Base mode keeps the text up to the last slash of the path, so "b.htm" goes along with the
    // query and fragment.
    EXPECT_EQ(u"http://user@host:8080/a/", text);
    EXPECT_EQ(u"a/", Sub(text, p.pathStart, p.pathLength));
    EXPECT_EQ(0u, p.queryStart);
    EXPECT_EQ(0u, p.fragmentStart);
    EXPECT_EQ(text.size(), p.length);

    text = u"http://user@host:8080/a/b.htm?q#f";
    p = Parse(text, mw::kUriBaseMode | mw::kUriFolder);
    // With the folder option the last segment counts as a folder: "b.htm" stays and gains a
    // closing slash.
    EXPECT_EQ(u"http://user@host:8080/a/b.htm/", text);

    text = u"https://Example.com";
    p = Parse(text, mw::kUriBaseMode);
    EXPECT_EQ(2u, p.schemeIndex);
    EXPECT_EQ(11u, p.authorityLength);
    EXPECT_EQ(p.authorityMark, p.pathStart);  // no path in base mode
    // A port of 0 means that none was written; the usual port of the scheme is not filled in.
    EXPECT_EQ(0u, p.port);
}

TEST(ParseUriTest, OpaqueRelativeAndQueryFragmentEdges) {
    std::u16string text = u"mailto:someone@example.com";
    UriParts p = Parse(text);
    EXPECT_EQ(mw::kUriWithScheme, p.kind);
    EXPECT_EQ(mw::kUriFlagOpaque, p.flags);
    EXPECT_EQ(mw::kNoSchemeIndex, p.schemeIndex);
    // An opaque URI has no folder to resolve against, so base mode refuses it, as it does a
    // relative path further down.
    EXPECT_EQ(mw::kUriUnrecognised, Parse(text, mw::kUriBaseMode).kind);

    text = u"images\\p.png";
    p = Parse(text);
    EXPECT_EQ(u"images/p.png", text);
    EXPECT_EQ(mw::kUriRelative, p.kind);
    EXPECT_EQ(0u, p.pathStart);
    EXPECT_EQ(12u, p.pathLength);
    EXPECT_EQ(mw::kUriUnrecognised, Parse(text, mw::kUriBaseMode).kind);

    text = u"/abs/x.htm?k=v";
    p = Parse(text);
    // The leading slash is not counted in the path, so an absolute path starts at 1 while a
    // relative one starts at 0.
    EXPECT_EQ(1u, p.pathStart);
    EXPECT_EQ(u"abs/x.htm", Sub(text, p.pathStart, p.pathLength));
    EXPECT_EQ(u"k=v", Sub(text, p.queryStart, p.queryLength));

    text = u"http://h/x#";
    p = Parse(text);
    // A mark with nothing after it is removed from the text, and the start of 0 then says that
    // there is no fragment.
    EXPECT_EQ(u"http://h/x", text);
    EXPECT_EQ(0u, p.fragmentStart);
    text = u"http://h/x?";
    Parse(text);
    EXPECT_EQ(u"http://h/x", text);
    text = u"http://h/x?#frag";
    p = Parse(text);
    EXPECT_EQ(u"http://h/x#frag", text);
    // Dropping the empty query moves the rest to the left: "#" lands at 10 and the fragment starts
    // at 11.
    EXPECT_EQ(11u, p.fragmentStart);
    text = u"#";
    EXPECT_EQ(mw::kUriUnrecognised, Parse(text).kind);
    EXPECT_EQ(u"", text);

    text = u"http://h/x?q#f";
    p = Parse(text, mw::kUriMarkOption);
    // This option cuts off the query and fragment and sets the marked flag in the result.
    EXPECT_EQ(u"http://h/x", text);
    EXPECT_EQ(mw::kUriFlagMarked, p.flags);
}

// All flags are compared at once, so each row also proves that no other flag is set. A space
// counts as a control character, and U+007F is grouped with the non-ASCII ones. One text can carry
// both a good and a bad escape, as "a%zz%41" does.
TEST(ParseUriTest, CharacterFlags) {
    struct Case {
        const char16_t* in;
        uint32_t flags;
    } cases[] = {
        {u"a%20b", mw::kUriFlagEscape},
        {u"100%", mw::kUriFlagBadEscape},
        {u"a%2", mw::kUriFlagBadEscape},
        {u"a%zz%41", mw::kUriFlagBadEscape | mw::kUriFlagEscape},
        {u"a b", mw::kUriFlagControl},
        {u"caf\u00e9", mw::kUriFlagNonAscii},
        {u"x\u007f", mw::kUriFlagNonAscii},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        EXPECT_EQ(c.flags, Parse(text).flags) << Narrow(c.in);
    }
}

// A ".." cancels the nearest ordinary segment before it, so in "/a/b/c/../../d" first c and then b
// go. Where nothing is left to cancel the ".." is kept, and a path without a leading slash is not
// changed here. A final "." or ".." leaves a closing slash.
TEST(RemoveDotSegmentsTest, Table) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"/a/b/../c/./d", u"/a/c/d"},
        {u"/a/..", u"/"},
        {u"/../a", u"/../a"},
        {u"/a/./b/.", u"/a/b/"},
        {u"/a/b/../..", u"/"},
        {u"/a/b/c/../../d", u"/a/d"},
        {u"/../../a/../b", u"/../../b"},
        {u"a/../b", u"a/../b"},
        {u"/././x", u"/x"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string path = c.in;
        mw::RemoveDotSegments(path);
        EXPECT_EQ(c.out, path) << Narrow(c.in);
    }
}

// The UTF-8 check works per sequence, not for the text as a whole: in "%C3%A9%C3" the first two
// bytes join into one character and the lone last byte becomes a unit of its own. In "%%41" the
// first percent sign has no two hex digits after it, so it stays and decoding resumes at the next.
TEST(PercentDecodeTest, EscapesAndUtf8) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"a%20b", u"a b"},
        {u"100%", u"100%"},
        {u"%4", u"%4"},
        {u"%%41", u"%A"},
        {u"%zz", u"%zz"},
        {u"caf%C3%A9", u"caf\u00e9"},           // UTF-8 sequence: one character
        {u"%E2%82%AC", u"\u20ac"},              // three bytes
        {u"%F0%9F%98%80", u"\U0001F600"},       // four bytes: a surrogate pair
        {u"%E9t%E9", u"\u00e9t\u00e9"},         // not UTF-8: one unit per byte
        {u"%C3", u"\u00c3"},                    // truncated sequence
        {u"%C0%AF", u"\u00c0\u00af"},           // overlong form refused
        {u"%ED%A0%80", u"\u00ed\u00a0\u0080"},  // encoded surrogate refused
        {u"%C3%A9%C3", u"\u00e9\u00c3"},
    };
    for (const Case& c : cases) {
        std::u16string s = c.in;
        mw::PercentDecode(s);
        EXPECT_EQ(std::u16string(c.out), s) << Narrow(c.in);
    }
}

// Text and parts must stay paired, since the offsets mean nothing against another string or the
// text before parsing.
struct Location {
    std::u16string text;
    UriParts parts;
};

// By default the location is cut down to its folder, so tests can pass a whole document path as
// the base.
Location Base(const char16_t* text, uint32_t options = mw::kUriBaseMode) {
    Location l{text, {}};
    mw::ParseUri(l.text, &l.parts, &options);
    return l;
}

// Works on a copy of the reference, because ResolveUri replaces it with the result. The length
// check runs for every case, and a mismatch is reported without stopping the test.
std::u16string Resolve(const char16_t* reference, const Location& base, const Location& rebase,
                       uint32_t options = 0, uint32_t* length = nullptr) {
    std::u16string r = reference;
    const uint32_t n =
        mw::ResolveUri(r, base.text, base.parts, rebase.text, rebase.parts, &options);
    EXPECT_EQ(r.size(), n);
    if (length != nullptr) *length = n;
    return r;
}

TEST(ResolveUriTest, RelativeReferences) {
    // Empty text in base mode is unrecognised, and such a location stands for "no base" or "no
    // rebase" in the calls below.
    const Location none = Base(u"", mw::kUriBaseMode);
    ASSERT_EQ(mw::kUriUnrecognised, none.parts.kind);
    const Location driveFolder = Base(u"C:/docs/", mw::kUriBaseMode | mw::kUriFolder);
    // Drive and server results are written with backslashes, while results from a base with a
    // scheme keep forward slashes.
    EXPECT_EQ(u"C:\\docs\\images\\p.png", Resolve(u"images/p.png", driveFolder, none));
    const Location fileFolder = Base(u"file:///C:/docs/");
    EXPECT_EQ(u"file:///C:/docs/images/p.png", Resolve(u"images/p.png", fileFolder, none));
    const Location web = Base(u"http://h/a/b/doc.docx?x#y");
    EXPECT_EQ(u"http://h/a/b/p.png", Resolve(u"p.png", web, none));
    // The joined path "/a/b/../c/./p.png" shrinks to "/a/c/p.png"; the query and fragment of the
    // reference are kept, those of the base are not.
    EXPECT_EQ(u"http://h/a/c/p.png?q#f", Resolve(u"../c/./p.png?q#f", web, none));
    // A leading slash replaces the whole path but keeps the host; two slashes replace the host as
    // well and keep only the scheme.
    EXPECT_EQ(u"http://h/top.png", Resolve(u"/top.png", web, none));
    EXPECT_EQ(u"http://other/x", Resolve(u"//other/x", web, none));
    const Location unc = Base(u"\\\\srv\\share\\doc.docx");
    EXPECT_EQ(u"\\\\srv\\share\\pics\\a.png", Resolve(u"pics\\a.png", unc, none));
    // Without a base a relative reference stays, with backslashes.
    EXPECT_EQ(u"images\\p.png", Resolve(u"images/p.png", none, none));
}

TEST(ResolveUriTest, AbsoluteReferencesAndRebase) {
    const Location none = Base(u"", mw::kUriBaseMode);
    EXPECT_EQ(u"http://h/x%20y", Resolve(u"http://h/x%20y", none, none));
    // Web addresses keep their escapes unless decoding is requested. The file URI below is decoded
    // without the option, because it is turned into a plain Windows path.
    EXPECT_EQ(u"http://h/x y", Resolve(u"http://h/x%20y", none, none, mw::kUriDecodeResult));
    EXPECT_EQ(u"D:\\pics\\a.png", Resolve(u"D:/pics/a.png", none, none));
    EXPECT_EQ(u"C:\\My Docs\\a.png", Resolve(u"file:///C:/My%20Docs/a.png", none, none));
    EXPECT_EQ(u"\\\\srv\\share\\a.png", Resolve(u"file://srv/share/a.png", none, none));
    EXPECT_EQ(u"mailto:x@y", Resolve(u"mailto:x@y", none, none));

    const Location rebase = Base(u"E:\\moved\\doc.docx");
    // Rebasing keeps only the last segment of the old path and puts it in the new folder.
    // "C:/old/dir/" ends in a slash, so its last segment is empty and the folder alone remains.
    EXPECT_EQ(u"E:\\moved\\a.png", Resolve(u"C:/old/dir/a.png", none, rebase));
    EXPECT_EQ(u"E:\\moved\\", Resolve(u"C:/old/dir/", none, rebase));
    EXPECT_EQ(u"mailto:x@y", Resolve(u"mailto:x@y", none, rebase));

    // An empty location parsed without the base mode is no location either:
    // nothing is rebased onto it and nothing resolved against it.
    const Location empty = Base(u"", 0);
    ASSERT_EQ(mw::kUriRelative, empty.parts.kind);
    EXPECT_EQ(u"https://example.org/a", Resolve(u"https://example.org/a", empty, empty));
    EXPECT_EQ(u"C:\\x\\a.png", Resolve(u"C:/x/a.png", empty, empty));
    EXPECT_EQ(u"p\\a.png", Resolve(u"p/a.png", empty, empty));

    // Starting from 99 shows that the 0 was written by the call. A bare "#" loses its empty
    // fragment, which leaves no text to resolve.
    uint32_t length = 99;
    EXPECT_EQ(u"", Resolve(u"#", none, none, 0, &length));
    EXPECT_EQ(0u, length);
}

}  // namespace
