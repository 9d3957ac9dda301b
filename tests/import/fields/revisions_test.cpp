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
            OnParagraphMarkRevision();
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
    EXPECT_EQ(v.paraMarkInsertion_.id, 7);
    EXPECT_EQ(v.paraMarkInsertion_.kind, 4096u);
    EXPECT_FALSE(v.paraMarkDeletion_.IsOpen());
}

}  // namespace
