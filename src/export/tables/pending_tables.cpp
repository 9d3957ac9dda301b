// Pending: the table model and writer (w:tbl, rows and cells from the
// block's table records) replaces this file. Until then no table starts:
// cells are written as the paragraphs they hold.
#include "export/exporter.h"
#include "export/story_hooks.h"

namespace mw {

namespace {

class PendingTableHooks final : public TableHooks {
  public:
    explicit PendingTableHooks(CExporter& exporter) : exporter_(exporter) {}

    void BuildTables() override {
        exporter_.tableLevel = 0;
        exporter_.nextTableStart = 0;
        exporter_.cellEnd = 0;
    }
    void EnterTables() override {}
    bool EndCell() override { return false; }

  private:
    CExporter& exporter_;
};

}  // namespace

std::unique_ptr<TableHooks> MakeTableHooks(CExporter& exporter) {
    return std::make_unique<PendingTableHooks>(exporter);
}

}  // namespace mw
