#include "purchasing/services_achats.h"

#include "core/services_socle.h"
#include "purchasing/achat_service.h"

namespace zelvan {

ServicesAchats::ServicesAchats(ServicesSocle& s)
    : m_achats(std::make_unique<AchatService>(s.database, s.contexte)) {}

ServicesAchats::~ServicesAchats() = default;

} // namespace zelvan
