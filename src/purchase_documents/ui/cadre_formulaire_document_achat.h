#pragma once

#include "catalogue/produit.h"
#include "purchasing/fournisseur.h"
#include "ui/background_task.h"
#include "ui/theme/glyphes.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class QVariant;
class QVBoxLayout;
class QWidget;

namespace zelvan {

class Card;
class ChampMultiligne;
class Page;
class SelectField;
class SqueletteDetail;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;
enum class FiltreProduit;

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

// The frame the purchase order, goods receipt and purchase bill forms share: the module
// scaffold around a centred column, and in it the form under its states (loading, not found,
// error with "Réessayer"). `ouvrir` lays the frame out in the page up to the form's own
// layout, where the page puts its fields; `fermer` puts the form under its skeleton, named
// after `prefixe`, whose retry runs the page's read.
struct CadreFormulaireDocumentAchat {
    static CadreFormulaireDocumentAchat ouvrir(Page* page);
    // Also makes the form's one save at a time over `enregistrer`, `majEtat` after each change
    // of its state.
    std::unique_ptr<EnregistrementFormulaire> fermer(const QString& prefixe, std::function<void()> recharger,
                                                     ZelvanButton& enregistrer,
                                                     std::function<void()> majEtat);

    Page* page = nullptr;
    ZelvanModuleScaffold* cadre = nullptr;
    QWidget* formulaire = nullptr;
    // The form's layout, inside the skeleton.
    QVBoxLayout* champs = nullptr;
    SqueletteDetail* squelette = nullptr;

    // The pieces the forms build alike, each named `nom`: a field holding `texte`, an outlined
    // button with its glyph, the zone the line cards go in, and the notes of three lines.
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

    // The form's read on the worker: `chargement` until it comes back to `appliquer`; a failure
    // becomes `erreur`, which the skeleton shows with its retry. `majEtat` after each change.
    template <class Lecture>
    static void lire(Page* page, bool& chargement, std::optional<QString>& erreur,
                     std::function<void()> majEtat, std::function<Lecture()> travail,
                     std::function<void(const Lecture&)> appliquer) {
        chargement = true;
        erreur.reset();
        majEtat();
        BackgroundTask::lancer<Lecture>(page, std::move(travail), std::move(appliquer),
                                        [&chargement, &erreur, majEtat](std::exception_ptr echec) {
                                            chargement = false;
                                            erreur = BackgroundTask::message(echec);
                                            majEtat();
                                        });
    }

    // The product of `id` becomes the chosen one (`choisi`) and its purchase price goes in
    // `prix`; an id not among `produits` changes nothing.
    static void prendreProduit(const QList<Produit>& produits, qint64 id, std::optional<qint64>& choisi,
                               TextField& prix);
    // The price a new line takes: what `prix` reads when the user sees purchase prices, else the
    // product's purchase price; none when the text is not a number or no product is chosen.
    static std::optional<double> prixDeLaLigne(bool prixVisibles, const TextField& prix,
                                               const std::optional<Produit>& produit);
    // The product button reads "Produit", and the chosen product's name after " : " (its name
    // alone when not `avecTitre`).
    static void libellerProduit(ZelvanButton& bouton, const QList<Produit>& produits,
                                std::optional<qint64> choisi, bool avecTitre);

    // Opens the product picker over `page` on `produits` and hands the chosen id to `choisir`.
    static void ouvrirChoixProduit(Page* page, const QList<Produit>& produits, FiltreProduit filtre,
                                   std::function<void(qint64)> choisir);
};

} // namespace zelvan
