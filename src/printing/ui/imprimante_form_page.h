#pragma once

#include "printing/imprimante_configuree.h"
#include "printing/imprimante_detectee.h"
#include "ui/page.h"

#include <QList>
#include <memory>
#include <optional>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace zelvan {

class EnregistrementFormulaire;
class FilterChips;
class LinearProgressBar;
class SelectField;
class ServicesImpression;
class StyledLabel;
class SwitchRow;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Adds or edits one thermal printer: its name, its connection (an address and a port for a
// network printer, a search of the paired Bluetooth or USB devices otherwise), its paper
// width and its three switches; it prints the test page from what is typed, and saves. The
// operations it calls check "impression.configurer"; a successful save closes it with true.
class ImprimanteFormPage : public Page {
    Q_OBJECT
public:
    ImprimanteFormPage(ServicesImpression& impression, std::optional<ImprimanteConfiguree> imprimante,
                       QWidget* parent = nullptr);
    ~ImprimanteFormPage() override;

    void choisirType(TypeConnexionImprimante type);
    void rechercher();
    void choisirDetectee(int index);
    void enregistrer();
    void imprimerTest();
    // The printer the form describes now (for a new one, with a new identifier).
    ImprimanteConfiguree construireImprimante() const;

    TypeConnexionImprimante type() const { return m_type; }
    const QList<ImprimanteDetectee>& detectees() const { return m_detectees; }
    const std::optional<ImprimanteDetectee>& choisie() const { return m_choisie; }
    bool occupe() const;
    bool recherche() const { return m_recherche; }
    TextField* champNom() const { return m_nom; }
    SelectField* champConnexion() const { return m_connexion; }
    TextField* champAdresseIp() const { return m_adresse; }
    TextField* champPort() const { return m_port; }
    FilterChips* largeur() const { return m_largeur; }
    SwitchRow* interrupteurDefaut() const { return m_defaut; }
    SwitchRow* interrupteurCouper() const { return m_couper; }
    SwitchRow* interrupteurTiroir() const { return m_tiroir; }
    ZelvanButton* boutonRechercher() const { return m_rechercher; }
    ZelvanButton* boutonTest() const { return m_test; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    LinearProgressBar* progression() const { return m_progression; }
    QList<QRadioButton*> lignesDetectees() const;

protected:
    void retranslate() override;

private:
    void majType();
    void majDetectees();
    void majOccupation();
    void setOccupe(bool occupe);
    void montrer(const QString& message, bool succes);

    ServicesImpression& m_impression;
    std::optional<ImprimanteConfiguree> m_edition;
    TypeConnexionImprimante m_type = TypeConnexionImprimante::bluetooth;
    QList<ImprimanteDetectee> m_detectees;
    std::optional<ImprimanteDetectee> m_choisie;
    bool m_occupe = false;
    bool m_recherche = false;

    ZelvanModuleScaffold* m_cadre;
    TextField* m_nom;
    SelectField* m_connexion;
    QWidget* m_blocReseau;
    TextField* m_adresse;
    TextField* m_port;
    QWidget* m_blocRecherche;
    ZelvanButton* m_rechercher;
    QWidget* m_lignes;
    QVBoxLayout* m_lignesLayout;
    QButtonGroup* m_groupeLignes;
    StyledLabel* m_libelleLargeur;
    FilterChips* m_largeur;
    SwitchRow* m_defaut;
    SwitchRow* m_couper;
    SwitchRow* m_tiroir;
    ZelvanButton* m_test;
    ZelvanButton* m_enregistrer;
    LinearProgressBar* m_progression;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
