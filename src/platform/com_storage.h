// COM-like structured-storage interfaces: a reference-counted byte array
// (ILockBytes), a stream (IStream) and a storage (IStorage), with the
// functions that open an OLE compound file read-only from a global memory
// handle or from bytes. Names and results follow the interfaces the filter
// code calls; only what that code uses is declared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

using ULONG = uint32_t;

// A 16-byte class identifier in its in-memory form (Data1..Data3 as native
// integers, Data4 as bytes); compound files store it in this layout, little-endian.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

constexpr GUID kGuidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Access and sharing modes (STGM_*). Only reading is supported by the storages
// here; STGM_READ is 0.
constexpr DWORD STGM_READ = 0x00000000u;
constexpr DWORD STGM_WRITE = 0x00000001u;
constexpr DWORD STGM_READWRITE = 0x00000002u;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040u;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030u;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020u;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010u;
constexpr DWORD kStgmShareMask = 0x00000070u;

// Stat flags and commit flags.
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGC_DEFAULT = 0;

// Element types reported by Stat.
constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGTY_LOCKBYTES = 3;

// Storage results beyond those of win_types.h.
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);
constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109u);

// What Stat reports. `pwcsName` is never filled (always null): every caller
// asks with STATFLAG_NONAME.
struct STATSTG {
    char16_t* pwcsName;
    DWORD type;       // STGTY_*
    uint64_t cbSize;  // bytes of a stream or byte array; 0 for a storage
    DWORD grfMode;    // the mode the element was opened with
    CLSID clsid;      // the class of a storage; null for a stream
};

// Reference counting. A new object comes with one reference held by the
// caller that received it; Release of the last reference destroys it.
class IUnknown {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    virtual ~IUnknown() = default;
};

// A random-access byte array, the backing of a storage.
class ILockBytes : public IUnknown {
  public:
    // Copies up to `n` bytes at `offset` into `buffer`; *read (when not null)
    // receives the count, which is short only at the end of the array.
    // REQUIRES: buffer holds n bytes.
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, ULONG n, ULONG* read) = 0;
    // Fills `stat` with the array's size (type STGTY_LOCKBYTES).
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;
};

// A sequential stream of bytes.
class IStream : public IUnknown {
  public:
    // Copies up to `n` bytes from the current position into `buffer` and
    // advances; *read (when not null) receives the count. At the end of the
    // stream the result is S_OK with fewer bytes; a damaged stream gives a
    // failure. REQUIRES: buffer holds n bytes.
    virtual HRESULT Read(void* buffer, ULONG n, ULONG* read) = 0;
    // Fills `stat` with the stream's size (type STGTY_STREAM).
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;
    // Makes written data durable; S_OK for a read-only stream.
    virtual HRESULT Commit(DWORD commitFlags) = 0;
};

// A storage: a directory of named streams with a class identifier.
class IStorage : public IUnknown {
  public:
    // Opens the stream `name` (compared case-insensitively, as compound files
    // compare names) for reading. `mode` must be read access with
    // STGM_SHARE_EXCLUSIVE; `reserved1` must be null and `reserved2` 0.
    // STG_E_FILENOTFOUND when no stream has that name. *out receives a new
    // reference on success and null otherwise.
    virtual HRESULT OpenStream(const char16_t* name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** out) = 0;
    // Fills `stat` with the storage's class identifier (type STGTY_STORAGE).
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;
};

namespace mw::platform {

// Makes a byte array over the global memory handle `mem` (which must stay
// valid while the array lives). With `deleteOnRelease` the array owns the
// handle and frees it with its last reference. E_INVALIDARG for a null or
// unknown handle, E_POINTER for a null `out`.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, ILockBytes** out);

// Makes a byte array holding a copy of `size` bytes at `data`.
// REQUIRES: data points at size readable bytes (or size is 0).
HRESULT CreateILockBytesOnMemory(const void* data, size_t size, ILockBytes** out);

// Opens the OLE compound file held by `bytes` as a read-only storage. The
// storage keeps a reference on `bytes`. `priority` and `exclude` must be null
// and `reserved` 0; `mode` must not ask for write access. Gives
// STG_E_INVALIDHEADER when the bytes are not a compound file,
// STG_E_DOCFILECORRUPT when its tables are damaged, STG_E_ACCESSDENIED for a
// write mode.
HRESULT StgOpenStorageOnILockBytes(ILockBytes* bytes, IStorage* priority, DWORD mode, void* exclude,
                                   DWORD reserved, IStorage** out);

// Opens a copy of `size` bytes at `data` as a read-only compound-file storage,
// with the results of StgOpenStorageOnILockBytes.
// REQUIRES: data points at size readable bytes (or size is 0).
HRESULT StgOpenStorageOnMemory(const void* data, size_t size, IStorage** out);

}  // namespace mw::platform
