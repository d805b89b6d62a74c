// The reserve of descriptors for reporting that none are left.
#include "platform/file_reserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kReserve = 16;
int g_reserve[kReserve];
int g_held = 0;
bool g_wanted = false;

// Tops up from g_held to kReserve, so a repeated call opens only the missing ones; the first
// failed open ends it, with g_held still counting exactly the filled slots.
void Take()
{
    while (g_held < kReserve) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        g_reserve[g_held++] = fd;
    }
}

void Release()
{
    while (g_held > 0)
        ::close(g_reserve[--g_held]);
}

}  // namespace

void ReserveFileDescriptors()
{
    g_wanted = true;
    Take();
}

FileDescriptorsReleased::FileDescriptorsReleased()
{
    Release();
}

FileDescriptorsReleased::~FileDescriptorsReleased()
{
    // Without an earlier ReserveFileDescriptors, the end of the release takes nothing.
    if (g_wanted)
        Take();
}

int ReservedFileDescriptors()
{
    return g_held;
}
