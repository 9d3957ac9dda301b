// Embedded objects and VML are not read yet. The VML import replaces these
// functions: CImport::BeginObject and CImport::BeginPict read w:object and
// w:pict, and CImport::OnPictOrObject reads the VML branch of
// mc:AlternateContent. Until then each of these elements is skipped with its
// subtree.
#include "import/core/cimport.h"

namespace mw {

void CImport::BeginObject() {}

void CImport::BeginPict() {}

void CImport::OnPictOrObject() {}

}  // namespace mw
