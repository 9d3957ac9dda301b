// Pending: the field writer (complex and simple fields, form fields and
// hyperlinks from the block's field records) replaces this file. Until then
// a field is written as plain text: its result runs.
#include "export/exporter.h"
#include "export/story_hooks.h"

namespace mw {

namespace {

class PendingFieldHooks final : public FieldHooks {
  public:
    void CollectFields() override {}
    void WriteFieldStart(DomNode*, bool) override {}
    void WriteFieldEnd(DomNode*) override {}
};

}  // namespace

std::unique_ptr<FieldHooks> MakeFieldHooks(CExporter&) {
    return std::make_unique<PendingFieldHooks>();
}

}  // namespace mw
