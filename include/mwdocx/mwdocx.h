/* mwdocx: conversion between the host word processor's binary document and
 * DOCX packages.
 *
 * This header is the complete public contract of libmwdocx.so: the five
 * filter exports, the global-memory handle functions a host uses to hand
 * inputs over and to free outputs, the records exchanged with the host and
 * the host-window callback table. Usable from C and C++. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MWDOCX_BUILDING)
#define MWDOCX_API __attribute__((visibility("default")))
#else
#define MWDOCX_API
#endif

/* ---- Basic types ------------------------------------------------------- */

#ifdef __cplusplus
typedef char16_t WCHAR; /* UTF-16 code unit */
#else
typedef uint_least16_t WCHAR;
#endif
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef void* HGLOBAL;  /* global memory handle (see GlobalAlloc) */
typedef void* HANDLE;   /* a file descriptor: (HANDLE)(intptr_t)fd */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MW_HANDLE_FROM_FD(fd) ((HANDLE)(intptr_t)(fd))
#define MW_FD_FROM_HANDLE(h) ((int)(intptr_t)(h))

/* ---- Host window ------------------------------------------------------- */

typedef struct MW_RECT {
    int32_t left, top, right, bottom;
} MW_RECT;

/* The host window. The library sends layout and measurement messages through
 * `sendMessage` and reads and changes the window's placement through the
 * other callbacks; every callback receives `context`. A callback left null
 * behaves as if the window refused the request (0 / FALSE). */
typedef struct MW_HOST_WINDOW {
    void* context;
    intptr_t (*sendMessage)(void* context, UINT message, uintptr_t wParam, intptr_t lParam);
    BOOL (*getWindowRect)(void* context, MW_RECT* rect);
    BOOL (*getClientRect)(void* context, MW_RECT* rect);
    /* SetWindowPos: position, size and SWP_* flags. */
    BOOL (*setWindowPos)(void* context, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT flags);
    /* Dots per inch of the window; 0 when unknown (the library then uses 96). */
    UINT (*getDpi)(void* context);
} MW_HOST_WINDOW;

typedef MW_HOST_WINDOW* HWND;

/* ---- Global memory ----------------------------------------------------- */

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/* Win32 semantics: a fixed handle is the address of its bytes; a movable
 * handle must be locked to reach them. Locking a zero-size handle fails.
 * GlobalFree returns NULL on success and the handle on failure. */
MWDOCX_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
MWDOCX_API HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags);
MWDOCX_API void* GlobalLock(HGLOBAL mem);
MWDOCX_API BOOL GlobalUnlock(HGLOBAL mem);
MWDOCX_API size_t GlobalSize(HGLOBAL mem);
MWDOCX_API HGLOBAL GlobalFree(HGLOBAL mem);

/* ---- Records ----------------------------------------------------------- */

/* GetFilterInfo fills up to MW_FILTER_INFO_SIZE bytes of this record; the
 * caller sets `size` to the size of its record. */
#define MW_FILTER_INFO_SIZE 56
#pragma pack(push, 1)
typedef struct MW_FILTER_INFO {
    uint32_t size;
    uint32_t version1;
    uint32_t version2;
    uint32_t flags;
    uint32_t kind;
    uint32_t properties;
    uint16_t extra;
    uint8_t reserved[30];
} MW_FILTER_INFO;
#pragma pack(pop)

/* The host parameter record passed to MV_Import (read, and written back at
 * the end) and to MV_Export (read). Little-endian, packed, 374 bytes; the
 * filter touches only the named fields. Pointer-sized fields are 8 bytes. */
#define MW_FILTER_PARAMS_SIZE 374
#pragma pack(push, 1)
typedef struct MW_FILTER_PARAMS {
    uint16_t hostVersion;            /*   0 in: host data version */
    uint8_t reserved2[2];
    const WCHAR* hostUri;            /*   4 in (import): a URI of the host */
    const WCHAR* location;           /*  12 in: document location (path or URI) */
    uint32_t pageWidth;              /*  20 out (import), in (export): twips */
    uint32_t pageHeight;             /*  24 */
    uint16_t margins[4];             /*  28 left, top, right, bottom: twips */
    HGLOBAL title;                   /*  36 title (host flag 0x80) */
    uint32_t pageColour;             /*  44 COLORREF or a reserved colour word */
    uint32_t cleared48;              /*  48 out: set to 0 by the import */
    uint8_t reserved52[142];
    uint32_t hostFlags;              /* 194 in: MW_HOST_* flags */
    uint8_t reserved198[12];
    const WCHAR* location2;          /* 210 in (import): second document location */
    uint8_t reserved218[16];
    uint32_t memorySize;             /* 234 in (import): size of a memory-block package */
    uint64_t hostValue;              /* 238 in: copied, never written back */
    uint8_t reserved246[14];
    HWND window;                     /* 260 in: host window */
    uint32_t protectionFlags;        /* 268 out (import), in (export) */
    const WCHAR* protectionString;   /* 272 in (export): protection marker string */
    uint8_t reserved280[34];
    const WCHAR* fieldKeywords;      /* 314 in (import): NUL-separated list, ended by "" */
    uint8_t reserved322[28];
    HGLOBAL documentInfo;            /* 350 document information strings */
    HGLOBAL customProperties;        /* 358 custom-properties block */
    HGLOBAL protectionMarker;        /* 366 out (import): protection marker string */
} MW_FILTER_PARAMS;
#pragma pack(pop)

#define MW_HOST_TITLE 0x80u
#define MW_HOST_FIELD_FLAG_400 0x400u
#define MW_HOST_FIELD_KEYWORDS 0x80000u
#define MW_HOST_DOCUMENT_INFO 0x2000000u
/* The host holds bookmark ranges: a bookmark over text is imported as a
   range; without the flag every bookmark becomes a point at its start. */
#define MW_HOST_BOOKMARK_FLAG 0x4000000u
#define MW_HOST_CUSTOM_PROPERTIES 0x8000000u
#define MW_HOST_PROTECTION 0x10000000u
#define MW_HOST_FIELD_FLAG_20000000 0x20000000u

/* ---- Filter exports ---------------------------------------------------- */

/* Converts a DOCX package into a host document. The package comes from
 * `input` (a global memory handle), else from `file` (read from its current
 * position to the end) unless it is INVALID_HANDLE_VALUE, else from `memory`.
 * `result` points to a 64-bit slot: on entry its low 16 bits hold the host's
 * data version, on success it receives the host document's global memory
 * handle. `params` is the FilterParams record or NULL. `extra` is kept and
 * not used. Returns 0 or an error code. */
MWDOCX_API uint16_t MV_Import(HGLOBAL input, HANDLE file, const void* memory, uint64_t* result,
                              void* params, uintptr_t extra);

/* Converts the host document in `document` into a DOCX package, written at
 * the current position of `file` or, when `file` is INVALID_HANDLE_VALUE,
 * returned as a new global memory handle in `*output`. `*size` receives the
 * package size. Returns 0 or an error code. */
MWDOCX_API uint16_t MV_Export(HGLOBAL document, HANDLE file, HGLOBAL* output, void* params,
                              uint32_t* size);

MWDOCX_API void GetFilterInfo(MW_FILTER_INFO* info);

/* Returns a new global memory handle holding the protection marker string
 * (NUL-terminated UTF-16) of a new salted hash of `password`, or NULL. */
MWDOCX_API HGLOBAL EncryptPassword(const WCHAR* password);

/* 1 when `password` matches the protection marker string `marker` (also when
 * both are empty), else 0. */
MWDOCX_API UINT VerifyPassword(const WCHAR* password, const WCHAR* marker);

#ifdef __cplusplus
}
static_assert(sizeof(MW_FILTER_INFO) == MW_FILTER_INFO_SIZE, "FilterInfo layout");
static_assert(sizeof(MW_FILTER_PARAMS) == MW_FILTER_PARAMS_SIZE, "FilterParams layout");
static_assert(offsetof(MW_FILTER_PARAMS, hostFlags) == 194, "FilterParams layout");
static_assert(offsetof(MW_FILTER_PARAMS, location2) == 210, "FilterParams layout");
static_assert(offsetof(MW_FILTER_PARAMS, memorySize) == 234, "FilterParams layout");
static_assert(offsetof(MW_FILTER_PARAMS, window) == 260, "FilterParams layout");
static_assert(offsetof(MW_FILTER_PARAMS, fieldKeywords) == 314, "FilterParams layout");
static_assert(offsetof(MW_FILTER_PARAMS, protectionMarker) == 366, "FilterParams layout");
#else
_Static_assert(sizeof(MW_FILTER_INFO) == MW_FILTER_INFO_SIZE, "FilterInfo layout");
_Static_assert(sizeof(MW_FILTER_PARAMS) == MW_FILTER_PARAMS_SIZE, "FilterParams layout");
#endif
