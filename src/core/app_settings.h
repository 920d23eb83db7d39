#pragma once

#include "core/compte_bancaire.h"

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// The shop identity: read from the active enterprise and establishment, or from the legacy
// shop keys when there is none.
struct BoutiqueSettings {
    QString nomCommercial;
    QString raisonSociale;
    QString nomEtablissement;
    QString responsable;
    QString telephone;
    QString adresse;
    QString email;
    QString niu;
    QString rccm;
    QString logoPath;
};

// The texts and switches of printed receipts.
struct TicketSettings {
    QString remerciement = QStringLiteral("Merci pour votre confiance.");
    bool afficherLogo = true;
    bool afficherTelephone = true;
    bool afficherAdresse = true;
    bool afficherVendeur = true;
    QString texteBas;
};

// The options of sales documents; each field is stored under "documentVente." + its name.
struct DocumentVenteSettings {
    QString formatImpression = QStringLiteral("factureA4");
    bool afficherLogo = true;
    bool afficherQrCode = true;
    bool afficherPrixUnitaire = true;
    bool afficherModePaiement = true;
    bool afficherCoordonnees = true;
    bool afficherClient = true;
    bool afficherVendeur = true;
    bool afficherTelephoneClient = true;
    bool afficherSignatureZelvan = true;
    QString messagePied = QStringLiteral("Merci pour votre confiance.");
    bool utiliserThermiqueParDefaut = false;
    bool impressionRapideApresVente = false;
};

struct NotificationSettings {
    bool stockFaible = true;
    int seuilStockFaible = 5;
    bool internes = true;
};

// Mobile-money accounts and bank accounts offered for payments.
struct PaiementsElectroniquesSettings {
    bool mtnActif = false;
    QString mtnNomCompte;
    QString mtnNumero;
    QString mtnCodeMarchand;
    QString mtnQrImagePath;
    bool orangeActif = false;
    QString orangeNomCompte;
    QString orangeNumero;
    QString orangeCodeMarchand;
    QString orangeQrImagePath;
    QList<CompteBancaire> comptesBancaires;
    // The stored text of "paiement.comptesBancaires" when it is not a readable JSON array:
    // saves then leave the account keys as stored, until the list is started again empty.
    std::optional<QString> comptesBancairesIllisibles;

    // The first account both active and marked default; else the first active one.
    std::optional<CompteBancaire> compteBancaireParDefaut() const {
        for (const auto& compte : comptesBancaires) {
            if (compte.actif && compte.parDefaut) {
                return compte;
            }
        }
        for (const auto& compte : comptesBancaires) {
            if (compte.actif) {
                return compte;
            }
        }
        return std::nullopt;
    }
};

} // namespace zelvan
