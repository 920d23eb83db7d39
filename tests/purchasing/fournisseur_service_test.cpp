/*
 * Exercises the supplier service from creation to deletion, along with its duplicate check,
 * search, purchase figures and access rights. Writes are checked twice, in the tables and in the
 * sync_outbox events they queue, while purchases and linked documents are inserted with raw SQL to
 * set up exact states. Refused calls are checked by their message or exception, and several then
 * confirm that the data did not change. Tests that switch rights insert the rows they read
 * beforehand, so the setup does not depend on the rights under test.
 */
#include "achat_fixture.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"

using namespace zelvan;
using zelvan::test::messageErreur;

namespace {

class FournisseurServiceTest : public test::AchatTest {
protected:
    // The fixed 1999 date is a decoy: if the service stored the caller's value, the comparison
    // with the test clock would fail.
    Fournisseur nouveau(const QString& nom, const std::optional<QString>& telephone = std::nullopt) {
        Fournisseur f;
        f.nom = nom;
        f.telephone = telephone;
        f.dateCreation = QStringLiteral("1999-01-01T00:00:00.000"); // the service's time wins
        return f;
    }
    // Ordering by id gives the events in the order they were queued, so e[0] is the oldest. Only
    // supplier events are returned; those of other entity types would not change the counts.
    QList<QVariantMap> evenements() {
        return db().rawQuery(QStringLiteral("SELECT entityId, operation, payload FROM sync_outbox WHERE "
                                            "entityType = 'supplier' ORDER BY id"));
    }
    // Each purchase counts 3 articles, and its reference is "ACH-" followed by the date, so two
    // purchases with the same date would share a reference. The name is a QVariant and is stored
    // apart from the supplier link, which lets a test give it a value unlike the supplier's name.
    qint64 achatDe(qint64 fournisseurId, const QVariant& nom, double montant, const QString& date,
                   const QString& statut = QStringLiteral("VALIDE")) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, "
                           "fournisseurId, fournisseurNom, reference, statut, entrepriseId, "
                           "etablissementId) VALUES (?, ?, 3, ?, ?, ?, ?, 1, 1)"),
            {date, montant, fournisseurId, nom, QStringLiteral("ACH-") + date, statut});
    }
};

} // namespace

TEST_F(FournisseurServiceTest, CreationStampsTheServicesTimeAndQueuesTheRegisteredFields) {
    const Fournisseur f =
        fournisseurs.ajouterFournisseur(nouveau(QStringLiteral("Grossiste"), QStringLiteral("699")));
    // Stops the test here when no id came back, because dereferencing an empty optional further
    // down would be undefined.
    ASSERT_TRUE(f.id);
    EXPECT_EQ(f.dateCreation, horloge.texteLocal());
    EXPECT_EQ(f.dateModification, f.dateCreation);
    const auto e = evenements();
    ASSERT_EQ(e.size(), 1);
    const QString syncId =
        valeur(QStringLiteral("SELECT syncId FROM fournisseurs WHERE id = ?"), {*f.id}).toString();
    EXPECT_TRUE(syncId.startsWith(QStringLiteral("supplier-")));
    // The event identifies the supplier by its syncId, not by the local row id, and the creation
    // payload leaves the numeric "id" out as well.
    EXPECT_EQ(e[0].value(QStringLiteral("entityId")).toString(), syncId);
    EXPECT_EQ(e[0].value(QStringLiteral("operation")).toString(), QStringLiteral("create"));
    const QString payload = e[0].value(QStringLiteral("payload")).toString();
    EXPECT_FALSE(payload.contains(QStringLiteral("\"id\"")));
    EXPECT_TRUE(payload.contains(QStringLiteral("\"nom\":\"Grossiste\"")));
    EXPECT_TRUE(payload.contains(QStringLiteral("\"etablissementId\":1")));

    // The right to view does not include the right to create. The count of 1 afterwards shows that
    // the refused call left no row behind.
    connecter({QStringLiteral("fournisseurs.voir")});
    EXPECT_THROW(fournisseurs.ajouterFournisseur(nouveau(QStringLiteral("X"))), PermissionRefuseeException);
    EXPECT_EQ(compter(QStringLiteral("fournisseurs")), 1);
}

TEST_F(FournisseurServiceTest, ModificationKeepsTheStoredCreationDateAndSyncId) {
    Fournisseur f = fournisseurs.ajouterFournisseur(nouveau(QStringLiteral("Grossiste")));
    const QString creation = f.dateCreation;
    // Moving the clock separates the two dates; without it, a modification date left at its
    // creation value would pass unnoticed. The creation date set on the next line must be ignored
    // in favour of the stored one.
    horloge.avancer(5'000'000);
    f.dateCreation = QStringLiteral("2000-01-01T00:00:00.000");
    f.email = QStringLiteral("achat@grossiste.cm");
    fournisseurs.modifierFournisseur(f);
    const Fournisseur relu = *fournisseurs.recupererFournisseurParId(*f.id);
    EXPECT_EQ(relu.dateCreation, creation);
    EXPECT_EQ(relu.dateModification, horloge.texteLocal());
    EXPECT_EQ(relu.email, QStringLiteral("achat@grossiste.cm"));
    const auto e = evenements();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1].value(QStringLiteral("operation")).toString(), QStringLiteral("update"));
    // Both events must name the same entity, otherwise the update would not refer to the supplier
    // that was created.
    EXPECT_EQ(e[1].value(QStringLiteral("entityId")), e[0].value(QStringLiteral("entityId")));
    // Unlike the creation payload, the update payload does carry the numeric id.
    EXPECT_TRUE(
        e[1].value(QStringLiteral("payload")).toString().contains(QStringLiteral("\"id\":%1").arg(*f.id)));

    // Two distinct refusals: an object with no id is invalid, whereas id 999 is well formed but
    // matches no row, so it is reported as not found.
    Fournisseur sansId = f;
    sansId.id.reset();
    EXPECT_EQ(messageErreur([&] { fournisseurs.modifierFournisseur(sansId); }),
              FournisseurService::messageInvalide());
    Fournisseur disparu = f;
    disparu.id = 999;
    EXPECT_EQ(messageErreur([&] { fournisseurs.modifierFournisseur(disparu); }),
              FournisseurService::messageIntrouvable());
}

TEST_F(FournisseurServiceTest, DuplicatesCompareTrimmedNamesWithoutCaseAndPhonesWithoutSpaces) {
    // The stored rows cover a phone with spaces, a null phone, a blank phone and a supplier of
    // another establishment. The cases below are compared against these four.
    const qint64 existant = fournisseur(QStringLiteral("Grossiste Central"), QStringLiteral("699 00 11"));
    fournisseur(QStringLiteral("Sans Tel"), QVariant(), 1, QStringLiteral("s-2"));
    fournisseur(QStringLiteral("Tel Blanc"), QStringLiteral("  "), 1, QStringLiteral("s-3"));
    fournisseur(QStringLiteral("Ailleurs"), QStringLiteral("1"), etablissement(QStringLiteral("B")),
                QStringLiteral("s-4"));
    // nom is only the label printed on failure; nomSaisi and telephone are what the user would
    // type, and enEdition is the id of the supplier being edited, if there is one.
    struct Cas {
        const char* nom;
        std::optional<qint64> enEdition;
        QString nomSaisi;
        QString telephone;
        bool doublon;
    };
    // Name and phone must both match. " 6990 011 " and "699 00 11" both reduce to 6990011, so they
    // are the same phone, while a missing phone matches only a supplier that has none either. A
    // supplier under edit is not its own duplicate, otherwise saving it unchanged would be
    // refused.
    const QList<Cas> cas{
        {"same name and phone", std::nullopt, QStringLiteral("Grossiste Central"),
         QStringLiteral("699 00 11"), true},
        {"case and blanks around the name", std::nullopt, QStringLiteral("  grossiste CENTRAL "),
         QStringLiteral("699 00 11"), true},
        {"phone spaced otherwise", std::nullopt, QStringLiteral("Grossiste Central"),
         QStringLiteral(" 6990 011 "), true},
        {"another phone", std::nullopt, QStringLiteral("Grossiste Central"), QStringLiteral("677"), false},
        {"same phone, another name", std::nullopt, QStringLiteral("Autre"), QStringLiteral("699 00 11"),
         false},
        {"no phone meets a null phone", std::nullopt, QStringLiteral("sans tel"), QString(), true},
        {"no phone meets a blank phone", std::nullopt, QStringLiteral("Tel Blanc"), QStringLiteral(" "),
         true},
        {"no phone against a phone", std::nullopt, QStringLiteral("Grossiste Central"), QString(), false},
        {"the supplier under edit", existant, QStringLiteral("Grossiste Central"),
         QStringLiteral("699 00 11"), false},
        {"another establishment's", std::nullopt, QStringLiteral("Ailleurs"), QStringLiteral("1"), false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(fournisseurs.doublonExiste(c.enEdition, c.nomSaisi, c.telephone), c.doublon) << c.nom;
}

TEST_F(FournisseurServiceTest, SearchLooksInTheContactFieldsButNotTheNotes) {
    // The second supplier has NULL in the optional contact fields, which shows that a null column
    // neither breaks the search nor hides a row whose name matches.
    db().execute(QStringLiteral(
        "INSERT INTO fournisseurs (nom, contactPrincipal, telephone, whatsapp, email, adresse, "
        "observations, dateCreation, syncId, entrepriseId, etablissementId) VALUES "
        "('Zeta', 'Mme Ekane', '699', '677', 'z@zeta.cm', 'Akwa', 'livre le lundi', 'd', "
        "'s-z', 1, 1), ('alpha', NULL, NULL, NULL, NULL, NULL, NULL, 'd', 's-a', 1, 1)"));
    const auto noms = [&](const QString& texte) {
        QStringList n;
        for (const auto& f : fournisseurs.rechercherFournisseurs(texte))
            n << f.nom;
        return n;
    };
    // Each text reaches a different field of Zeta: contact, telephone, whatsapp, email and
    // address. The first also has surrounding blanks and another case, which must not matter.
    for (const char* texte : {"  EKANE ", "699", "677", "ZETA.CM", "akwa"})
        EXPECT_EQ(noms(QString::fromUtf8(texte)), QStringList{QStringLiteral("Zeta")}) << texte;
    EXPECT_TRUE(noms(QStringLiteral("lundi")).isEmpty());
    // Both rows contain an "a". Expecting alpha before Zeta requires an order that ignores case,
    // since a plain character comparison puts the capital Z first.
    EXPECT_EQ(noms(QStringLiteral("a")), (QStringList{"alpha", "Zeta"}));
    EXPECT_EQ(fournisseurs.compterFournisseurs(), 2);
    EXPECT_EQ(fournisseurs.recupererFournisseurs().first().nom, QStringLiteral("alpha"));
}

TEST_F(FournisseurServiceTest, FiguresLeaveCancelledPurchasesOutAndComeGroupedForTheList) {
    const qint64 a = fournisseur(QStringLiteral("A"), QVariant(), 1, QStringLiteral("s-a"));
    const qint64 b = fournisseur(QStringLiteral("B"), QVariant(), 1, QStringLiteral("s-b"));
    const qint64 vide = fournisseur(QStringLiteral("Vide"), QVariant(), 1, QStringLiteral("s-v"));
    achatDe(a, QStringLiteral("A"), 1000, QStringLiteral("2026-03-01T10:00:00.000"));
    achatDe(a, QStringLiteral("A"), 500, QStringLiteral("2026-03-03T10:00:00.000"));
    // The cancelled purchase has both the largest amount and the latest date, so counting it by
    // mistake would alter the total and the last purchase date. Without it the figures are 1000 +
    // 500 = 1500 and 2 x 3 = 6 articles.
    achatDe(a, QStringLiteral("A"), 9999, QStringLiteral("2026-03-09T10:00:00.000"),
            QStringLiteral("ANNULE"));
    achatDe(b, QStringLiteral("B"), 200, QStringLiteral("2026-02-01T10:00:00.000"));
    const StatistiquesFournisseur s = fournisseurs.statistiquesFournisseur(a);
    EXPECT_EQ(s.nombreAchats, 2);
    EXPECT_DOUBLE_EQ(s.montantTotal, 1500);
    EXPECT_EQ(s.nombreArticles, 6);
    EXPECT_EQ(s.dernierAchat, QStringLiteral("2026-03-03T10:00:00.000"));
    // A supplier without purchases gives zeros and an empty last date rather than an error.
    const StatistiquesFournisseur rien = fournisseurs.statistiquesFournisseur(vide);
    EXPECT_EQ(rien.nombreAchats, 0);
    EXPECT_DOUBLE_EQ(rien.montantTotal, 0);
    EXPECT_FALSE(rien.dernierAchat);
    const auto toutes = fournisseurs.statistiquesFournisseurs();
    // Three suppliers exist but the grouped result has two entries: one with no counted purchase
    // is absent, so code using this list must treat a missing key as zero.
    EXPECT_EQ(toutes.size(), 2);
    EXPECT_EQ(toutes.value(a).nombreAchats, 2);
    EXPECT_DOUBLE_EQ(toutes.value(b).montantTotal, 200);
    // The history keeps the cancelled one, newest first.
    const auto historique = fournisseurs.recupererHistoriqueAchats(a);
    ASSERT_EQ(historique.size(), 3);
    EXPECT_TRUE(historique[0].estAnnule());
}

// Amounts of a supplier's purchases follow "finances.prix_achat", as the purchase history's do:
// the counts, articles and dates stay, the amounts are zero.
TEST_F(FournisseurServiceTest, FiguresAndHistoryCarryAmountsOnlyWithPurchasePrices) {
    const qint64 a = fournisseur(QStringLiteral("A"), QVariant(), 1, QStringLiteral("s-a"));
    achatDe(a, QStringLiteral("A"), 1234, QStringLiteral("2026-03-01T10:00:00.000"));
    struct Cas {
        const char* nom;
        QStringList droits;
        bool montants;
    };
    // Only "finances.prix_achat" or a role that includes it reveals amounts. Being allowed to
    // record purchases is not enough, as the buyer case shows.
    const QList<Cas> cas{
        {"directory only", {"fournisseurs.voir"}, false},
        {"directory and history", {"fournisseurs.voir", "achats.voir"}, false},
        {"read-only role", PermissionsApplication::definition(QStringLiteral("lecture_seule"))->permissions,
         false},
        {"buyer without prices", {"achats.creer"}, false},
        {"directory and prices", {"fournisseurs.voir", "finances.prix_achat"}, true},
        {"manager", PermissionsApplication::definition(QStringLiteral("gerant"))->permissions, true},
    };
    // Each turn signs in again with other rights over the same purchase of 1234. The hidden amount
    // is expected as 0 without an exception, so callers need montantsVisibles() to tell a hidden
    // total from a real zero.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        connecter(c.droits);
        EXPECT_EQ(fournisseurs.montantsVisibles(), c.montants);
        const double attendu = c.montants ? 1234 : 0;
        const StatistiquesFournisseur s = fournisseurs.statistiquesFournisseur(a);
        EXPECT_EQ(s.nombreAchats, 1);
        EXPECT_EQ(s.nombreArticles, 3);
        EXPECT_DOUBLE_EQ(s.montantTotal, attendu);
        // The grouped figures, the single total and the history are separate ways to reach the
        // same amount, so each has to hide it; a new read that returns amounts belongs in this
        // list too.
        EXPECT_DOUBLE_EQ(fournisseurs.statistiquesFournisseurs().value(a).montantTotal, attendu);
        EXPECT_DOUBLE_EQ(fournisseurs.montantTotalFournisseur(a), attendu);
        const auto historique = fournisseurs.recupererHistoriqueAchats(a);
        ASSERT_EQ(historique.size(), 1);
        EXPECT_DOUBLE_EQ(historique[0].montantTotal, attendu);
        EXPECT_EQ(historique[0].reference, QStringLiteral("ACH-2026-03-01T10:00:00.000"));
    }
}

TEST_F(FournisseurServiceTest, DeletionKeepsPurchaseNamesAndEmptiesDocumentLinks) {
    const qint64 f = fournisseur(QStringLiteral("Grossiste"));
    // One purchase keeps a name that differs from the supplier's current one, the other has only
    // blanks. Deletion must leave the first alone and fill the second with "Grossiste", since the
    // link that could supply the name is about to go.
    const qint64 garde = achatDe(f, QStringLiteral("Nom de l'époque"), 100, QStringLiteral("2026-03-01"));
    const qint64 vide = achatDe(f, QStringLiteral("  "), 100, QStringLiteral("2026-03-02"));
    db().execute(
        QStringLiteral(
            "INSERT INTO commandes_fournisseurs (reference, fournisseurId, fournisseurNomHistorique, "
            "dateCommande, statut, entrepriseId, etablissementId, createdAt, updatedAt) VALUES "
            "('CMD-F-2026-000001', ?, 'Grossiste', 'd', 'BROUILLON', 1, 1, 'd', 'd')"),
        {f});
    fournisseurs.supprimerFournisseur(f);
    EXPECT_EQ(compter(QStringLiteral("fournisseurs")), 0);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT fournisseurNom FROM achats_groupes WHERE id = ?"), {garde}).toString(),
        QStringLiteral("Nom de l'époque"));
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT fournisseurNom FROM achats_groupes WHERE id = ?"), {vide}).toString(),
        QStringLiteral("Grossiste"));
    // Zero covers both purchases: the rows remain, but neither points to the deleted supplier any
    // more.
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM achats_groupes WHERE fournisseurId IS NOT NULL"))
                  .toLongLong(),
              0);
    // The order loses its link as well and stays readable through its historical name, which
    // deletion does not touch.
    EXPECT_TRUE(valeur(QStringLiteral("SELECT fournisseurId FROM commandes_fournisseurs")).isNull());
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT fournisseurNomHistorique FROM commandes_fournisseurs")).toString(),
        QStringLiteral("Grossiste"));
    const auto e = evenements();
    // The setup rows queue no supplier event, so the deletion is the only one expected. It still
    // carries the supplier's text identity although the row itself is gone.
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].value(QStringLiteral("operation")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(e[0].value(QStringLiteral("entityId")).toString(), QStringLiteral("supplier-grossiste"));
}

TEST_F(FournisseurServiceTest, DeletionIsRefusedBeforeAnyWriteWhenABillNamesTheSupplier) {
    const qint64 f = fournisseur(QStringLiteral("Grossiste"));
    const qint64 achat = achatDe(f, QStringLiteral("Grossiste"), 100, QStringLiteral("2026-03-01"));
    // A bill blocks the deletion even as a draft ('BROUILLON'), whereas the draft order of the
    // preceding test only loses its link.
    db().execute(
        QStringLiteral(
            "INSERT INTO bons_achat_fournisseurs (reference, fournisseurId, "
            "fournisseurNomHistorique, dateAchat, statutDocumentaire, entrepriseId, etablissementId, "
            "createdAt, updatedAt) VALUES ('BA-F-2026-000001', ?, 'Grossiste', 'd', 'BROUILLON', "
            "1, 1, 'd', 'd')"),
        {f});
    // The snapshot is compared after the refusal to show that nothing changed. The purchase is
    // there because a deletion that detached purchases before checking for bills would have
    // cleared its link.
    const auto avant = etat();
    EXPECT_EQ(messageErreur([&] { fournisseurs.supprimerFournisseur(f); }),
              FournisseurService::messageDocumentLie());
    EXPECT_EQ(etat(), avant);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT fournisseurId FROM achats_groupes WHERE id = ?"), {achat}).toLongLong(),
        f);
    EXPECT_EQ(compter(QStringLiteral("fournisseurs")), 1);
}

TEST_F(FournisseurServiceTest, ReadsNeedARightThatSeesOrPicksASupplier) {
    fournisseur(QStringLiteral("Grossiste"));
    // Each right is tried alone, so any one of them is enough to read the list. They include
    // creation rights for documents on which a supplier has to be picked, without the directory
    // right itself.
    for (const char* code :
         {"fournisseurs.voir", "achats.creer", "commandes_fournisseurs.creer",
          "receptions_fournisseurs.creer", "bons_achat_fournisseurs.creer", "releves_fournisseurs.voir"}) {
        connecter({QString::fromLatin1(code)});
        EXPECT_EQ(fournisseurs.recupererFournisseurs().size(), 1) << code;
    }
    // A sales right gives no access to suppliers, and the grouped figures are refused just like
    // the list.
    connecter({QStringLiteral("ventes.creer")});
    EXPECT_THROW(fournisseurs.recupererFournisseurs(), PermissionRefuseeException);
    EXPECT_THROW(fournisseurs.statistiquesFournisseurs(), PermissionRefuseeException);
}

TEST_F(FournisseurServiceTest, TypedTextsAreStoredCleanedAndABlankNameIsRefused) {
    // The NUL sits inside a word and must vanish without leaving a space: " Gros", NUL, "siste ",
    // U+202E, "ABC" becomes "Grossiste ABC". The space typed before the direction mark stays,
    // while the one at the start is trimmed.
    Fournisseur saisi = nouveau(QStringLiteral(" Gros") + QChar(0) + QStringLiteral("siste ") +
                                    QChar(0x202E) + QStringLiteral("ABC"),
                                QStringLiteral(" 699\x1B 00 "));
    // Notes may span lines, so the newline must survive the cleaning that removes the invisible
    // direction mark U+2066 next to it.
    saisi.observations = QStringLiteral("Livre le mardi\n") + QChar(0x2066) + QStringLiteral("avant midi");
    const Fournisseur f = fournisseurs.ajouterFournisseur(saisi);
    ASSERT_TRUE(f.id);
    // Reads the row itself, because the returned object could look right while the table held the
    // raw text.
    const auto ligne = db().firstRow(QStringLiteral("SELECT nom, telephone, observations FROM fournisseurs "
                                                    "WHERE id = ?"),
                                     {*f.id});
    EXPECT_EQ(ligne->value(QStringLiteral("nom")).toString(), QStringLiteral("Grossiste ABC"));
    // The inner space is stored as typed; spaces inside a phone are ignored only when looking for
    // duplicates.
    EXPECT_EQ(ligne->value(QStringLiteral("telephone")).toString(), QStringLiteral("699 00"));
    EXPECT_EQ(ligne->value(QStringLiteral("observations")).toString(),
              QStringLiteral("Livre le mardi\navant midi"));

    const qint64 avant = compter(QStringLiteral("fournisseurs"));
    // A space, a tab and a NUL leave nothing once cleaned, so the name counts as missing. The
    // check therefore has to apply to the cleaned text, as the raw one is not empty.
    EXPECT_EQ(
        messageErreur([&] { fournisseurs.ajouterFournisseur(nouveau(QStringLiteral(" \t") + QChar(0))); }),
        QStringLiteral("Nom obligatoire."));
    Fournisseur longueNote = nouveau(QStringLiteral("Autre"));
    // 100 x 1024 gives 102400 characters, far above the limit of 1000. The note is refused, not
    // cut short, and the unchanged count below covers this refusal and the blank name together.
    longueNote.observations = QString(100 * 1024, QLatin1Char('n'));
    EXPECT_EQ(messageErreur([&] { fournisseurs.ajouterFournisseur(longueNote); }),
              QStringLiteral("L’observation ne doit pas dépasser 1000 caractères."));
    EXPECT_EQ(compter(QStringLiteral("fournisseurs")), avant);
}
