#pragma once

#include "core/app_settings.h"
#include "sales/document_vente_ticket_data.h"
#include "ui/page.h"

#include <QList>

class QLabel;
class QStackedWidget;

namespace zelvan {

class AppSettingsService;
class ChampMultiligne;
class CircularProgress;
class PermissionAuthorizer;
class SelectField;
class SwitchRow;
class ZelvanButton;
class ZelvanModuleScaffold;

// The settings of a sale's documents: the default format, what the documents show, the
// footer message and how printing follows a sale. Saving requires "parametres.modifier"
// and stays disabled until the settings were read; a failed read offers "Réessayer".
class DocumentVenteSettingsPage : public Page {
    Q_OBJECT
public:
    static constexpr int longueurMaxMessage = 200;

    DocumentVenteSettingsPage(AppSettingsService& reglages, PermissionAuthorizer& autorisations,
                              QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool enregistrement() const { return m_enregistrement; }
    bool echecChargement() const { return m_echecChargement; }
    SelectField* champFormat() const { return m_format; }
    // The nine display switches, in their order on screen.
    const QList<SwitchRow*>& affichages() const { return m_affichages; }
    SwitchRow* thermiqueParDefaut() const { return m_thermique; }
    SwitchRow* impressionRapide() const { return m_rapide; }
    ChampMultiligne* message() const { return m_message; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    ZelvanButton* boutonReessayer() const { return m_reessayer; }

    void charger();
    void enregistrer();

protected:
    void retranslate() override;

private:
    void appliquer(const DocumentVenteSettings& s);
    DocumentVenteSettings lirePage() const;
    void majBouton();

    AppSettingsService& m_reglages;
    PermissionAuthorizer& m_autorisations;
    bool m_chargement = true;
    bool m_echecChargement = false;
    bool m_enregistrement = false;
    FormatPapierImpression m_formatChoisi = FormatPapierImpression::a4;

    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_pile;
    CircularProgress* m_progression;
    QLabel* m_erreur;
    ZelvanButton* m_reessayer;
    SelectField* m_format;
    QList<SwitchRow*> m_affichages;
    SwitchRow* m_thermique;
    SwitchRow* m_rapide;
    ChampMultiligne* m_message;
    QLabel* m_compteur;
    ZelvanButton* m_enregistrer;
};

} // namespace zelvan
