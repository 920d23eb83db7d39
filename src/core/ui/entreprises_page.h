/*
 * Declares a page that keeps the last lists read and redraws its cards from them. The three
 * services are held by reference and must outlive the page.
 */
#pragma once

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "ui/page.h"

#include <QHash>
#include <memory>
#include <optional>

namespace zelvan {

class CardListView;
class EnterpriseContextService;
class EntrepriseService;
class EtablissementService;
class ZelvanModuleScaffold;

// Every enterprise with its establishments: marks the active pair, switches the active
// establishment and opens the enterprise and establishment forms.
class EntreprisesPage : public Page {
    Q_OBJECT
public:
    EntreprisesPage(EnterpriseContextService& contexte, EntrepriseService& entreprises,
                    EtablissementService& etablissements, QWidget* parent = nullptr);
    ~EntreprisesPage() override;

    bool chargement() const { return m_chargement; }
    CardListView* liste() const { return m_liste; }
    // May be called again at any time to refresh; the cards stay visible meanwhile.
    void charger();
    void selectionner(const Etablissement& etablissement);
    void editerEntreprise(const std::optional<Entreprise>& entreprise);
    void editerEtablissement(const Entreprise& entreprise, const std::optional<Etablissement>& etablissement);

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* carteEntreprise(const Entreprise& entreprise);
    QWidget* ligneEtablissement(const Etablissement& etablissement);
    void apresFormulaire(const QVariant& resultat);

    EnterpriseContextService& m_contexte;
    EntrepriseService& m_entreprises;
    EtablissementService& m_etablissements;
    QList<Entreprise> m_liste_entreprises;
    // Establishments by enterprise id; an enterprise saved without an id has no entry.
    QHash<qint64, QList<Etablissement>> m_parEntreprise;
    // True until the first read ends, in success or failure, and never set back to true.
    bool m_chargement = true;
    // Set by a failed read and cleared by the next successful one; while set, it is shown in place
    // of the cards.
    std::optional<QString> m_erreur;
    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    class QPushButton* m_ajouter;
};

} // namespace zelvan
