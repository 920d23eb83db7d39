/*
 * Converts the print format to and from its stored name, and derives the texts a sale's document
 * prints from the raw fields of its data. The text getters trim when called and leave the stored
 * fields untouched. Blank input gives a fixed label or an empty optional, so a caller need not
 * test for blanks again.
 */
#include "sales/document_vente_ticket_data.h"

namespace zelvan {

FormatPapierImpression restaurerFormatDocument(const QString& texte) {
    const QString t = texte.trimmed();
    if (t == QLatin1String("ticket58") || t == QLatin1String("thermique58mm")) {
        return FormatPapierImpression::thermique58mm;
    }
    if (t == QLatin1String("ticket80") || t == QLatin1String("thermique80mm")) {
        return FormatPapierImpression::thermique80mm;
    }
    // "factureA4" has no test of its own: it arrives here with blank and unknown names, which is
    // how the name written by nomFormatDocument reads back as A4.
    return FormatPapierImpression::a4;
}

QString nomFormatDocument(FormatPapierImpression format) {
    switch (format) {
    case FormatPapierImpression::thermique58mm:
        return QStringLiteral("ticket58");
    case FormatPapierImpression::thermique80mm:
        return QStringLiteral("ticket80");
    case FormatPapierImpression::a4:
        break;
    }
    return QStringLiteral("factureA4");
}

QString DocumentVenteTicketData::contenuQrCode() const {
    // An enterprise with neither id nor uuid leaves nothing between "ENT-" and the next bar.
    const QString entrepriseTexte = entreprise.id ? QString::number(*entreprise.id) : entreprise.uuid;
    return QStringLiteral("ZVC|VENTE|ENT-") + entrepriseTexte + QLatin1Char('|') + vente.reference.trimmed();
}

QString DocumentVenteTicketData::clientNom() const {
    // A found customer wins even when its name is blank: the sale's own name is not tried then,
    // and the counter label is used.
    const QString nom = (client ? client->nom : vente.clientNom.value_or(QString())).trimmed();
    return nom.isEmpty() ? QStringLiteral("Vente comptoir") : nom;
}

std::optional<QString> DocumentVenteTicketData::clientTelephone() const {
    if (!client || !client->telephone) {
        return std::nullopt;
    }
    const QString t = client->telephone->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> DocumentVenteTicketData::vendeurAffiche() const {
    if (!vendeur) {
        return std::nullopt;
    }
    const QString v = vendeur->trimmed();
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

QString DocumentVenteTicketData::deviseAffichee() const {
    const QString d = devise.trimmed();
    return d.isEmpty() ? QStringLiteral("FCFA") : d;
}

} // namespace zelvan
