#pragma once

#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QList>

class QLabel;

namespace zelvan {

class SecurityContextService;

class AppSettingsService;
class TextField;
class ZelvanButton;

// The shop identity: legal and trading names, establishment name, contacts, tax numbers
// and logo. Nothing is stored until the form is saved.
class BoutiqueSettingsPage : public Page {
    Q_OBJECT
public:
    // `settings` null: the shared settings service.
    BoutiqueSettingsPage(AppSettingsService& settings, SecurityContextService& securite,
                         QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool enregistrement() const { return m_enregistrement; }
    QString cheminLogo() const { return m_cheminLogo; }
    // The field of a record field ("raisonSociale", "email"...).
    TextField* champ(const QString& nom) const;
    // The picked image becomes the logo path; nothing is copied or stored until saving.
    void choisirLogo(const QString& chemin);
    void enregistrer();

protected:
    void retranslate() override;

private:
    struct Champ {
        QString nom;
        QString libelleFr, libelleEn;
        TextField* champ = nullptr;
    };

    void charger();
    void majLogo();
    void setEnregistrement(bool enregistrement);
    void ouvrirSelecteurImage();

    AppSettingsService& m_settings;
    SecurityContextService& m_securite;
    bool m_chargement = true;
    bool m_enregistrement = false;
    QString m_cheminLogo;
    ModuleFormSkeleton m_squelette;
    QLabel* m_logo;
    ZelvanButton* m_choisirLogo;
    ZelvanButton* m_enregistrer;
    QList<Champ> m_champs;
};

} // namespace zelvan
