#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "ui/page.h"

#include <QList>

class QLabel;

namespace zelvan {

class SelectField;
class SwitchRow;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The label run's settings: the medium, the size, the printed items and the first cell of a
// partly used A4 sheet, then the sheet preview. The lines are never changed here and nothing
// is validated: the sheet plan of the preview judges the configuration.
class ConfigurerEtiquetteProduitPage : public Page {
    Q_OBJECT
public:
    ConfigurerEtiquetteProduitPage(ServicesPagesEtiquettes services, QList<LigneEtiquetteProduit> lignes,
                                   ConfigurationEtiquetteProduit configuration, QWidget* parent = nullptr);

    const ConfigurationEtiquetteProduit& configuration() const { return m_configuration; }
    const QList<LigneEtiquetteProduit>& lignes() const { return m_lignes; }
    // "Petite — 30 × 20 mm" for the three offered sizes, any other key by its dimensions.
    static QString libelleTaille(const QString& cle);
    // The typed position, 1 when it is no whole number, held between 1 and 100.
    static int lirePosition(const QString& texte);

    void previsualiser();

    SelectField* champSupport() const { return m_support; }
    SelectField* champTaille() const { return m_taille; }
    TextField* champPosition() const { return m_position; }
    SwitchRow* interrupteur(int i) const { return m_interrupteurs.at(i); }
    ZelvanButton* boutonPrevisualiser() const { return m_previsualiser; }

protected:
    void retranslate() override;

private:
    void remplirTailles();

    ServicesPagesEtiquettes m_services;
    QList<LigneEtiquetteProduit> m_lignes;
    ConfigurationEtiquetteProduit m_configuration;
    ZelvanModuleScaffold* m_cadre;
    QLabel* m_titreSupport;
    SelectField* m_support;
    SelectField* m_taille;
    QList<SwitchRow*> m_interrupteurs;
    TextField* m_position;
    QLabel* m_note;
    ZelvanButton* m_previsualiser;
};

} // namespace zelvan
