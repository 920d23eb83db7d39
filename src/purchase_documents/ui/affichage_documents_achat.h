#pragma once

#include "catalogue/ouverture_etiquettes.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;

namespace zelvan {

class BonReceptionFournisseurService;
class CommandeFournisseurService;
class DetteFournisseurService;
struct DetteFournisseur;
class FournisseurService;
class Horloge;
class PermissionAuthorizer;
class ProduitService;
class ServicesDocumentsAchat;
class UtilisateurConnecte;

// The services the purchase-document pages pass on to each other. `documents` gives the
// purchase bills and the documents' printing; `dettes` the debt a bill's settlement reads.
// Pages built without them offer neither.
struct ServicesPagesDocumentsAchat {
    CommandeFournisseurService& commandes;
    BonReceptionFournisseurService& receptions;
    FournisseurService& fournisseurs;
    ProduitService& produits;
    PermissionAuthorizer& autorisations;
    Horloge& horloge;
    ServicesDocumentsAchat* documents = nullptr;
    DetteFournisseurService* dettes = nullptr;
    const UtilisateurConnecte* utilisateur = nullptr;
    // The label pages a validated receipt opens; empty: no labels are offered.
    OuvrirEtiquettes etiquettes = {};
    // The settlement entry a bill's "Régler" opens for its debt; empty: nothing opens.
    std::function<void(QWidget* page, const DetteFournisseur& dette)> reglement = {};
};

// What the printing, the purchase bills and the labels add to the detail pages once they
// exist: the A4 PDF, its sharing, the thermal ticket, a purchase bill made from the document
// and a receipt's labels. An action left empty is not offered.
struct ActionsDetailDocumentAchat {
    using Action = std::function<void(QWidget* page, qint64 documentId)>;
    Action pdf;
    Action partager;
    Action thermique;
    Action creerBonAchat;
    // The receipt's labels on the selection page, and every label at once when every line
    // has a code (else the selection page, so that the codes can be settled there).
    Action etiquettes;
    Action toutesEtiquettes;
};

// How the purchase-document pages write and read figures.
namespace AffichageDocumentsAchat {
// "15000 FCFA": rounded to a whole number, no grouping, then the currency.
QString montant(double valeur, const QString& devise = QStringLiteral("FCFA"));
// A whole value without decimals, any other with two decimals and a decimal comma ("2,50").
QString nombre(double valeur);
// The number typed in a field, as `DisplayFormats::lireNombre` reads it ("12 000", "2,5").
std::optional<double> lire(const QString& texte);
// Whether the user sees purchase prices and amounts.
bool prixVisibles(PermissionAuthorizer& autorisations);
} // namespace AffichageDocumentsAchat

// A row of texts with an amount: the amount stands at the right end from 430 pixels of
// width, and under the texts, aligned right, below that.
class LigneAvecMontant : public QWidget {
    Q_OBJECT
public:
    LigneAvecMontant(QWidget* textes, QLabel* montant, QWidget* parent = nullptr);
    bool montantADroite() const { return m_aDroite; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placer(bool aDroite);

    QWidget* m_textes;
    QLabel* m_montant;
    QGridLayout* m_grille;
    bool m_aDroite = false;
    bool m_place = false;
};

} // namespace zelvan
