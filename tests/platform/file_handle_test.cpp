/*
 * Checks the Windows-style file calls over POSIX descriptors, each wrapped into a HANDLE by
 * MW_HANDLE_FROM_FD. The fixture tests share one temporary file, whose position carries over from
 * call to call, so the order of reads, seeks and writes matters. The plain tests use the invalid
 * handle, closed descriptors and pipes to reach errors and partial reads that a regular file would
 * not give.
 */
#include "platform/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/last_error.h"

namespace {

using namespace mw::platform;

// A temporary file, removed at the end.
class FileHandleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char path[] = "/tmp/mwdocx-file-XXXXXX";
        // mkstemp writes the chosen name over the X characters, so the path has to be a writable
        // array.
        fd_ = mkstemp(path);
        ASSERT_GE(fd_, 0);
        // The name goes at once, but the file lives until its descriptor is closed, so nothing is
        // left behind even if the test stops early.
        unlink(path);
        h_ = MW_HANDLE_FROM_FD(fd_);
    }
    void TearDown() override { close(fd_); }
    int fd_ = -1;
    HANDLE h_ = nullptr;
};

TEST_F(FileHandleTest, WriteSeekReadSizeTruncate) {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h_, "hello world", 11, &n, nullptr));
    EXPECT_EQ(11u, n);
    int64_t size = 0;
    ASSERT_TRUE(GetFileSizeEx(h_, &size));
    EXPECT_EQ(11, size);
    // A value other than 0 shows that the call really writes the high half of the size.
    DWORD high = 7;
    EXPECT_EQ(11u, GetFileSize(h_, &high));
    EXPECT_EQ(0u, high);

    int64_t at = -1;
    // The write left the position at 11, so reading back needs a seek first; offset 6 is the "w"
    // of "world".
    ASSERT_TRUE(SetFilePointerEx(h_, 6, &at, FILE_BEGIN));
    EXPECT_EQ(6, at);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h_, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(5u, n);  // short only at the end of the file
    EXPECT_STREQ("world", buf);
    ASSERT_TRUE(ReadFile(h_, buf, 4, &n, nullptr));
    EXPECT_EQ(0u, n);

    // Six back from the end at 11 is 5, and SetEndOfFile cuts the file at that position, leaving
    // "hello".
    EXPECT_EQ(5u, SetFilePointer(h_, -6, nullptr, FILE_END));
    ASSERT_TRUE(SetEndOfFile(h_));
    ASSERT_TRUE(GetFileSizeEx(h_, &size));
    EXPECT_EQ(5, size);
    // Moving by 0 from the current position just reports it; the cut has not moved it.
    ASSERT_TRUE(SetFilePointerEx(h_, 0, &at, FILE_CURRENT));
    EXPECT_EQ(5, at);
}

TEST_F(FileHandleTest, SeekErrors) {
    EXPECT_FALSE(SetFilePointerEx(h_, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
    EXPECT_FALSE(SetFilePointerEx(h_, 0, nullptr, 9));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    int32_t high = 1;  // 4 GiB + 3
    // The offset is high * 2^32 + low. The low half is returned and the high half comes back
    // through the pointer.
    EXPECT_EQ(3u, SetFilePointer(h_, 3, &high, FILE_BEGIN));
    EXPECT_EQ(1, high);
}

TEST(FileHandle, InvalidHandles) {
    // Starts at 5 to show that a failed read sets the count to 0.
    DWORD n = 5;
    char buf[4];
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buf, 4, &n, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, buf, 4, &n, nullptr));
    EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(INVALID_HANDLE_VALUE, nullptr));
    EXPECT_FALSE(SetEndOfFile(INVALID_HANDLE_VALUE));
    // A descriptor that is not open.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    close(fds[0]);
    close(fds[1]);
    EXPECT_FALSE(ReadFile(MW_HANDLE_FROM_FD(fds[0]), buf, 4, &n, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    // A pipe cannot seek.
    ASSERT_EQ(0, pipe(fds));
    EXPECT_FALSE(SetFilePointerEx(MW_HANDLE_FROM_FD(fds[0]), 0, nullptr, FILE_BEGIN));
    EXPECT_EQ(ERROR_SEEK, GetLastError());
    close(fds[0]);
    close(fds[1]);
}

// Has to be a real handler: the default action of SIGUSR1 ends the process, and an ignored signal
// would not interrupt read().
void IgnoreSignal(int) {}

// A pipe delivers its bytes in pieces and the reader is interrupted by a
// signal on the way; ReadFile still returns every byte.
TEST(FileHandle, ShortAndInterruptedReadsAreCompleted) {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: read() fails with EINTR
    struct sigaction previous {};
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Taken before the writer starts, so that the signal goes to this thread, the one inside
    // ReadFile.
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The pause before it gives the reader time to block in read(). Four rounds of 3 bytes
            // make up the 12 asked for.
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(3, write(fds[1], "abc", 3));
        }
        close(fds[1]);
    });
    char buf[16] = {};
    DWORD n = 0;
    const BOOL ok = ReadFile(MW_HANDLE_FROM_FD(fds[0]), buf, 12, &n, nullptr);
    writer.join();
    close(fds[0]);
    // Restored after the join, when no more signals can be sent; the earlier action might end the
    // process.
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(12u, n);
    EXPECT_STREQ("abcabcabcabc", buf);
}

TEST(FileHandle, ErrnoMapping) {
    EXPECT_EQ(ERROR_DISK_FULL, ErrorFromErrno(ENOSPC));
    EXPECT_EQ(ERROR_ACCESS_DENIED, ErrorFromErrno(EACCES));
    EXPECT_EQ(ERROR_INVALID_HANDLE, ErrorFromErrno(EBADF));
}

}  // namespace
