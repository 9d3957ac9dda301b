/*
 * Provides Win32-style file calls over POSIX descriptors, with the descriptor number itself
 * carried in the HANDLE value. Calls turn the handle into a descriptor, run the system call and
 * translate a failing errno into a last-error code. Reads and writes loop until the request is
 * done, so a short count reaches the caller only at end of file or with a failure. The 32-bit size
 * and seek functions wrap their 64-bit counterparts and split the result into halves.
 */
#include "platform/file_handle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/last_error.h"

namespace mw::platform {
namespace {

// The descriptor of a handle; -1 (with ERROR_INVALID_HANDLE) for
// INVALID_HANDLE_VALUE and values that cannot be descriptors.
int Descriptor(HANDLE file) {
    // Descriptor 0 is accepted, so a null HANDLE means that descriptor and not an error.
    const intptr_t fd = reinterpret_cast<intptr_t>(file);
    if (fd < 0 || fd > INT32_MAX) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return static_cast<int>(fd);
}

// Call this straight after the failing system call, before anything else can change errno.
BOOL FailWithErrno() {
    SetLastError(ErrorFromErrno(errno));
    return 0;
}

}  // namespace

uint32_t ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ESPIPE:
            return ERROR_SEEK;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EFBIG:
            return ERROR_DISK_FULL;
        default:
            return ERROR_GEN_FAILURE;
    }
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    if (read != nullptr) *read = 0;
    if (overlapped != nullptr || (buffer == nullptr && toRead != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int fd = Descriptor(file);
    if (fd < 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    DWORD done = 0;
    // Asking for 16 bytes from the start of a 10-byte file reads 10, then 0, and succeeds with
    // *read = 10. On a blocking pipe this waits until the request is filled or the writers close.
    while (done < toRead) {
        const ssize_t got = ::read(fd, out + done, toRead - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Bytes read before the error are already in the buffer, so their count is reported
            // along with the failure.
            if (read != nullptr) *read = done;
            return FailWithErrno();
        }
        if (got == 0) break;  // end of file
        done += static_cast<DWORD>(got);
    }
    if (read != nullptr) *read = done;
    return 1;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    if (written != nullptr) *written = 0;
    if (overlapped != nullptr || (buffer == nullptr && toWrite != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int fd = Descriptor(file);
    if (fd < 0) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        const ssize_t put = ::write(fd, in + done, toWrite - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (written != nullptr) *written = done;
            return FailWithErrno();
        }
        // Without this exit, a write that keeps returning 0 would loop forever.
        if (put == 0) {
            if (written != nullptr) *written = done;
            SetLastError(ERROR_DISK_FULL);
            return 0;
        }
        done += static_cast<DWORD>(put);
    }
    if (written != nullptr) *written = done;
    return 1;
}

BOOL SetFilePointerEx(HANDLE file, int64_t distance, int64_t* newPosition, DWORD method) {
    const int fd = Descriptor(file);
    if (fd < 0) return 0;
    int whence;
    switch (method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(distance), whence);
    if (at < 0) {
        // whence is valid by now, so EINVAL concerns the resulting offset, such as 20 bytes back
        // from position 10.
        if (errno == EINVAL) {
            SetLastError(ERROR_NEGATIVE_SEEK);
            return 0;
        }
        return FailWithErrno();
    }
    if (newPosition != nullptr) *newPosition = at;
    return 1;
}

DWORD SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh, DWORD method) {
    int64_t move = distance;
    if (distanceHigh != nullptr) {
        // With a high half, the low half is taken as unsigned: high 0 and distance -1 move
        // 4294967295 bytes forward, while -1 in both moves back one. Without it, distance keeps
        // its sign.
        move = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
            static_cast<uint32_t>(distance));
    }
    int64_t at = 0;
    if (!SetFilePointerEx(file, move, &at, method)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh != nullptr)
        *distanceHigh = static_cast<int32_t>(static_cast<uint64_t>(at) >> 32);
    // A position such as 0x1FFFFFFFF has a low half equal to INVALID_SET_FILE_POINTER; clearing
    // the last error lets the caller tell it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(at);
}

BOOL GetFileSizeEx(HANDLE file, int64_t* size) {
    const int fd = Descriptor(file);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailWithErrno();
    if (size != nullptr) *size = st.st_size;
    return 1;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    int64_t size = 0;
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    if (high != nullptr) *high = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
    // Cleared for the same reason as in SetFilePointer: the low half of a valid size can equal
    // INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
    const int fd = Descriptor(file);
    if (fd < 0) return 0;
    // The current position becomes the new size: at 100, a 300-byte file is cut and a 40-byte one
    // grows with zero bytes. The position itself stays. A pipe fails here with ERROR_SEEK.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return FailWithErrno();
    int rc;
    do {
        rc = ::ftruncate(fd, at);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return FailWithErrno();
    return 1;
}

}  // namespace mw::platform
