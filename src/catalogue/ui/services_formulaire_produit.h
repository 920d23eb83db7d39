#pragma once

#include "catalogue/ouverture_etiquettes.h"
#include "catalogue/scan_code_produit_resultat.h"
#include "platform/images_produits.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelvan {

struct Produit;
class CodeProduitService;
class ProduitService;
class SecurityContextService;
class SelecteurImage;

// Opens the camera scanner on one code over `depuis` and hands back its read (never
// called when the user leaves the scanner without one).
using OuvrirScannerCode =
    std::function<void(QWidget* depuis, std::function<void(const ScanCodeProduitResultat&)>)>;

// What a product form needs besides the product: the services, the pictures folder, the
// picture picker and the way to the scanner. Every form that creates a product is built on
// it, so that each copies a picked picture into the pictures folder the same way.
struct ServicesFormulaireProduit {
    ProduitService& produits;
    CodeProduitService& codes;
    SecurityContextService& securite;
    ImagesProduits images;
    std::shared_ptr<SelecteurImage> selecteur;
    OuvrirScannerCode scanner;
    // The label pages (a new product's label, the list's label button); empty: not offered.
    OuvrirEtiquettes etiquettes = {};
    // One product's statistics page, which the list opens on a tap for holders of
    // "finances.statistiques"; empty: not offered.
    std::function<QWidget*(const Produit&)> statistiques = {};
};

// Reads a price or a quantity as the product forms show it (`DisplayFormats::saisie`): blanks
// between thousands, a comma or a point before the decimals; nothing when empty, unreadable
// or not finite.
std::optional<double> lireDecimalFormulaire(const QString& texte);

} // namespace zelvan
