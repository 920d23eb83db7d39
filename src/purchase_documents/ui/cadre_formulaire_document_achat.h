#pragma once

#include "catalogue/produit.h"
#include "purchasing/fournisseur.h"
#include "ui/background_task.h"
#include "ui/theme/glyphes.h"

#include <QList>
#include <QString>
#include <optional>

class QToolButton;
class QVariant;
class QVBoxLayout;
class QWidget;

namespace zelvan {

class Card;
class ChampMultiligne;
class PrimaryButton;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;

// What every purchase-document form reads first: the suppliers, the products, and whether the
// user sees purchase prices. Each form's read derives from it.
struct LectureFormulaireAchat {
    QList<Fournisseur> fournisseurs;
    QList<Produit> produits;
    bool prixVisibles = false;

    // On the worker.
    void lireBase(FournisseurService& fournisseurs, ProduitService& produits,
                  PermissionAuthorizer& autorisations);
};

// The pieces the purchase order, goods receipt and purchase bill forms build alike, each named
// `nom`: a field holding `texte`, an outlined button with its glyph, the zone the line cards go
// in, and the notes of three lines.
struct CadreFormulaireDocumentAchat {
    // The vertical layout of `widget`, without margins, its pieces `espacement` apart.
    static QVBoxLayout* sansMarges(QWidget* widget, int espacement);
    static TextField* champ(const QString& nom, const QString& texte = {});
    static ZelvanButton* boutonContour(const QString& nom, Glyphes::Glyphe glyphe);
    static QWidget* zoneLignes(const QString& nom, QVBoxLayout*& lignes);
    static ChampMultiligne* observations(const QString& nom);
    static PrimaryButton* boutonEnregistrer(const QString& nom);
    // The card in the pages' pale blue that tells how to receive or bill a part; its text goes
    // in `texte`, after the information glyph when `avecIcone`.
    static Card* carteInformation(const QString& nom, StyledLabel*& texte, bool avecIcone);
    // A line's card, named `nom`: `titre` over `details` (each under the one before), and the
    // bin `retirer` on the right at mid-height when there is one.
    static Card* carteLigne(const QString& nom, const QString& titre, const QList<QWidget*>& details,
                            QToolButton* retirer);
    // A line's bin, named `nom`, whose tip and accessible name read `infobulle`.
    static QToolButton* boutonRetirer(const QString& nom, const QString& infobulle);

    // The supplier choice offers the directory's suppliers, with `valeur` chosen (nothing when
    // it is not among them); what it holds reads as the chosen id, none when empty.
    static void proposerFournisseurs(SelectField& champ, const QList<Fournisseur>& fournisseurs,
                                     const QVariant& valeur);
    static std::optional<qint64> fournisseurChoisi(const SelectField& champ);
};

} // namespace zelvan
