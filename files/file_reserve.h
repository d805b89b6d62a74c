#pragma once
// Descriptors held in reserve for the moment the process has none left (EMFILE, ENFILE): the
// report of that failure is a window, and a window needs a few descriptors of its own (the
// shared memory of its pixels, the icon theme's files), without which the X connection waits
// for ever; GLib aborts where a new thread cannot get its wake-up descriptor.

// Takes the reserve at start, and from then on keeps it.
void ReserveFileDescriptors();
// Fills the reserve again where it is short, but only from plenty: the last free descriptors
// are never taken, so a process near its limit keeps them for its own work.
void ReplenishFileDescriptorReserve();
// Hands the whole reserve back to the process (when it has met its limit).
void ReleaseFileDescriptorReserve();
