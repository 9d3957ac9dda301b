// Revision records of a paragraph mark (the revisions of runs are tested
// through whole documents).
#include <gtest/gtest.h>

#include "support/importfields_harness.h"

namespace {

using mw::CImport;
using mw::ElementHandler;
using mwtest::FieldHarness;

TEST(Revisions, ParagraphMarkAndRow) {
    struct View : FieldHarness {
        void Check() {
            // Runs as the start handler of the element inside w:rPr and copies the handled flag at
            // once, while that element is still the current one.
            OnParagraphMarkRevision();
            handled = (elementFlags_ & kElemHandled) != 0;
        }
        void Root() {
            // Root receives w:rPr itself and pushes Check for the child elements.
            PushHandlerPair(static_cast<ElementHandler>(&View::Check), &CImport::PopHandler);
        }
        void Read(const std::u16string& xml) {
            // The phase and the root handler must be set before the reader starts.
            phase_ = mw::kPhaseContent;
            InstallRootHandler(static_cast<ElementHandler>(&View::Root));
            RunSaxReader(xml);
        }
        bool handled = false;
    } v;
    v.Read(
        u"<w:rPr xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/"
        u"main'><w:moveTo w:id='7' w:author='A'/></w:rPr>");
    EXPECT_TRUE(v.handled);
    // w:moveTo is stored as an insertion of kind 4096; the deletion slot stays closed.
    EXPECT_EQ(v.Revisions().paraMarkInsertion.id, 7);
    EXPECT_EQ(v.Revisions().paraMarkInsertion.kind, 4096u);
    EXPECT_FALSE(v.Revisions().paraMarkDeletion.IsOpen());
}

}  // namespace
