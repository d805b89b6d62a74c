// The reserve of descriptors for reporting that none are left.
#include "files/file_reserve.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kReserve = 16;
int g_reserve[kReserve];
int g_held = 0;
bool g_wanted = false;

}  // namespace

void ReserveFileDescriptors()
{
    g_wanted = true;
    ReplenishFileDescriptorReserve();
}

void ReplenishFileDescriptorReserve()
{
    if (!g_wanted || g_held == kReserve)
        return;
    // As many again as are missing are opened and given back, so that that many stay free.
    const int missing = kReserve - g_held;
    int opened[2 * kReserve];
    int count = 0;
    while (count < missing + kReserve) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        opened[count++] = fd;
    }
    const int kept = std::max(0, count - kReserve);
    for (int index = 0; index < count; ++index) {
        if (index < kept)
            g_reserve[g_held++] = opened[index];
        else
            ::close(opened[index]);
    }
}

void ReleaseFileDescriptorReserve()
{
    while (g_held > 0)
        ::close(g_reserve[--g_held]);
}
