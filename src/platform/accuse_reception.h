#pragma once

#include <QtGlobal>

namespace zelvan {

// A request that reaches the server in two writes (its headers, then its body, as Qt's HTTP
// client sends them) waits on the client's side for the first to be acknowledged before the
// second leaves; a Linux receiver that holds its acknowledgement back to send it with its
// reply (about 40 ms) stalls every such request by that much. This sends the pending
// acknowledgement of a TCP socket now and acknowledges what it receives at once. The system
// drops the option again once the socket replies, so that the server calls this each time it
// waits for the rest of a request. Elsewhere than on Linux it does nothing.
void accuserReceptionSansDelai(qintptr descripteur);

} // namespace zelvan
