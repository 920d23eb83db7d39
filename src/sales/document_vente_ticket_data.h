#pragma once

#include "core/app_settings.h"
#include "core/entreprise.h"
#include "core/etablissement.h"
#include "customers/client.h"
#include "sales/detail_vente.h"
#include "sales/vente_groupe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// The three formats of a sale's document, stored under "documentVente.formatImpression" as
// "ticket58", "ticket80" and "factureA4".
enum class FormatPapierImpression { thermique58mm, thermique80mm, a4 };

// The stored name turned into a format: "ticket58" and "thermique58mm" (trimmed, case
// kept) give the 58 mm ticket, "ticket80" and "thermique80mm" the 80 mm one, anything else A4.
FormatPapierImpression restaurerFormatDocument(const QString& texte);
// The name the settings store: "ticket58", "ticket80" or "factureA4".
QString nomFormatDocument(FormatPapierImpression format);

// Everything one document of a recorded sale prints (the thermal ticket, the A4 invoice, the
// 58/80 mm PDF ticket), assembled just before the document is made and dropped after it.
struct DocumentVenteTicketData {
    VenteGroupe vente;
    QList<DetailVente> lignes;
    Entreprise entreprise;
    Etablissement etablissement;
    DocumentVenteSettings parametres;
    // The enterprise's currency as stored (the documents print "FCFA" when blank).
    QString devise;
    std::optional<Client> client;
    std::optional<QByteArray> logo;
    std::optional<QString> vendeur;
    std::optional<double> montantPaye;
    std::optional<double> resteDu;
    // The sale is cancelled now (read again by id when the document is made): its documents
    // say so in place of the amounts paid and due.
    bool annulee = false;

    // "ZVC|VENTE|ENT-" + the enterprise id (its uuid when it has none) + "|" + the trimmed
    // reference, with no escaping.
    QString contenuQrCode() const;
    // The found customer's name, else the sale's; trimmed; "Vente comptoir" when empty.
    QString clientNom() const;
    // The found customer's telephone trimmed; nothing when blank or without customer.
    std::optional<QString> clientTelephone() const;
    std::optional<QString> vendeurAffiche() const;
    // The currency label the documents print.
    QString deviseAffichee() const;
};

} // namespace zelvan
