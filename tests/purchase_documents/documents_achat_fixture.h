/*
 * Prepares the common ground for tests of supplier orders and receipts. SetUp signs a user in and
 * creates one supplier, and the helpers then build lines in memory or pass them to the services
 * under that session and supplier. An order can be turned into the receipt lines for what is still
 * due on it. The line builders validate nothing, so a test can also use them to make lines that a
 * service must refuse.
 */
#pragma once

#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchasing/achat_fixture.h"

namespace zelvan::test {

// The purchase fixture with the order and receipt services over it, and a user holding
// every right of the two documents.
class DocumentsAchatTest : public AchatTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so the base has to be called explicitly, and
        // first, since the next lines use what the class inherits.
        AchatTest::SetUp();
        connecterDans(1);
        fournisseurId = fournisseur(QStringLiteral("Grossiste Awa"), QStringLiteral("+228 90 00 00 01"));
    }

    // Static so that it can serve as a default argument below, which a non-static member function
    // cannot.
    static QStringList droitsDocuments() {
        QStringList droits = droitsAcheteur();
        for (const char* code :
             {"commandes_fournisseurs.voir", "commandes_fournisseurs.creer",
              "commandes_fournisseurs.modifier", "commandes_fournisseurs.supprimer_brouillon",
              "receptions_fournisseurs.voir", "receptions_fournisseurs.creer",
              "receptions_fournisseurs.modifier", "receptions_fournisseurs.supprimer_brouillon",
              "receptions_fournisseurs.valider"})
            droits << QString::fromLatin1(code);
        return droits;
    }
    // Replaces the current session, so a test can call it again to change establishment or rights
    // while the user stays the same.
    void connecterDans(qint64 etablissementId, const QStringList& droits = droitsDocuments()) {
        AuthResult r = sessionDeTest(1, {etablissementId}, droits, utilisateurId);
        r.utilisateur.nomComplet = QStringLiteral("Awa Test");
        session.setValue(r);
    }

    static CommandeFournisseurLigne ligneCommande(std::optional<qint64> produitId, const QString& nom,
                                                  double quantite, double prix, double remise = 0) {
        CommandeFournisseurLigne l;
        l.produitId = produitId;
        l.produitNomHistorique = nom;
        l.quantite = quantite;
        l.prixAchatPrevu = prix;
        l.remise = remise;
        // For 10 at 1500 with a discount of 500 this gives 14500. A negative result is kept as it
        // is.
        l.totalLigne = quantite * prix - remise;
        return l;
    }
    CommandeFournisseur commander(const QList<CommandeFournisseurLigne>& lignes, double remise = 0) {
        return commandes.creerBrouillon(std::nullopt, fournisseurId, lignes, QString(), remise);
    }
    // The form's lines for what remains of an order, each at its whole remaining quantity
    // unless `quantites` gives another (0 leaves the line out).
    QList<BonReceptionFournisseurLigne> lignesRestantes(qint64 commandeId,
                                                        const QList<double>& quantites = {}) {
        QList<BonReceptionFournisseurLigne> lignes;
        // The order must be visible to the current session, because the result is dereferenced
        // without a test.
        const auto commande = *commandes.recupererParId(commandeId);
        int i = 0;
        for (const auto& l : commande.lignes) {
            const double restant = l.quantite - l.quantiteRecue;
            // Quantities are matched by position in the order, and lines past the end of the list
            // take their remainder. Nothing caps the value, so a test can ask for more than
            // remains.
            const double q = i < quantites.size() ? quantites.at(i) : restant;
            // Advances before the skip below, so a line left out still uses up its position: {0,
            // 2} drops the first line and gives 2 to the second.
            ++i;
            // Also drops the lines already received in full, whose remainder is 0.
            if (q <= 0)
                continue;
            BonReceptionFournisseurLigne r;
            r.commandeFournisseurLigneId = l.id;
            // A line kept here must have a product; a free-text order line would have to be left
            // out with 0.
            r.produitId = *l.produitId;
            r.produitNomHistorique = l.produitNomHistorique;
            r.quantiteCommandee = l.quantite;
            // On the order line quantiteRecue is the amount received so far, while on the receipt
            // line the same name means the amount of this receipt.
            r.quantiteDejaRecue = l.quantiteRecue;
            r.quantiteRecue = q;
            r.prixAchatUnitaire = l.prixAchatPrevu;
            lignes << r;
        }
        return lignes;
    }
    // Sets no order line and no ordered quantity, as for goods that arrive without an order.
    static BonReceptionFournisseurLigne ligneLibre(qint64 produitId, const QString& nom, double quantite,
                                                   double prix, const QString& lot = QString()) {
        BonReceptionFournisseurLigne r;
        r.produitId = produitId;
        r.produitNomHistorique = nom;
        r.quantiteRecue = quantite;
        r.prixAchatUnitaire = prix;
        r.numeroLot = lot;
        return r;
    }
    // Leaves the receipt as a draft and returns its id; validating it is up to the test.
    qint64 recevoir(std::optional<qint64> commandeId, const QList<BonReceptionFournisseurLigne>& lignes) {
        return *receptions.creerBrouillon(commandeId, fournisseurId, lignes, QString()).id;
    }
    QString texte(const QString& sql, const QVariantList& arguments = {}) {
        return valeur(sql, arguments).toString();
    }

    CommandeFournisseurService commandes{base.helper(), contexte, securite, securite, horloge, fournisseurs};
    BonReceptionFournisseurService receptions{base.helper(), contexte, securite,     securite,
                                              journalAudit,  horloge,  fournisseurs, achats};
    // Holds no usable id until SetUp has created the supplier.
    qint64 fournisseurId = 0;
};

} // namespace zelvan::test
