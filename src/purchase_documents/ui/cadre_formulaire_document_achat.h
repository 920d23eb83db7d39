#pragma once

#include "ui/theme/glyphes.h"

#include <QList>
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;

namespace zelvan {

class Card;
class ChampMultiligne;
class Page;
struct Produit;
class SqueletteDetail;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;
enum class FiltreProduit;

// The frame the purchase order, goods receipt and purchase bill forms share: the module
// scaffold around a centred column, and in it the form under its states (loading, not found,
// error with "Réessayer"). `ouvrir` lays the frame out in the page up to the form's own
// layout, where the page puts its fields; `fermer` puts the form under its skeleton, named
// after `prefixe`, whose retry runs the page's read.
struct CadreFormulaireDocumentAchat {
    static CadreFormulaireDocumentAchat ouvrir(Page* page);
    void fermer(const QString& prefixe, std::function<void()> recharger);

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
    // The card in the pages' pale blue that tells how to receive or bill a part; its text goes
    // in `texte`, after the information glyph when `avecIcone`.
    static Card* carteInformation(const QString& nom, StyledLabel*& texte, bool avecIcone);

    // Opens the product picker over `page` on `produits` and hands the chosen id to `choisir`.
    static void ouvrirChoixProduit(Page* page, const QList<Produit>& produits, FiltreProduit filtre,
                                   std::function<void(qint64)> choisir);
};

} // namespace zelvan
