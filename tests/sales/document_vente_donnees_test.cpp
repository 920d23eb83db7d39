/*
 * Writes sales, customers and receivables to the fixture's database and checks what
 * donnees().preparer makes of them for printing. A test creates the sale and its line, adds a
 * receivable where the case needs one, then passes lignes(id) and a header read by entete(id).
 * Settings, cancellation and permissions are looked up during the call, so a change made before it
 * counts even when the header is older.
 */
#include "core/permission_refusee_exception.h"
#include "documents_vente_fixture.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

class DonneesVenteTest : public DocumentsVenteTest {};

} // namespace

TEST_F(DonneesVenteTest, AmountsSellerAndCustomerOfTheDayOfTheSale) {
    // Stored with spaces around both values: the documents must show "Mme Ngo" and "699 00 11 22",
    // outer spaces gone and inner ones kept.
    const qint64 awa = client(QStringLiteral("  Mme Ngo  "), QStringLiteral(" 699 00 11 22 "));
    const qint64 sansTelephone = client(QStringLiteral("M. Eto"), QStringLiteral("   "));
    // The optional fields keep "absent" apart from zero: 0.0 in paye says nothing was paid that
    // day, std::nullopt says no amount can be stated. EXPECT_EQ tells the two apart.
    struct Cas {
        const char* nom;
        qint64 venteId;
        bool reimpression;
        std::optional<double> paye;
        std::optional<double> du;
        std::optional<QString> vendeur;
        QString client;
        std::optional<QString> telephone;
    };
    // c is the customer's id and nom the name stored on the sale itself. They are separate because
    // either can be missing: VTE-3 has an id and no stored name, and takes its name from the
    // customer row.
    const auto nouvelle = [&](const char* ref, double total, const QVariant& mode,
                              std::optional<qint64> c = std::nullopt, const QVariant& nom = QVariant()) {
        const qint64 id = vente(QString::fromLatin1(ref), total, mode, c, nom);
        ligne(id, QStringLiteral("Riz"), 2, total);
        return id;
    };
    const qint64 especes = nouvelle("VTE-1", 1500, QStringLiteral("ESPECES"));
    const qint64 credit = nouvelle("VTE-2", 1500, QStringLiteral("CREDIT"), awa, QStringLiteral("Mme Ngo"));
    // 1500 owed out of 1500 leaves 0 paid on the day. The user named on the receivable becomes the
    // seller, trimmed, ahead of "Awa Test".
    creance(credit, awa, 1500, 0, QStringLiteral(" Paul Caisse "));
    const qint64 creditSansCreance = nouvelle("VTE-3", 800, QStringLiteral("CREDIT"), awa);
    const qint64 modeVide = nouvelle("VTE-4", 800, QStringLiteral("  "));
    // 1000 - 1200 would give -200 paid: the paid amount stops at 0 while the 1200 due is kept.
    const qint64 trop = nouvelle("VTE-5", 1000, QStringLiteral("CREDIT"), awa);
    creance(trop, awa, 1200);
    // Paid off afterwards: the documents keep the amounts of the day of the sale.
    const qint64 partiel = nouvelle("VTE-6", 3000, QStringLiteral("CREDIT"), awa);
    // 3000 - 2000 = 1000 paid on the day; the 1500 settled since changes neither that nor the 2000
    // due.
    creance(partiel, awa, 2000, 1500);
    const qint64 comptoir =
        nouvelle("VTE-7", 500, QStringLiteral("ESPECES"), std::nullopt, QStringLiteral("   "));
    const qint64 sansTel = nouvelle("VTE-8", 500, QStringLiteral("ESPECES"), sansTelephone);
    // No customer above has the id 999. The name stored on the sale still serves, trimmed, but the
    // phone is lost with the customer row.
    const qint64 clientDisparu =
        nouvelle("VTE-9", 500, QStringLiteral("MOBILE"), 999, QStringLiteral(" Client parti "));
    const std::vector<Cas> cas{
        {"cash sale", especes, false, 1500, std::nullopt, QStringLiteral("Awa Test"),
         QStringLiteral("Vente comptoir"), std::nullopt},
        {"whole credit", credit, false, 0.0, 1500, QStringLiteral("Paul Caisse"), QStringLiteral("Mme Ngo"),
         QStringLiteral("699 00 11 22")},
        {"credit, receivable named its user: reprint too", credit, true, 0.0, 1500,
         QStringLiteral("Paul Caisse"), QStringLiteral("Mme Ngo"), QStringLiteral("699 00 11 22")},
        {"credit without receivable", creditSansCreance, false, std::nullopt, std::nullopt,
         QStringLiteral("Awa Test"), QStringLiteral("Mme Ngo"), QStringLiteral("699 00 11 22")},
        {"blank mode", modeVide, false, std::nullopt, std::nullopt, QStringLiteral("Awa Test"),
         QStringLiteral("Vente comptoir"), std::nullopt},
        {"receivable above the total", trop, false, 0.0, 1200, QStringLiteral("Awa Test"),
         QStringLiteral("Mme Ngo"), QStringLiteral("699 00 11 22")},
        {"partly paid since", partiel, false, 1000, 2000, QStringLiteral("Awa Test"),
         QStringLiteral("Mme Ngo"), QStringLiteral("699 00 11 22")},
        {"reprint without receivable: no seller", especes, true, 1500, std::nullopt, std::nullopt,
         QStringLiteral("Vente comptoir"), std::nullopt},
        {"blank stored name", comptoir, false, 500, std::nullopt, QStringLiteral("Awa Test"),
         QStringLiteral("Vente comptoir"), std::nullopt},
        {"customer with a blank phone", sansTel, false, 500, std::nullopt, QStringLiteral("Awa Test"),
         QStringLiteral("M. Eto"), std::nullopt},
        {"customer id that no longer resolves", clientDisparu, false, 500, std::nullopt,
         QStringLiteral("Awa Test"), QStringLiteral("Client parti"), std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Rows may share a sale and differ by the reprint flag: especes gives "Awa Test" at first
        // and no seller on a reprint, since nothing stored names one, whereas credit keeps "Paul
        // Caisse" both times.
        const DocumentVenteTicketData d =
            donnees().preparer(lignes(c.venteId), std::nullopt, c.reimpression, entete(c.venteId));
        EXPECT_EQ(d.montantPaye, c.paye);
        EXPECT_EQ(d.resteDu, c.du);
        EXPECT_EQ(d.vendeurAffiche(), c.vendeur);
        EXPECT_EQ(d.clientNom(), c.client);
        EXPECT_EQ(d.clientTelephone(), c.telephone);
        EXPECT_EQ(d.lignes.size(), 1);
        EXPECT_EQ(d.devise, QStringLiteral("FCFA"));
        EXPECT_FALSE(d.annulee);
    }
}

TEST_F(DonneesVenteTest, QrPayloadSettingsAndFormatNames) {
    const qint64 id = vente(QStringLiteral("  VTE 12/3  "), 1000);
    ligne(id, QStringLiteral("Savon"), 2, 1000);
    // Saved before preparer runs, because the document carries its own copy of the settings in
    // parametres.
    reglages().enregistrerDocumentVente([] {
        DocumentVenteSettings s;
        s.formatImpression = QStringLiteral("ticket80");
        s.messagePied = QString();
        s.afficherQrCode = false;
        return s;
    }());
    const DocumentVenteTicketData d = donnees().preparer(lignes(id), QByteArray("logo"), false, entete(id));
    // The reference loses its outer spaces, but the space and the slash inside "VTE 12/3" go into
    // the payload as they are.
    EXPECT_EQ(d.contenuQrCode(), QStringLiteral("ZVC|VENTE|ENT-1|VTE 12/3"));
    EXPECT_EQ(d.parametres.formatImpression, QStringLiteral("ticket80"));
    EXPECT_FALSE(d.parametres.afficherQrCode);
    EXPECT_TRUE(d.parametres.messagePied.isEmpty());
    EXPECT_EQ(d.logo, QByteArray("logo"));
    // An enterprise without an id carries its uuid after "ENT-".
    DocumentVenteTicketData sansId = d;
    sansId.entreprise.id.reset();
    sansId.entreprise.uuid = QStringLiteral("ent-uuid-7");
    EXPECT_EQ(sansId.contenuQrCode(), QStringLiteral("ZVC|VENTE|ENT-ent-uuid-7|VTE 12/3"));

    struct Cas {
        const char* texte;
        FormatPapierImpression format;
    };
    // Reading a format name ignores outer spaces but not case, and falls back to A4 instead of
    // failing: "  ticket80  " gives 80 mm, "Ticket80" and the empty name give A4.
    for (const Cas& c : std::vector<Cas>{{"ticket58", FormatPapierImpression::thermique58mm},
                                         {" thermique58mm ", FormatPapierImpression::thermique58mm},
                                         {"  ticket80  ", FormatPapierImpression::thermique80mm},
                                         {"thermique80mm", FormatPapierImpression::thermique80mm},
                                         {"Ticket80", FormatPapierImpression::a4},
                                         {"factureA4", FormatPapierImpression::a4},
                                         {"a4", FormatPapierImpression::a4},
                                         {"", FormatPapierImpression::a4}}) {
        EXPECT_EQ(restaurerFormatDocument(QString::fromLatin1(c.texte)), c.format) << c.texte;
    }
    // Writing uses the short names, which the reading above accepts back.
    EXPECT_EQ(nomFormatDocument(FormatPapierImpression::thermique80mm), QStringLiteral("ticket80"));
    EXPECT_EQ(nomFormatDocument(FormatPapierImpression::a4), QStringLiteral("factureA4"));
}

// The status is read again from the database during preparer. Relying on the header passed in
// would print a cancelled sale as a valid one whenever the cancellation came in between.
TEST_F(DonneesVenteTest, ASaleCancelledAfterItsHeaderWasReadIsMarkedCancelled) {
    const qint64 id = vente(QStringLiteral("VTE-10"), 1500);
    ligne(id, QStringLiteral("Riz"), 2, 1500);
    const VenteGroupe lue = entete(id);
    EXPECT_FALSE(donnees().preparer(lignes(id), std::nullopt, true, lue).annulee);
    db().execute(QStringLiteral("UPDATE ventes_groupes SET statut = 'ANNULEE' WHERE id = ?"), {id});
    // The caller still holds the header of before the cancellation.
    EXPECT_FALSE(lue.estAnnulee());
    EXPECT_TRUE(donnees().preparer(lignes(id), std::nullopt, true, lue).annulee);
}

TEST_F(DonneesVenteTest, ReceivableReadKeepsItsGuard) {
    const qint64 awa = client(QStringLiteral("Mme Ngo"));
    const qint64 id = vente(QStringLiteral("VTE-11"), 1500, QStringLiteral("CREDIT"), awa);
    ligne(id, QStringLiteral("Riz"), 2, 1500);
    creance(id, awa, 1500);
    // Done last, so that the rows are written under the fixture's own session. The refusal must
    // come out as an exception: swallowing it would give the same absent amounts as a credit sale
    // without a receivable.
    connecter({QStringLiteral("impression.utiliser")});
    EXPECT_THROW(donnees().preparer(lignes(id), std::nullopt, false, entete(id)), PermissionRefuseeException);
}
