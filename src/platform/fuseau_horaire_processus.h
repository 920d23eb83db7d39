#pragma once

namespace zelvan {

// The machine's time zone, named once for the whole process. Without TZ in the
// environment, the C library looks at /etc/localtime again (a file-system lookup) at every
// conversion between local time and UTC, and every stored date read or written is one:
// reading the lots of one sale made hundreds of them. Naming the same file in TZ makes the
// library read it once. A TZ already set is left as it is.
class FuseauHoraireProcessus {
public:
    // Before any thread starts; does nothing off Linux or when /etc/localtime is absent.
    static void fixer();
};

} // namespace zelvan
