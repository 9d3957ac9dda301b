#include "export/sdt/sdt_form_controls.h"

#include "export/exporter.h"
#include "export/fields/field_writer.h"

namespace mw {

void FormControlConverter::Convert(CExporter&, const HostBufferReader&, const exp::CTable*,
                                   std::vector<ExportFieldRecord>& records) {
    ranges_.clear();
    converted_.assign(records.size(), 0);
    markup_.clear();
}

const FormControlRange* FormControlConverter::RangeOf(size_t index) const {
    return index < converted_.size() && converted_[index] ? &ranges_[index] : nullptr;
}

}  // namespace mw
