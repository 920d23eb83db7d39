/*
 * Turns the data of one sale into the command bytes of its paper ticket, from the shop's name down
 * to the cut. The generator settles first whether the customer is invited to pay, then refuses an
 * incomplete sale or an unsupported width, and only then feeds a builder block by block, so the
 * order of the calls is the order on the paper. Small helpers supply the images, dates and bare
 * amounts, and the display settings decide which blocks appear. Nothing is kept from one ticket to
 * the next.
 */
#include "sales/document_vente_esc_pos_service.h"

#include "core/argument_invalide_error.h"
#include "core/horloge.h"
#include "core/language_notifier.h"
#include "core/statistique_format.h"
#include "printing/esc_pos_builder.h"
#include "printing/esc_pos_text.h"
#include "printing/image_document.h"

#include <QImage>

namespace zelvan {

// The clock and the language are held by reference, so both must outlive the service; the settings
// loader is moved in and owned.
DocumentVenteEscPosService::DocumentVenteEscPosService(Horloge& horloge, const LanguageNotifier& langue,
                                                       ChargeurPaiements chargeurPaiements)
    : m_horloge(horloge), m_langue(langue), m_chargeurPaiements(std::move(chargeurPaiements)) {}

// The language is read at each call, so a change shows on the next ticket. Any value other than
// "fr" gives the English text.
QString DocumentVenteEscPosService::selon(const QString& francais, const QString& anglais) const {
    return m_langue.value() == QLatin1String("fr") ? francais : anglais;
}

QString DocumentVenteEscPosService::normaliserTexteEscPos(const QString& texte) {
    return normalizeEscPosText(texte);
}

namespace {

// An empty currency leaves the bare number for the narrow columns; the currency is printed only
// with the totals and the balance.
QString montantSans(double valeur) {
    return formatMontant(valeur, QString()).trimmed();
}

// "dd/MM/yyyy HH:mm" of an ISO-8601 text; the text as stored when it is not one.
QString dateTicket(const QString& iso) {
    // The second format is tried only when the first fails. The time is not converted to the local
    // zone: "2024-05-03T14:30:00Z" prints as "03/05/2024 14:30".
    QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        moment = QDateTime::fromString(iso, Qt::ISODate);
    }
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : iso;
}

// Absent, empty and undecodable bytes all give nothing, so a damaged picture is left off the
// ticket instead of stopping the sale's print.
std::optional<QImage> imageDepuis(const std::optional<QByteArray>& octets) {
    if (!octets || octets->isEmpty()) {
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(*octets) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

std::optional<QImage> imageOperateur(bool actif, const QString& chemin) {
    // An operator that is switched off or has a blank path never causes a file read.
    if (!actif || chemin.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return imageDepuis(lireImageDocument(chemin));
}

} // namespace

QByteArray DocumentVenteEscPosService::genererTicket(bool couperPapier, const DocumentVenteTicketData& d,
                                                     int largeurPapierMm, bool ouvrirTiroirCaisse) const {
    // The settings are loaded again for each ticket, so an operator switched on since the last one
    // counts at once. Without a loader, default-built settings are used.
    const PaiementsElectroniquesSettings paiements =
        m_chargeurPaiements ? m_chargeurPaiements() : PaiementsElectroniquesSettings{};
    const std::optional<QImage> mtn = imageOperateur(paiements.mtnActif, paiements.mtnQrImagePath);
    const std::optional<QImage> orange = imageOperateur(paiements.orangeActif, paiements.orangeQrImagePath);
    // An unknown balance counts as zero, which leaves out both the balance row and the invitation
    // to pay.
    const double resteDu = d.resteDu.value_or(0.0);
    // A cancelled sale invites nobody to pay.
    const bool invitation = !d.annulee && resteDu > 0 && (mtn || orange);

    // Both refusals come before the builder exists, so a caller gets either a whole ticket or an
    // exception, never a partial stream.
    if (d.lignes.isEmpty() || d.vente.reference.trimmed().isEmpty()) {
        throw ArgumentError(selon(QStringLiteral("Les informations de cette vente sont incomplètes."),
                                  QStringLiteral("The sale information is incomplete.")));
    }
    if (largeurPapierMm != 58 && largeurPapierMm != 80) {
        throw ArgumentInvalideError(
            QStringLiteral("Largeur de papier non prise en charge : %1 mm.").arg(largeurPapierMm),
            QStringLiteral("paperWidthMm"), largeurPapierMm);
    }
    const bool large = largeurPapierMm == 80;
    // Shop, sale and customer texts pass through this before they reach the builder, and product
    // names before they are wrapped.
    const auto n = [](const QString& texte) { return normalizeEscPosText(texte); };
    const QString devise = d.deviseAffichee();
    const auto avec = [&](double valeur) { return formatMontant(valeur, devise); };
    const DocumentVenteSettings& p = d.parametres;

    EscPosBuilder b(largeurPapierMm, EscPosSingleByteCodec::cp850());
    // The reset must come first: it puts the printer back to its defaults, character table
    // included, so a table chosen earlier would be lost and accented letters would print wrong.
    b.initialiser().tableCaracteres();
    if (p.afficherLogo) {
        if (const auto logo = imageDepuis(d.logo)) {
            b.image(*logo, large ? 360 : 240);
        }
    }
    b.texte(n(d.entreprise.nomAffiche().toUpper()), StyleEscPos::titre());
    const QString etablissement = d.etablissement.nom.trimmed();
    if (!etablissement.isEmpty()) {
        b.texte(n(etablissement), StyleEscPos::centre());
    }
    if (p.afficherCoordonnees) {
        for (const QString& champ :
             {d.etablissement.adresse, d.etablissement.telephone, d.etablissement.email}) {
            if (!champ.trimmed().isEmpty()) {
                b.texte(n(champ.trimmed()), StyleEscPos::centre());
            }
        }
        if (!d.entreprise.niu.trimmed().isEmpty()) {
            b.texte(n(selon(QStringLiteral("Numéro fiscal / NIU : "), QStringLiteral("Tax number / NIU: ")) +
                      d.entreprise.niu.trimmed()),
                    StyleEscPos::centre());
        }
    }
    b.regle(QLatin1Char('.'));
    b.texte(n(selon(QStringLiteral("TICKET DE VENTE"), QStringLiteral("SALES RECEIPT"))),
            StyleEscPos::titre());
    b.texte(n(selon(QStringLiteral("Référence : "), QStringLiteral("Reference: ")) +
              d.vente.reference.trimmed()));
    b.texte(n(selon(QStringLiteral("Date : "), QStringLiteral("Date: ")) + dateTicket(d.vente.dateVente)));
    if (p.afficherVendeur && d.vendeurAffiche()) {
        b.texte(n(selon(QStringLiteral("Vendeur : "), QStringLiteral("Seller: ")) + *d.vendeurAffiche()));
    }
    if (p.afficherClient) {
        b.texte(n(selon(QStringLiteral("Client : "), QStringLiteral("Customer: ")) + d.clientNom()));
        // The phone depends on the customer block: with that block hidden, its own setting has no
        // effect.
        if (p.afficherTelephoneClient && d.clientTelephone()) {
            b.texte(
                n(selon(QStringLiteral("Téléphone : "), QStringLiteral("Phone: ")) + *d.clientTelephone()));
        }
    }
    b.regle(QLatin1Char('.'));
    if (large) {
        // Column widths are shares that add up to 12 in every row of this ticket: 5+1+2+4 here,
        // 8+4 on 58 mm paper, 7+5 for the totals. Keep the sum when changing one, and keep this
        // heading equal to the item rows below it.
        b.rangee({{n(selon(QStringLiteral("Produit"), QStringLiteral("Product"))), 5,
                   StyleEscPos::libelleColonne()},
                  {n(selon(QStringLiteral("Qté"), QStringLiteral("Qty"))), 1, StyleEscPos::enteteColonne()},
                  {n(selon(QStringLiteral("P.U."), QStringLiteral("Unit"))), 2, StyleEscPos::enteteColonne()},
                  {n(QStringLiteral("Total")), 4, StyleEscPos::enteteColonne()}});
        b.regle(QLatin1Char('.'));
    }
    for (const DetailVente& ligne : d.lignes) {
        // The name is normalised before it is cut, so the limit of 19 or 20 characters applies to
        // the text that is really printed.
        const QStringList morceaux = wrapEscPosWords(n(ligne.nomProduit), large ? 19 : 20);
        const QString quantite = ligne.quantiteFormatee();
        for (int i = 0; i < morceaux.size(); ++i) {
            // Figures go on the first piece of the name only. A name cut in three takes three
            // rows, and the last two have empty figure cells, so no amount appears twice.
            const bool premier = i == 0;
            if (large) {
                b.rangee({{morceaux[i], 5, StyleEscPos::libelleColonne()},
                          {premier ? quantite : QString(), 1, StyleEscPos::montant()},
                          {premier ? (p.afficherPrixUnitaire ? montantSans(ligne.prixVenteUnitaire)
                                                             : QStringLiteral("-"))
                                   : QString(),
                           2, StyleEscPos::montant()},
                          {premier ? montantSans(ligne.sousTotal) : QString(), 4, StyleEscPos::montant()}});
            } else {
                b.rangee({{morceaux[i], 8, StyleEscPos::libelleColonne()},
                          {premier ? montantSans(ligne.sousTotal) : QString(), 4, StyleEscPos::montant()}});
            }
        }
        // The 58 mm row has only the name and the line total, so the quantity gets a line of its
        // own: "  2 x 500", or "  Qté 2" when unit prices are hidden.
        if (!large) {
            b.texte(
                n(QStringLiteral("  ") +
                  (p.afficherPrixUnitaire
                       ? quantite + QStringLiteral(" x ") + montantSans(ligne.prixVenteUnitaire)
                       : selon(QStringLiteral("Qté"), QStringLiteral("Qty")) + QLatin1Char(' ') + quantite)));
        }
        b.regle(QLatin1Char('.'));
    }
    // The last item has already drawn its own rule, so this one makes a double rule that sets the
    // total apart.
    b.regle(QLatin1Char('.'));
    const StyleEscPos grasGauche{true, AlignementEscPos::gauche};
    const StyleEscPos grasDroite{true, AlignementEscPos::droite};
    b.rangee({{n(QStringLiteral("TOTAL")), 7, grasGauche}, {n(avec(d.vente.montantTotal)), 5, grasDroite}});
    b.regle(QLatin1Char('.'));
    if (d.annulee) {
        // Neither paid nor due any more: the ticket says the sale no longer stands.
        b.texte(n(selon(QStringLiteral("VENTE ANNULÉE"), QStringLiteral("SALE CANCELLED"))),
                StyleEscPos::titre());
    } else {
        // The test is on presence, not on the amount: a known payment of 0 still prints its row,
        // an unknown one prints none. A part payment shows both rows, such as 4 000 paid and 6 000
        // due on 10 000.
        if (d.montantPaye) {
            b.rangee({{n(selon(QStringLiteral("PAYÉ"), QStringLiteral("PAID"))), 7, StyleEscPos::simple()},
                      {n(avec(*d.montantPaye)), 5, StyleEscPos::montant()}});
        }
        if (resteDu > 0) {
            b.rangee({{n(selon(QStringLiteral("RESTE DÛ"), QStringLiteral("BALANCE DUE"))), 7, grasGauche},
                      {n(avec(resteDu)), 5, grasDroite}});
        }
    }
    const QString mode = d.vente.modePaiement.value_or(QString());
    if (p.afficherModePaiement && !mode.trimmed().isEmpty()) {
        b.texte(n(selon(QStringLiteral("Paiement : "), QStringLiteral("Payment: ")) + mode));
    }
    if (p.afficherQrCode) {
        // The content is sent as Latin-1, so it must hold no character outside that set if the
        // code is to scan back unchanged. The reference below it can be read by eye.
        b.qrCode(d.contenuQrCode().toLatin1(), 5, NiveauCorrectionQr::L);
        b.texte(n(d.vente.reference), StyleEscPos::centre());
    }
    // At least one operator image is loaded here and the balance is above zero. Each operator is
    // tested again because the other one may be the only one available.
    if (invitation) {
        b.regle(QLatin1Char('.'));
        b.texte(
            n(selon(QStringLiteral("Merci pour votre achat"), QStringLiteral("Thank you for your purchase"))),
            StyleEscPos::titre());
        b.texte(n(selon(QStringLiteral("Reste à payer : "), QStringLiteral("Balance due: ")) + avec(resteDu)),
                StyleEscPos::titre());
        if (mtn) {
            b.texte(n(selon(QStringLiteral("Payer par MTN MoMo"), QStringLiteral("Pay with MTN MoMo"))),
                    StyleEscPos::titre());
            b.image(*mtn, large ? 240 : 190);
        }
        if (orange) {
            b.texte(
                n(selon(QStringLiteral("Payer par Orange Money"), QStringLiteral("Pay with Orange Money"))),
                StyleEscPos::titre());
            b.image(*orange, large ? 240 : 190);
        }
        b.texte(n(selon(QStringLiteral("Référence : "), QStringLiteral("Reference: ")) + d.vente.reference),
                StyleEscPos::titre());
    }
    if (!p.messagePied.trimmed().isEmpty()) {
        b.texte(n(p.messagePied), StyleEscPos::centre());
    }
    if (p.afficherSignatureZelvan) {
        b.texte(QStringLiteral("ZelVan Rozududu"), StyleEscPos::centre());
    }
    // The pulse travels in the same stream as the text, so the drawer opens with the print.
    // Whether it may open is the caller's decision; nothing is checked here.
    if (ouvrirTiroirCaisse) {
        b.ouvrirTiroir();
    }
    b.avancer(3);
    if (couperPapier) {
        // The cutter sits past the print head, so the paper must advance further before the cut or
        // the blade would go through the last lines. Without a cut, only the short feed above is
        // made.
        b.sautsDeLigne(5).couper();
    }
    return b.octets();
}

} // namespace zelvan
