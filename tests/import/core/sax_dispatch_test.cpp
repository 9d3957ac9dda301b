// The SAX dispatch core and markup compatibility, driven through a test
// import object whose handlers record what reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/core/cimport.h"

namespace {

using mw::CImport;
using mw::ElementHandler;

// Turns every element that reaches a handler into one string in seen, so a test can compare the
// whole dispatch with a list. An entry is the local name followed by the attributes, such as "p
// val=a", with "?" for a name the import does not know.
class RecordingImport : public CImport {
  public:
    RecordingImport() : CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        startDocument();
    }

    // Parses `xml` in `phase` with Root as root handler.
    void Parse(const std::u16string& xml, uint32_t phase = mw::kPhaseContent) {
        // Clearing the list lets one object run several documents in a row. The phase and the root
        // handler must be in place before the reader starts, because the run uses both. The cast
        // to the base class's handler type is valid because the handler is called on this very
        // object.
        seen.clear();
        phase_ = phase;
        InstallRootHandler(static_cast<ElementHandler>(&RecordingImport::Root));
        RunSaxReader(xml);
    }

    // Root: its declarations recorded (as the document root handler does),
    // every child to Record.
    void Root() {
        // The attributes are read to the end without being noted, and Root adds no entry of its
        // own, so seen begins with the first child of the root.
        while (NextAttribute()) {
        }
        PushHandlerPair(static_cast<ElementHandler>(&RecordingImport::Record),
                        &CImport::PopHandler);
    }
    // Records the element with its attributes and descends into it.
    void Record() {
        std::u16string entry(mw::ElementName(static_cast<mw::ElementCode>(CurrentCode())));
        if (CurrentCode() < 0) entry = u"?";
        while (NextAttribute()) {
            entry += u" ";
            entry += cursor_.code < 0 ? std::u16string(u"?")
                                      : std::u16string(mw::AttributeName(
                                            static_cast<mw::AttributeCode>(cursor_.code)));
            entry += u"=";
            entry += cursor_.value;
        }
        seen.push_back(entry);
        // Record installs itself for the children, so the recording reaches any depth, and
        // PopHandler removes that level at the end tag. The entry was added before the children
        // are read, which puts seen in document order.
        PushHandlerPair(static_cast<ElementHandler>(&RecordingImport::Record),
                        &CImport::PopHandler);
    }

    std::vector<std::u16string> seen;
};

const std::u16string kW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const std::u16string kMc = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::u16string kWps = u"http://schemas.microsoft.com/office/word/2010/wordprocessingShape";

// Binds the three prefixes on the root so that test content can use them freely. Requires lists
// prefixes, not namespace names, so they have to be declared for a Choice to be resolved.
std::u16string Doc(const std::u16string& inner) {
    return u"<w:document xmlns:w='" + kW + u"' xmlns:mc='" + kMc + u"' xmlns:wps='" + kWps + u"'>" +
           inner + u"</w:document>";
}

// The element in the unknown namespace is dropped with its whole subtree, so the w:r inside it is
// not seen either. The unknown name in a known namespace still reaches the handler, with a code
// below zero and its attributes intact.
TEST(SaxDispatch, UnknownNamespaceSkippedUnknownNameDelivered) {
    RecordingImport im;
    im.Parse(Doc(u"<w:p xmlns:v='urn:vendor'><v:x><w:r/></v:x><w:zzz w:val='1'/></w:p>"));
    ASSERT_EQ(im.seen.size(), 2u);
    EXPECT_EQ(im.seen[0], u"p");
    EXPECT_EQ(im.seen[1], u"? val=1");
}

// The declaration in the middle must not appear as an attribute or disturb those after it. The two
// attributes the import does not know, q:val and w:zz, leave one entry between them, with a code
// below zero and an empty value.
TEST(SaxDispatch, AttributesAroundDeclarationsDeliveredOnceInOrder) {
    RecordingImport im;
    im.Parse(Doc(u"<w:p w:val='a' xmlns:q='urn:q' w:w='b' q:val='c' w:zz='d' w:type='e'/>"));
    ASSERT_EQ(im.seen.size(), 1u);
    EXPECT_EQ(im.seen[0], u"p val=a w=b ?= type=e");
}

TEST(SaxDispatch, ValueAccessors) {
    struct Reader : RecordingImport {
        void Check() {
            // The argument is the default for an unreadable number. The three elements give 24 as
            // read, 7 because "x" is no number, and -999 because without the attribute the call
            // returns false.
            results.push_back(ReadValInt(7) ? cursor_.intValue : -999);
            PushHandlerPair(static_cast<ElementHandler>(&Reader::Check), &CImport::PopHandler);
        }
        void CheckRoot() {
            PushHandlerPair(static_cast<ElementHandler>(&Reader::Check), &CImport::PopHandler);
        }
        std::vector<int32_t> results;
    } im;
    // The phase and root handler are set by hand because Parse would install Root instead of
    // CheckRoot.
    im.phase_ = mw::kPhaseContent;
    im.InstallRootHandler(static_cast<ElementHandler>(&Reader::CheckRoot));
    im.RunSaxReader(Doc(u"<w:sz w:val='24'/><w:sz w:val='x'/><w:sz/>"));
    EXPECT_EQ(im.results, (std::vector<int32_t>{24, 7, -999}));
}

// The cursor's value views the reader's storage; a handler that asks for a
// string, or a hold, gives it a copy of its own that outlives the storage.
TEST(SaxDispatch, CursorValueViewsUntilACopyIsAskedFor) {
    std::u16string storage = u"12pt";
    mw::CursorValue value;
    value.SetView(storage);
    // Equal addresses prove that setting a view copies nothing.
    EXPECT_EQ(value.data(), storage.data());
    EXPECT_TRUE(value == u"12pt");
    EXPECT_EQ(value.find(u'p'), 2u);
    // Binding to a string reference is what forces the copy, and from then on data() points to the
    // value's own storage.
    const std::u16string& copy = value;
    EXPECT_EQ(copy, u"12pt");
    EXPECT_NE(value.data(), storage.data());
    // The new text has the same length and overwrites the old characters, so a value still viewing
    // the storage would now read "none".
    storage.assign(u"none");
    EXPECT_EQ(value.View(), u"12pt");
    EXPECT_EQ(std::u16string(value.c_str()), u"12pt");

    // Setting a view again ends the use of the earlier copy, so Hold has to make a new one from
    // the current text "none".
    value.SetView(storage);
    value.Hold();
    storage.assign(u"gone");
    EXPECT_EQ(value.View(), u"none");
    value.Hold();  // a second hold keeps the copy
    EXPECT_EQ(value.View(), u"none");

    // The assigned string is a temporary that is gone after this statement, so the value must keep
    // the text itself.
    value = std::u16string(u"own");
    EXPECT_EQ(value.View(), u"own");
    value.Reset();
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(value.Str(), u"");
}

TEST(SaxDispatch, MalformedPartGives2AndHandlerFailureKeepsItsCode) {
    RecordingImport im;
    try {
        // The paragraph is never closed, so the reader's own error arrives as code 2.
        im.Parse(Doc(u"<w:p>"));
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 2u);
    }
    struct Failing : RecordingImport {
        void Throw() { mw::ThrowError(mw::kErrOutOfMemory); }
        void Root2() {
            PushHandlerPair(static_cast<ElementHandler>(&Failing::Throw), &CImport::PopHandler);
        }
    } f;
    f.phase_ = mw::kPhaseContent;
    f.InstallRootHandler(static_cast<ElementHandler>(&Failing::Root2));
    try {
        // The handler fails at w:p, before the reader gets to the broken tag behind it. The code
        // stays 3, the one the handler threw, and is not turned into the 2 of a malformed part.
        f.RunSaxReader(Doc(u"<w:p/><broken"));
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 3u);
    }
    // The phase is reset even when the run ends with an exception.
    EXPECT_EQ(f.phase_, mw::kPhaseNone);
}

// The two branches hold different elements, so seen shows which was taken: drawing for the Choice,
// pict for the Fallback. The enclosing element is a parameter because the decision depends on it.
std::u16string Alternate(const std::u16string& need, const std::u16string& enclosing) {
    return u"<w:" + enclosing + u"><mc:AlternateContent><mc:Choice Requires='" + need +
           u"'><w:drawing/></mc:Choice><mc:Fallback><w:pict/></mc:Fallback>"
           u"</mc:AlternateContent></w:" +
           enclosing + u">";
}

// The same Choice is taken only in the content phase, directly in a run, and with wps as its sole
// requirement. In the structure phase neither branch is delivered. A second required prefix or a
// paragraph as parent leads to the Fallback.
TEST(MarkupCompatibility, ChoiceTakenOnlyWhereItsNamespaceBelongs) {
    RecordingImport im;
    im.Parse(Doc(Alternate(u"wps", u"r")));
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"r", u"drawing"}));

    im.Parse(Doc(Alternate(u"wps", u"r")), mw::kPhaseStructure);
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"r"}));

    im.Parse(Doc(Alternate(u"wps w", u"r")));
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"r", u"pict"}));

    im.Parse(Doc(Alternate(u"wps", u"p")));
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"p", u"pict"}));

    im.Parse(Doc(Alternate(u"w", u"r")));  // a namespace the import does not require
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"r", u"pict"}));
}

TEST(MarkupCompatibility, FallbackFirstAndNesting) {
    RecordingImport im;
    // A Fallback that comes first is taken, and the Choice after it is then passed over although
    // it would qualify, so only one branch is delivered.
    im.Parse(
        Doc(u"<w:r><mc:AlternateContent><mc:Fallback><w:pict/></mc:Fallback>"
            u"<mc:Choice Requires='wps'><w:drawing/></mc:Choice></mc:AlternateContent></w:r>"));
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"r", u"pict"}));

    // The outer Choice is taken and the inner block, which requires w, falls back. The single pict
    // after t is therefore the inner one, and the outer Fallback is skipped.
    im.Parse(Doc(u"<w:r><mc:AlternateContent><mc:Choice Requires='wps'>" + Alternate(u"w", u"t") +
                 u"</mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r>"));
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"r", u"t", u"pict"}));

    // A Choice outside AlternateContent is dropped with its content, and the sibling after it is
    // still delivered.
    im.Parse(Doc(u"<mc:Choice Requires='wps'><w:drawing/></mc:Choice><w:p/>"));
    EXPECT_EQ(im.seen, (std::vector<std::u16string>{u"p"}));
}

}  // namespace

namespace {

// Sets the content and its flag together, the state a shape has after a capture.
std::shared_ptr<mw::CFIShape> TextBoxShape(const std::u16string& content) {
    auto shape = std::make_shared<mw::CFIShape>();
    shape->textBoxContent = content;
    shape->flags = mw::CFIShape::kHasTextBox;
    return shape;
}

TEST(TextBoxReplay, CapturedContentReplayedAndReleased) {
    RecordingImport im;
    const std::u16string captured =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?><w:txbxContent xmlns:w='" +
        kW + u"'><w:p><w:r><w:t>In the box</w:t></w:r></w:p></w:txbxContent>";
    auto inGroup = TextBoxShape(captured);
    auto group = std::make_shared<mw::CFIShape>();
    // The group's own text is not XML and would fail if parsed. It must be released unread, while
    // the child's content is handled.
    group->flags = mw::CFIShape::kGroup | mw::CFIShape::kHasTextBox;
    group->textBoxContent = u"dropped";
    group->children.push_back(inGroup);
    auto neverReplayed = TextBoxShape(u"<not xml");
    // This content is malformed, so the replay succeeds only if the ignored shape is never parsed.
    neverReplayed->flags |= mw::CFIShape::kIgnored;
    auto plain = TextBoxShape(captured);

    im.ReplayTextBoxes(mw::kStoryMainTextBox, {group, neverReplayed, plain});
    // Content and flag are cleared on all four shapes, including those whose text was not parsed.
    for (const auto& s : {group, inGroup, neverReplayed, plain}) {
        EXPECT_TRUE(s->textBoxContent.empty());
        EXPECT_EQ(s->flags & mw::CFIShape::kHasTextBox, 0u);
    }
    EXPECT_EQ(im.storyKind_, mw::kStoryMain);
    EXPECT_EQ(im.phase_, mw::kPhaseNone);
}

TEST(TextBoxReplay, WrongRootOrMalformedCaptureFails) {
    RecordingImport im;
    try {
        // The capture is well-formed, but its root is a paragraph and not txbxContent, which gives
        // the same code as a broken one.
        im.ReplayTextBoxes(mw::kStoryMainTextBox, {TextBoxShape(u"<w:p xmlns:w='" + kW + u"'/>")});
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 2u);
    }
    RecordingImport im2;
    try {
        im2.ReplayTextBoxes(mw::kStoryMainTextBox,
                            {TextBoxShape(u"<w:txbxContent xmlns:w='" + kW + u"'><w:p>")});
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 2u);
    }
}

TEST(TextBoxReplay, CaptureOfTextBoxContentGoesToCurrentShape) {
    struct Capturing : RecordingImport {
        void Root3() {
            while (NextAttribute()) {
            }
            PushHandlerPair(static_cast<ElementHandler>(&Capturing::Any), &CImport::PopHandler);
        }
        void Any() {
            if (CurrentIsW(mw::ElementCode::txbxContent)) {
                // The capture is requested from within the start handler. Only an end handler is
                // pushed, because the content goes into the shape as text and not to handlers for
                // its children.
                elementFlags_ |= kElemCaptureRequest;
                PushEndHandler(&CImport::PopHandler);
                return;
            }
            PushHandlerPair(static_cast<ElementHandler>(&Capturing::Any), &CImport::PopHandler);
        }
    } im;
    auto shape = std::make_shared<mw::CFIShape>();
    // The import gets a plain pointer, so the shared pointer here must keep the shape alive during
    // the run.
    im.currentShape_ = shape.get();
    im.phase_ = mw::kPhaseContent;
    im.InstallRootHandler(static_cast<ElementHandler>(&Capturing::Root3));
    im.RunSaxReader(
        Doc(u"<w:r><w:txbxContent><w:p><w:r><w:t>a&amp;b</w:t></w:r></w:p>"
            u"</w:txbxContent></w:r><w:p/>"));
    // The capture must stand alone as a document: it starts with an XML declaration, repeats the
    // namespace declared on the distant root, keeps the ampersand escaped and includes its own end
    // tag.
    const std::u16string& text = im.currentShape_->textBoxContent;
    EXPECT_NE(im.currentShape_->flags & mw::CFIShape::kHasTextBox, 0u);
    EXPECT_EQ(text.rfind(u"<?xml", 0), 0u);
    EXPECT_NE(text.find(u"xmlns:w=\"" + kW + u"\""), std::u16string::npos);
    EXPECT_NE(text.find(u"a&amp;b"), std::u16string::npos);
    EXPECT_NE(text.find(u"</w:txbxContent>"), std::u16string::npos);
    // The capture replays as a text box.
    im.ReplayTextBoxes(mw::kStoryMainTextBox, {shape});
}

}  // namespace
