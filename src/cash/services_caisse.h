#pragma once

#include <memory>

namespace zelvan {

class CaisseService;
class DepenseService;
class RecuCaisseService;
struct ServicesSocle;

// The cash subsystem's services: the register, its movements and its closing, the
// expenses and the cash receipts.
class ServicesCaisse {
public:
    explicit ServicesCaisse(ServicesSocle& socle);
    ~ServicesCaisse();
    ServicesCaisse(const ServicesCaisse&) = delete;
    ServicesCaisse& operator=(const ServicesCaisse&) = delete;

    CaisseService& caisse() { return *m_caisse; }
    DepenseService& depenses() { return *m_depenses; }
    RecuCaisseService& recus() { return *m_recus; }

private:
    std::unique_ptr<CaisseService> m_caisse;
    std::unique_ptr<DepenseService> m_depenses;
    std::unique_ptr<RecuCaisseService> m_recus;
};

} // namespace zelvan
