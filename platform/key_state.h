#pragma once
// The lock keys' indicators, as the X server's keyboard extension reports them. The state
// is followed through the server's change notices, so reading it costs no round trip.
// Where there is no X display (offscreen, a session without X) every key reads as off.

enum class LockKey { Kana, Caps, Num, Scroll };

// Whether the key's indicator is lit now; false when it cannot be read.
bool IsLockKeyOn(LockKey key);
// Whether indicator state is available at all on this display.
bool CanReadLockKeys();
