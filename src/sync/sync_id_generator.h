#pragma once

#include <QString>

namespace zelvan {

// The identifiers that replicated rows and aggregates carry from their creation: the kind,
// a hyphen and a random UUID version 4 (8-4-4-4-12 lower-case hexadecimal digits) drawn
// from the secure random generator. Opaque: compared as whole texts, never parsed.
class SyncIdGenerator {
public:
    // "product", "product-code", "internal-code", "batch", "stock-adjustment", ...
    // Throws StateError when the secure generator cannot deliver.
    static QString generate(const QString& kind);
};

} // namespace zelvan
