#pragma once
// The one translation of errno values into Winsock error codes.

namespace winsock {

// The Winsock code (10000 and above) for an errno value; WSAENETDOWN, Winsock's "the network
// subsystem has failed", for a value without a Winsock counterpart.
int WinsockErrorOf(int errnoValue);

}  // namespace winsock
