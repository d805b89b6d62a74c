#pragma once
// Where the editor keeps what must outlive a crash: the recovery files of modified documents
// and the journals of in-place writes.

#include <string>

// $XDG_STATE_HOME/Tavix/recovery/ (default ~/.local/state), ending with "/", each folder made
// for the user alone when missing; empty when it cannot be made or is not a folder the user
// owns with no rights for others.
std::string RecoveryFolder();
