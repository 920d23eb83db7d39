#pragma once

#include "catalogue/parametres_scanner.h"
#include "ui/page.h"

#include <memory>

class QLabel;
class QStackedLayout;

namespace zelvan {

class CircularProgress;
class EnregistrementFormulaire;
class OutlinedButton;
class ParametresScannerService;
class PrimaryButton;
class ScanProduitFeedbackService;
class SecurityContextService;
class SelectField;
class StyledLabel;
class SwitchRow;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// "Codes-barres et scanners": the scanner and product-code settings, the two feedback
// tests, Save and Restore defaults. Everyone with "parametres.voir" sees it; only holders
// of "parametres.modifier" change anything. Nothing is stored before Save, and Save and
// Restore stay off until a load has succeeded: defaults shown after a failed load must
// never be written over the stored settings.
class CodesProduitsSettingsPage : public Page {
    Q_OBJECT
public:
    CodesProduitsSettingsPage(ParametresScannerService& service, ScanProduitFeedbackService& feedback,
                              SecurityContextService& securite, QWidget* parent = nullptr);
    ~CodesProduitsSettingsPage() override;

    enum class Etat { chargement, erreur, pret };
    Etat etat() const { return m_etat; }
    bool enregistrementEnCours() const { return m_enregistrement; }
    const ParametresScanner& parametres() const { return m_parametres; }

    void charger();
    void enregistrer();
    void reinitialiser();
    // The feedback of a found product (true) or of an error (false), with the switches
    // as edited.
    void tester(bool succes);

protected:
    void retranslate() override;

private:
    QWidget* construireFormulaire();
    void appliquer(const ParametresScanner& parametres);
    void majActivation();
    void majApercu();
    void message(const QString& texte, bool erreur);
    bool modifiable() const;

    ParametresScannerService& m_service;
    ScanProduitFeedbackService& m_feedback;
    SecurityContextService& m_securite;
    ParametresScanner m_parametres;
    Etat m_etat = Etat::chargement;
    bool m_enregistrement = false;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    bool m_chargementReussi = false;

    ZelvanModuleScaffold* m_cadre = nullptr;
    QStackedLayout* m_pile = nullptr;
    StyledLabel* m_messageErreur = nullptr;
    PrimaryButton* m_reessayer = nullptr;
    QList<StyledLabel*> m_sections;
    SwitchRow* m_bipSucces = nullptr;
    SwitchRow* m_bipErreur = nullptr;
    SwitchRow* m_vibrationSucces = nullptr;
    SwitchRow* m_vibrationErreur = nullptr;
    SwitchRow* m_feedbackVisuel = nullptr;
    OutlinedButton* m_testerSucces = nullptr;
    OutlinedButton* m_testerErreur = nullptr;
    SelectField* m_scanner = nullptr;
    SwitchRow* m_continu = nullptr;
    TextField* m_delai = nullptr;
    TextField* m_prefixe = nullptr;
    OutlinedButton* m_prefixeDefaut = nullptr;
    TextField* m_quantite = nullptr;
    SelectField* m_taille = nullptr;
    SelectField* m_support = nullptr;
    PrimaryButton* m_enregistrer = nullptr;
    OutlinedButton* m_restaurer = nullptr;
};

} // namespace zelvan
