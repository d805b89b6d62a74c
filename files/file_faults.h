#pragma once
// A test hook into the file layer: a write, a close, or the file system's unnamed files or
// space reservation made to fail on purpose, each once.

// Fail the n-th write(2) from now (1 = the next), and/or the next Close of a created file
// (as if its last flush or sync failed), with an errno; and/or make the file system refuse
// unnamed files or space reservation. Each failure fires once.
struct FileFaults {
    int failWriteNumber = 0;    // 0: no write fails
    int writeErrno = 0;
    bool failClose = false;
    int closeErrno = 0;
    bool refuseUnnamedFiles = false;    // every O_TMPFILE open fails with EOPNOTSUPP
    bool refuseReserve = false;         // every fallocate fails with EOPNOTSUPP
    int killAtWriteNumber = 0;  // the n-th write(2) from now is a kill -9 (for a forked child)
};
void SetFileFaults(const FileFaults& faults);
void ClearFileFaults();

// The file layer's side: each asks whether its operation is to fail now.
namespace file_faults {
// Counts a write(2); true (with errno set) when it is the one to fail. The one to be killed
// at does not return.
bool TakeWriteFault();
// True, with the errno to report, when this Close is to fail.
bool TakeCloseFault(int& osError);
bool RefuseUnnamedFiles();
bool RefuseReserve();
}  // namespace file_faults
