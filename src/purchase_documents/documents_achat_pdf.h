#pragma once

#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/commande_fournisseur.h"

#include <QByteArray>

namespace zelvan {

class LanguageNotifier;
struct Entreprise;
struct Etablissement;

// The A4 PDFs of the three purchase documents, on the system's PDF layout with its bundled
// fonts. Without `prixVisibles` (the user may not see purchase prices) every price and
// amount is left out. Texts follow the interface language.
class CommandeFournisseurPdfService {
public:
    explicit CommandeFournisseurPdfService(const LanguageNotifier& langue) : m_langue(langue) {}
    // Margins of 32 pt; the order's note, totals ("Remise" only when above 0) and the closing
    // note that an order is neither a purchase nor a receipt.
    QByteArray generer(const CommandeFournisseurComplete& commande, const Entreprise& entreprise,
                       const Etablissement& etablissement, bool prixVisibles = true) const;

private:
    const LanguageNotifier& m_langue;
};

class BonReceptionFournisseurPdfService {
public:
    explicit BonReceptionFournisseurPdfService(const LanguageNotifier& langue) : m_langue(langue) {}
    // Margins of 2 cm; a line without ordered quantity leaves "Commandée" and "Restant"
    // empty; three signature captions and the 64 × 64 pt QR code "ZVC|BRF|<reference>".
    QByteArray generer(const BonReceptionFournisseurComplet& reception, const Entreprise& entreprise,
                       const Etablissement& etablissement, bool prixVisibles = true) const;

private:
    const LanguageNotifier& m_langue;
};

class BonAchatFournisseurPdfService {
public:
    explicit BonAchatFournisseurPdfService(const LanguageNotifier& langue) : m_langue(langue) {}
    // Margins of 2 cm; amounts rounded to whole numbers, halves upwards, without grouping;
    // every total line present, "Remise" at 0 too.
    QByteArray generer(const BonAchatFournisseurComplet& bon, const Entreprise& entreprise,
                       const Etablissement& etablissement, bool prixVisibles = true) const;

    // The bill amount as printed: rounded to the nearest whole number, halves upwards.
    static QString montant(double valeur);

private:
    const LanguageNotifier& m_langue;
};

} // namespace zelvan
