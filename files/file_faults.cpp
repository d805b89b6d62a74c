// The file layer's fault hook for tests: which write or close fails, and what the file
// system refuses.
#include "files/file_faults.h"

#include <cerrno>
#include <csignal>

namespace {

// Holds one process-wide set of planned failures, which SetFileFaults installs and the Take and
// Refuse functions answer from. A write or close failure disarms itself as it fires, while the
// refusals stay until the set is replaced.
FileFaults g_faults;
int g_writesSinceFaultsSet = 0;

}  // namespace

bool file_faults::TakeWriteFault()
{
    ++g_writesSinceFaultsSet;
    if (g_faults.killAtWriteNumber != 0 && g_writesSinceFaultsSet == g_faults.killAtWriteNumber)
        std::raise(SIGKILL);
    // The count starts at 0, so with failWriteNumber 2 the first call returns false and the second
    // returns true.
    if (g_faults.failWriteNumber != 0 && g_writesSinceFaultsSet == g_faults.failWriteNumber) {
        g_faults.failWriteNumber = 0;
        errno = g_faults.writeErrno;
        return true;
    }
    return false;
}

bool file_faults::TakeCloseFault(int& osError)
{
    if (!g_faults.failClose)
        return false;
    g_faults.failClose = false;
    osError = g_faults.closeErrno;
    return true;
}

bool file_faults::RefuseUnnamedFiles()
{
    return g_faults.refuseUnnamedFiles;
}

bool file_faults::RefuseReserve()
{
    return g_faults.refuseReserve;
}

void SetFileFaults(const FileFaults& faults)
{
    g_faults = faults;
    g_writesSinceFaultsSet = 0;
}

void ClearFileFaults()
{
    SetFileFaults(FileFaults{});
}
