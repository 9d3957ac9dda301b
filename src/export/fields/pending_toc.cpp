// Pending: the table-of-contents writer (its content control, the TOC and
// PAGEREF fields around the entries) replaces this file. Until then the TOC
// marks write nothing; the entries' text and bookmarks are still written.
#include "export/exporter.h"
#include "export/story_hooks.h"

namespace mw {

namespace {

class PendingTocHooks final : public TocHooks {
  public:
    void WriteTocSdtStart(DomNode*, PositionMark&) override {}
    void WriteTocSdtEnd(DomNode*, PositionMark&) override {}
    void WriteTocFieldStart(DomNode*, PositionMark&) override {}
    void WritePageRefField(DomNode*, PositionMark&) override {}
    void WriteTocFieldEnd(DomNode*, PositionMark&) override {}
};

}  // namespace

std::unique_ptr<TocHooks> MakeTocHooks(CExporter&) {
    return std::make_unique<PendingTocHooks>();
}

}  // namespace mw
