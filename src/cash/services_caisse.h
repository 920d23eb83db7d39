#pragma once

#include <memory>

namespace zelvan {

class CaisseService;
struct ServicesSocle;

// The cash subsystem's services: the register, its movements and its closing.
class ServicesCaisse {
public:
    explicit ServicesCaisse(ServicesSocle& socle);
    ~ServicesCaisse();
    ServicesCaisse(const ServicesCaisse&) = delete;
    ServicesCaisse& operator=(const ServicesCaisse&) = delete;

    CaisseService& caisse() { return *m_caisse; }

private:
    std::unique_ptr<CaisseService> m_caisse;
};

} // namespace zelvan
