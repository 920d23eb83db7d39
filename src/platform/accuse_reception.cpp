#include "platform/accuse_reception.h"

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zelvan {

void accuserReceptionSansDelai(qintptr descripteur) {
#if defined(Q_OS_LINUX)
    if (descripteur < 0)
        return;
    // A failure leaves the system's usual acknowledgements: slower, never wrong.
    const int oui = 1;
    (void)setsockopt(static_cast<int>(descripteur), IPPROTO_TCP, TCP_QUICKACK, &oui, sizeof oui);
#else
    (void)descripteur;
#endif
}

} // namespace zelvan
