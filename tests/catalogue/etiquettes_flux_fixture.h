/*
 * Writes the stored data that the label flow reads back: a user, products, codes, purchases, a
 * supplier and receipts. Products, purchases and suppliers are inserted by plain SQL, which lets a
 * test create inactive rows or rows of another establishment, while codes and receipts go through
 * the program's services. A test therefore calls connecter first, then creates products, then the
 * codes and documents that refer to them by id.
 */
#pragma once

#include "app/application_services.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/services_core.h"
#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QCoreApplication>
#include <QStringList>

namespace zelvan::test {

// Every right the label flow asks, with those of the receipts and the product codes.
inline const QStringList& droitsEtiquettes() {
    // Built once and shared by reference. A test that needs fewer rights copies the list and
    // removes from its copy.
    static const QStringList droits{"codes_produits.imprimer",
                                    "codes_produits.imprimer_prix",
                                    "codes_produits.voir",
                                    "codes_produits.generer",
                                    "codes_produits.creer",
                                    "codes_produits.scanner",
                                    "receptions_fournisseurs.voir",
                                    "receptions_fournisseurs.creer",
                                    "receptions_fournisseurs.valider",
                                    "produits.voir",
                                    "produits.creer",
                                    "produits.modifier",
                                    "achats.voir",
                                    "achats.creer",
                                    "finances.prix_achat",
                                    "fournisseurs.voir",
                                    "parametres.modifier",
                                    "impression.configurer"};
    return droits;
}

// Products, codes, purchases and receipts written as the program stores them, for the label
// flow to read back.
class DonneesEtiquettes {
public:
    explicit DonneesEtiquettes(ApplicationServices& racine) : m_racine(racine) {}

    DatabaseConnection& db() { return *m_racine.database().database(); }

    // Signed in as a stored user: the codes and receipts written name their author.
    void connecter(const QStringList& droits) {
        // The user row is inserted on the first call only. Later calls keep the same author and
        // change just the rights of the session, so a test can sign in again with fewer rights
        // without adding a second 'awa'.
        if (!m_utilisateurId) {
            // Takes the role with the lowest id, which must exist since the result is
            // dereferenced. It only fills the column: the rights in force are those passed in
            // droits.
            const qint64 roleId =
                db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
            m_utilisateurId = db().rawInsert(
                QStringLiteral(
                    "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                    "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                    "actif, doitChangerMotDePasse, dateCreation) VALUES ('u-etiquettes', 1, 1, "
                    "'Awa Magasin', 'awa', 'awa', 'h', 's', ?, 1, 0, '2026-03-05T08:00:00.000')"),
                {roleId});
        }
        m_racine.securite().session().setValue(sessionDeTest(1, {1}, droits, *m_utilisateurId));
        QCoreApplication::processEvents();
    }

    // Inserted directly, with an establishment that may differ from the active one. Passing 2
    // gives a product that the flow, working in establishment 1, must not find.
    qint64 produit(const QString& nom, bool actif = true, qint64 etablissement = 1) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, "
                "unite, entrepriseId, etablissementId) VALUES (?, 'Épicerie', 1500, 2500, 0, 0, ?, "
                "'sac', 1, ?)"),
            {nom, actif ? 1 : 0, etablissement});
    }
    // A code of the product through the product-code service (its validation, its rows).
    void code(qint64 produitId, const QString& code, const QString& type, bool principal = false) {
        m_racine.catalogue().codesProduits().associerCodeProduit(code, produitId, type, principal);
    }
    // Each purchase under a reference of its own, as stored purchases are.
    qint64 achat(qint64 etablissement = 1) {
        // The reference is computed from the rows already there: the first purchase gets ACH-0001
        // and the second ACH-0002. Deleting a purchase between two calls could therefore produce
        // the same reference twice.
        return db().rawInsert(
            QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, reference, "
                           "statut, entrepriseId, etablissementId) VALUES ('2026-03-05T09:00:00.000', 0, 0, "
                           "'ACH-000' || (SELECT COUNT(*) + 1 FROM achats_groupes), 'VALIDE', 1, ?)"),
            {etablissement});
    }
    // The quantity is a QVariant so that whole and fractional values are bound as given. The
    // stored name is the fixed text 'ligne', so a label showing the product's real name must have
    // read it from the product; the amounts do not follow the quantity.
    void ligneAchat(qint64 achatId, qint64 produitId, const QVariant& quantite) {
        db().execute(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                           "nouveauPrixAchatMoyen) VALUES (?, ?, 'ligne', ?, 100, 100, 0, 1, 100, 100)"),
            {achatId, produitId, quantite});
    }
    qint64 fournisseur() {
        return db().rawInsert(QStringLiteral(
            "INSERT INTO fournisseurs (nom, telephone, dateCreation, syncId, entrepriseId, etablissementId) "
            "VALUES ('Grossiste Central', '699 00 11 22', '2026-01-02T09:00:00.000', 's-1', 1, 1)"));
    }
    // The historical name is again 'ligne' and not the product's, which lets a test see that the
    // label takes the current name from the product row.
    static BonReceptionFournisseurLigne ligneReception(qint64 produitId, double recue) {
        BonReceptionFournisseurLigne l;
        l.produitId = produitId;
        l.produitNomHistorique = QStringLiteral("ligne");
        l.uniteHistorique = QStringLiteral("sac");
        l.quantiteRecue = recue;
        l.prixAchatUnitaire = 1000;
        return l;
    }
    // A receipt of these lines, validated unless asked otherwise.
    qint64 reception(const QList<BonReceptionFournisseurLigne>& lignes, bool valider = true) {
        BonReceptionFournisseurService& r = m_racine.documentsAchat().receptions();
        // A receipt is first created as a draft, with a supplier inserted for it, and is then
        // validated by its id. With valider set to false it stays a draft, which the label flow
        // refuses.
        const qint64 id = *r.creerBrouillon(std::nullopt, fournisseur(), lignes, {}).id;
        if (valider)
            r.valider(id);
        return id;
    }

private:
    // Held by reference: the services must outlive this object, so a fixture declares them before
    // it.
    ApplicationServices& m_racine;
    std::optional<qint64> m_utilisateurId;
};

} // namespace zelvan::test
