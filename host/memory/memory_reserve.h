#pragma once
// Room held back for the way out when memory runs out, and the handler that gives it back
// when an allocation fails. Includes nothing of the project.

namespace orlimba::host {

// Holds the reserve and installs the handler: from then on an allocation that fails gives
// the reserve back and throws std::bad_alloc, so that the exception itself, the error
// message and the terminal's way back find room. False when not even the reserve could be
// had: too little memory to run at all. Holding it again once held does nothing.
bool holdMemoryReserve();

// Gives the reserve's room to a library call that does not check its own allocations (it
// would crash where memory runs out); holdMemoryReserve takes it back afterwards. False
// when no reserve was held.
bool lendMemoryReserve();

}  // namespace orlimba::host
