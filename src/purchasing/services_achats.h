#pragma once

#include <memory>

namespace zelvan {

class AchatService;
struct ServicesSocle;

// The purchasing subsystem's services: for now the purchase readings of the home page.
class ServicesAchats {
public:
    explicit ServicesAchats(ServicesSocle& socle);
    ~ServicesAchats();
    ServicesAchats(const ServicesAchats&) = delete;
    ServicesAchats& operator=(const ServicesAchats&) = delete;

    AchatService& achats() { return *m_achats; }

private:
    std::unique_ptr<AchatService> m_achats;
};

} // namespace zelvan
