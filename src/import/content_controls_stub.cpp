// The content-control side of the capture of w:sdt. Until content controls are
// part of the import, the stored markup of a w:sdt is dropped.
#include "import/cimport.h"

namespace mw {

void CImport::OnSdtCaptureBegun() {}

void CImport::EmitCapturedSdt(std::u16string) {}

void CImport::ResetContainerField() {}

}  // namespace mw
