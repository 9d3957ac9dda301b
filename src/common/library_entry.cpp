// Library entry and module state. (Placeholder until the module state lands.)
#include "common/error.h"

namespace mw {
bool ModuleIsSetUp() { return true; }
}  // namespace mw

extern "C" MWDOCX_API void GetFilterInfo(MW_FILTER_INFO*) {}
