// The shared tables of an export are destroyed where their types are complete.
#include "export/export_context.h"

#include "export/parts/font_table_export.h"
#include "export/parts/numbering_export.h"
#include "export/parts/styles_export.h"
#include "export/position_marks.h"
#include "package/package.h"

namespace mw {

ExportContext::ExportContext() = default;
ExportContext::~ExportContext() = default;

}  // namespace mw
