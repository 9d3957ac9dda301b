// Tracked changes read into the import's revision records.
#include <gtest/gtest.h>

#include "support/importfields_harness.h"

namespace {

using mw::CImport;
using mw::ElementHandler;
using mwtest::FieldHarness;

// Records the run revision records as they stand when each w:t starts.
struct RevisionView : FieldHarness {
    // Both records are copied when the text starts, so a later change to the import's own records
    // does not alter what was seen.
    struct Seen {
        CImport::RevisionMark insertion, deletion;
    };
    std::vector<Seen> seen;
    void Body() {
        if (CurrentIsW(mw::ElementCode::body)) {
            PushHandlerPair(static_cast<ElementHandler>(&RevisionView::Child),
                            &CImport::PopHandler);
        }
    }
    // Handles the elements inside w:body. Three of the four branches name this method again for
    // the children, so runs and nested changes are read at any depth; w:t collects characters
    // instead.
    void Child() {
        if (CurrentIsW(mw::ElementCode::t)) seen.push_back({runInsertion_, runDeletion_});
        const uint32_t code = static_cast<uint32_t>(CurrentCode());
        if (CurrentIsW(mw::ElementCode::ins) || CurrentIsW(mw::ElementCode::del) ||
            CurrentIsW(mw::ElementCode::moveTo) || CurrentIsW(mw::ElementCode::moveFrom)) {
            // childHandler_ is set after this call, so that this view's handler is the one in
            // force for the content.
            OnRevisionMark(code);
            // The content is read by this view too.
            childHandler_ = static_cast<ElementHandler>(&RevisionView::Child);
            return;
        }
        if (CurrentIsW(mw::ElementCode::p)) {
            PushHandlerPair(static_cast<ElementHandler>(&RevisionView::Child),
                            &CImport::EndParagraphSeam);
            return;
        }
        if (CurrentIsW(mw::ElementCode::t)) {
            charactersHandler_ = &CImport::InsertTextSeam;
            PushEndHandler(&CImport::ClearTextHandler);
            return;
        }
        PushHandlerPair(static_cast<ElementHandler>(&RevisionView::Child), &CImport::PopHandler);
    }
    void Run(const std::u16string& body) {
        // The phase and the root handler must be set before the reader starts. From there one
        // handler is pushed per level: Root at w:document, Body at w:body, Child for what lies
        // within.
        phase_ = mw::kPhaseContent;
        InstallRootHandler(static_cast<ElementHandler>(&RevisionView::Root));
        RunSaxReader(
            u"<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/"
            u"2006/main'><w:body>" +
            body + u"</w:body></w:document>");
    }
    void Root() {
        PushHandlerPair(static_cast<ElementHandler>(&RevisionView::Body), &CImport::PopHandler);
    }
};

TEST(Revisions, AttributesOfAnInsertion) {
    RevisionView v;
    v.Run(
        u"<w:p><w:ins w:id='3' w:author='UnKnown' w:date='2020-12-31T12:00:00Z'>"
        u"<w:r><w:t>a</w:t></w:r></w:ins><w:moveFrom w:id='4' w:author='Ann' "
        u"w:date='not a date'><w:r><w:t>b</w:t></w:r></w:moveFrom>"
        u"<w:r><w:t>c</w:t></w:r></w:p>");
    ASSERT_EQ(v.seen.size(), 3u);
    const CImport::RevisionMark& ins = v.seen[0].insertion;
    EXPECT_EQ(ins.id, 3);
    EXPECT_EQ(ins.author, 0u);
    EXPECT_EQ(ins.kind, 4096u);
    // Counts 100-nanosecond steps from the start of 1601: 2020-12-31 12:00 UTC is 13253889600
    // seconds after it.
    EXPECT_EQ(ins.date, 132538896000000000ull);
    const CImport::RevisionMark& del = v.seen[1].deletion;
    EXPECT_EQ(del.kind, 8192u);  // a move source counts as a deletion
    EXPECT_EQ(del.author, 1u);
    // A date that does not parse becomes 0, and the change is tracked all the same.
    EXPECT_EQ(del.date, 0u);
    EXPECT_FALSE(v.seen[1].insertion.IsOpen());
    // The third run follows the closed w:moveFrom, so the deletion must have been cleared by then.
    EXPECT_FALSE(v.seen[2].deletion.IsOpen());
    EXPECT_EQ(v.Text(), u"abc\n");
}

TEST(Revisions, NestedAndWithoutId) {
    RevisionView v;
    v.Run(
        u"<w:p><w:ins w:id='1'><w:r><w:t>a</w:t></w:r><w:del w:id='2'><w:r><w:t>b</w:t>"
        u"</w:r></w:del><w:r><w:t>c</w:t></w:r></w:ins>"
        u"<w:ins w:author='x'><w:r><w:t>d</w:t></w:r></w:ins></w:p>");
    ASSERT_EQ(v.seen.size(), 4u);
    EXPECT_TRUE(v.seen[1].insertion.IsOpen());
    // b lies inside both changes, so both records are open at once. The end of w:del then clears
    // the deletion alone, and c still sees insertion 1.
    EXPECT_TRUE(v.seen[1].deletion.IsOpen());
    EXPECT_EQ(v.seen[2].insertion.id, 1);
    EXPECT_FALSE(v.seen[2].deletion.IsOpen());
    // Without an id the change is not tracked, but its text is kept.
    EXPECT_FALSE(v.seen[3].insertion.IsOpen());
    EXPECT_EQ(v.Text(), u"abcd\n");
}

TEST(Revisions, ParagraphMarkAndRow) {
    struct View : FieldHarness {
        void Check() {
            OnParagraphMarkRevision();
            // Read inside the handler, while the flags are those of the element just handled.
            handled = (elementFlags_ & kElemHandled) != 0;
        }
        void Root() {
            PushHandlerPair(static_cast<ElementHandler>(&View::Check), &CImport::PopHandler);
        }
        bool handled = false;
    } v;
    v.phase_ = mw::kPhaseContent;
    v.InstallRootHandler(static_cast<ElementHandler>(&View::Root));
    v.RunSaxReader(
        u"<w:rPr xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/"
        u"main'><w:moveTo w:id='7' w:author='A'/></w:rPr>");
    EXPECT_TRUE(v.handled);
    // A change on the paragraph mark goes to records of its own, apart from those for runs. moveTo
    // counts as an insertion, hence kind 4096.
    EXPECT_EQ(v.paraMarkInsertion_.id, 7);
    EXPECT_EQ(v.paraMarkInsertion_.kind, 4096u);
    EXPECT_FALSE(v.paraMarkDeletion_.IsOpen());
}

}  // namespace
