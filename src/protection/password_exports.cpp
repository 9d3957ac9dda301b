// EncryptPassword and VerifyPassword. (Placeholder until protection lands.)
#include "mwdocx/mwdocx.h"

extern "C" MWDOCX_API HGLOBAL EncryptPassword(const WCHAR*) { return nullptr; }
extern "C" MWDOCX_API UINT VerifyPassword(const WCHAR*, const WCHAR*) { return 0; }
