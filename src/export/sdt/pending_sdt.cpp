// Pending: the content-control writer (block- and run-level w:sdt from the
// block's content-control records, and the form controls) replaces this
// file. Until then no range is found and none is opened.
#include "export/exporter.h"
#include "export/story_hooks.h"

namespace mw {

namespace {

class PendingSdtHooks final : public SdtHooks {
  public:
    explicit PendingSdtHooks(CExporter& exporter) : exporter_(exporter) {}

    void ClearSdtState() override { exporter_.flags &= ~kExpSdtFlags; }
    bool NextSdtRange(bool) override { return true; }
    void SdtBeforeParagraph() override {}
    bool IsAtSdtRunStart() override { return false; }
    DomNode* OpenSdtContent(DomNode* parent) override { return parent; }
    void CloseSdt() override {}
    bool IsAtSdtRunEnd() override { return false; }
    bool IsPastSdtRunEnd() override { return false; }
    bool IsSdtBlockEndInParagraph() override { return false; }

  private:
    CExporter& exporter_;
};

}  // namespace

std::unique_ptr<SdtHooks> MakeSdtHooks(CExporter& exporter) {
    return std::make_unique<PendingSdtHooks>(exporter);
}

}  // namespace mw
