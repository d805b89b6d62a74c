#pragma once
// Descriptors held in reserve for the moment the process has none left (EMFILE, ENFILE): the
// report of that failure is a window, and a window needs a few descriptors of its own (the
// shared memory of its pixels, the icon theme's files), without which the X connection waits
// for ever or the toolkit aborts.

// Takes the reserve (at start, once); descriptors that cannot be had are simply not held.
void ReserveFileDescriptors();

// Hands the reserve back to the process while it lives, and takes it again afterwards, as far
// as descriptors are free by then.
class FileDescriptorsReleased {
public:
    FileDescriptorsReleased();
    ~FileDescriptorsReleased();
    FileDescriptorsReleased(const FileDescriptorsReleased&) = delete;
    FileDescriptorsReleased& operator=(const FileDescriptorsReleased&) = delete;
};

// How many descriptors the reserve holds now.
int ReservedFileDescriptors();
