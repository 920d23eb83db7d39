#pragma once

#include <memory>

namespace zelvan {

class AppSettingsService;
class ArretBase;
struct FabriqueMiseAJour;
class DocumentShareService;
class FilePicker;
class InvalidationSession;
class ReinitialisationDonneesCommercialesService;
class SauvegardeService;
struct ServicesSocle;

// The maintenance subsystem's services: the reset of commercial data, which asks for the
// signed-in user's password again and then forgets the sign-in it rested on, and the backups.
class ServicesMaintenance {
public:
    ServicesMaintenance(ServicesSocle& socle, ArretBase& arret, InvalidationSession& invalidation,
                        AppSettingsService& reglages, DocumentShareService& partage,
                        FilePicker& selecteurFichier);
    ~ServicesMaintenance();
    ServicesMaintenance(const ServicesMaintenance&) = delete;
    ServicesMaintenance& operator=(const ServicesMaintenance&) = delete;

    ReinitialisationDonneesCommercialesService& reinitialisation() { return *m_reinitialisation; }
    // The update check and the Windows installation, built per use by the about page.
    const FabriqueMiseAJour& miseAJour() const { return *m_miseAJour; }
    SauvegardeService& sauvegardes() { return *m_sauvegardes; }
    // The settings the backup page reads and saves, and its pick of a file to restore.
    AppSettingsService& reglages() { return m_reglages; }
    FilePicker& selecteurFichier() { return m_selecteurFichier; }
    // Whether this installation is the shop's principal device (its server keeps what was
    // synchronised, which the reset's confirmation says).
    void setAppareilPrincipal(bool principal) { m_appareilPrincipal = principal; }
    bool appareilPrincipal() const { return m_appareilPrincipal; }

private:
    std::unique_ptr<ReinitialisationDonneesCommercialesService> m_reinitialisation;
    std::unique_ptr<FabriqueMiseAJour> m_miseAJour;
    std::unique_ptr<SauvegardeService> m_sauvegardes;
    AppSettingsService& m_reglages;
    FilePicker& m_selecteurFichier;
    bool m_appareilPrincipal = false;
};

} // namespace zelvan
