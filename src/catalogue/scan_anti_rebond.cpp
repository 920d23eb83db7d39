/*
 * Filters repeated reads by remembering only the last accepted code and its instant.
 */
#include "catalogue/scan_anti_rebond.h"

namespace zelvan {

bool ScanAntiRebond::accepter(const QString& code, qint64 instantUs) {
    // Another code replaces the remembered one, so A, B, A in quick succession gives three
    // accepted reads.
    if (m_dernierInstantUs && code == m_dernierCode && instantUs - *m_dernierInstantUs < m_delaiUs) {
        return false;
    }
    m_dernierCode = code;
    m_dernierInstantUs = instantUs;
    return true;
}

} // namespace zelvan
