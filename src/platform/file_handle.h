// File handles over file descriptors: HANDLE is (HANDLE)(intptr_t)fd. Reads
// and writes move every byte asked for unless the end of the file or an error
// comes first; interrupted calls are retried. Failures set the last error.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace mw::platform {

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_HANDLE_EOF = 38;
constexpr uint32_t ERROR_NEGATIVE_SEEK = 131;
constexpr uint32_t ERROR_SEEK = 25;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;

// Reads up to toRead bytes at the file position into buffer; *read receives
// the count, which is short only at the end of the file. FALSE on an error
// (*read then holds the bytes read before it). `overlapped` must be null.
// REQUIRES: buffer holds toRead bytes.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);

// Writes toWrite bytes at the file position; *written receives the count.
// FALSE when not every byte could be written. `overlapped` must be null.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);

// Moves the file position by distance from FILE_BEGIN, FILE_CURRENT or
// FILE_END; *newPosition (when not null) receives the new position.
BOOL SetFilePointerEx(HANDLE file, int64_t distance, int64_t* newPosition, DWORD method);

// The 32-bit form: the low part of the new position, INVALID_SET_FILE_POINTER
// with a last error on failure; *distanceHigh (when not null) is the high
// part in and out.
DWORD SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh, DWORD method);

// The size of the file.
BOOL GetFileSizeEx(HANDLE file, int64_t* size);

// The low part of the size (INVALID_FILE_SIZE with a last error on failure);
// *high (when not null) receives the high part.
DWORD GetFileSize(HANDLE file, DWORD* high);

// Cuts or extends the file to the file position.
BOOL SetEndOfFile(HANDLE file);

// The Win32 error code for an errno value.
uint32_t ErrorFromErrno(int error);

}  // namespace mw::platform
