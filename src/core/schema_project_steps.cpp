#include "core/schema_project_steps.h"

#include "core/autorisations_systeme.h"
#include "core/date_iso.h"
#include "core/forme_code_produit.h"
#include "core/forme_nom_utilisateur.h"
#include "core/schema_catalogue.h"
#include "core/schema_creation.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <exception>

namespace zelvan {

namespace {

bool indexAFaire(DatabaseExecutor& db, const QString& nom) {
    const auto& index = SchemaCatalogue::exigerIndex(nom);
    return db.hasTable(index.table) &&
           !db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"), {nom});
}

// The seeding of an opening leaves replicated grants alone.
const PorteeAutorisationsSysteme porteeOuverture{.respecterReplication = true};

bool autorisationsAFaire(DatabaseExecutor& db) {
    for (const auto& table : {QStringLiteral("entreprises"), QStringLiteral("permissions"),
                              QStringLiteral("roles"), QStringLiteral("role_permissions")})
        if (!db.hasTable(table))
            return false;
    return !AutorisationsSysteme::estAJour(db, porteeOuverture);
}

// The accounts whose stored form of the user name predates the compatibility and case
// folding ("ﬁchier", "ａｄｍｉｎ"), with the form they take now. An account whose new
// form another account of its enterprise already holds keeps its own: two look-alike
// accounts made before the folding stay two accounts, and the sign-in still tells them
// apart by the exact name typed.
QList<QPair<qint64, QString>> nomsARenormaliser(DatabaseExecutor& db) {
    QList<QPair<qint64, QString>> changements;
    if (!db.hasTable(QStringLiteral("utilisateurs")))
        return changements;
    const auto lignes = db.rawQuery(QStringLiteral(
        "SELECT id, entrepriseId, nomUtilisateur, nomUtilisateurNormalise FROM utilisateurs ORDER BY id"));
    QHash<qint64, QSet<QString>> pris;
    for (const auto& ligne : lignes)
        pris[ligne.value(QStringLiteral("entrepriseId")).toLongLong()].insert(
            ligne.value(QStringLiteral("nomUtilisateurNormalise")).toString());
    for (const auto& ligne : lignes) {
        const QString stocke = ligne.value(QStringLiteral("nomUtilisateurNormalise")).toString();
        const QString forme =
            FormeNomUtilisateur::normaliser(ligne.value(QStringLiteral("nomUtilisateur")).toString());
        if (forme == stocke || forme.isEmpty())
            continue;
        auto& formes = pris[ligne.value(QStringLiteral("entrepriseId")).toLongLong()];
        if (formes.contains(forme))
            continue;
        formes.remove(stocke);
        formes.insert(forme);
        changements.append({ligne.value(QStringLiteral("id")).toLongLong(), forme});
    }
    return changements;
}

// The code rows whose stored key is not the one the lookups compute (a file whose
// barcodes were carried over by SQL's ASCII-only functions: "4006 381333931" with a
// no-break space, "café-12"), with the key they take now. On a clash, as when the
// barcodes were first carried over, the row of the lowest product id (then the lowest
// row id) stays active and the others are kept inactive as history.
struct CleCodeARefaire {
    qint64 id = 0;
    QString cle;
    bool desactiver = false;
};

QList<CleCodeARefaire> clesCodesARefaire(DatabaseExecutor& db) {
    QList<CleCodeARefaire> changements;
    if (!db.hasTable(QStringLiteral("codes_produits")))
        return changements;
    const auto lignes = db.rawQuery(
        QStringLiteral("SELECT id, entrepriseId, etablissementId, produitId, code, codeNormalise, actif "
                       "FROM codes_produits ORDER BY produitId, id"));
    // Active rows by context and key, the first one seen (lowest product, then row) kept.
    QHash<QString, qint64> gardes;
    QList<std::pair<const SqlRow*, QString>> aRefaire;
    for (const auto& ligne : lignes) {
        const QString cle = FormeCodeProduit::normaliser(ligne.value(QStringLiteral("code")).toString());
        if (cle.isEmpty() || cle == ligne.value(QStringLiteral("codeNormalise")).toString())
            continue;
        aRefaire.append({&ligne, cle});
    }
    if (aRefaire.isEmpty())
        return changements;
    const auto cleContexte = [](const SqlRow& ligne, const QString& cle) {
        return ligne.value(QStringLiteral("entrepriseId")).toString() + QLatin1Char('/') +
               ligne.value(QStringLiteral("etablissementId")).toString() + QLatin1Char('/') + cle;
    };
    QHash<qint64, QString> nouvelles;
    for (const auto& [ligne, cle] : aRefaire)
        nouvelles.insert(ligne->value(QStringLiteral("id")).toLongLong(), cle);
    for (const auto& ligne : lignes) {
        const qint64 id = ligne.value(QStringLiteral("id")).toLongLong();
        const bool actif = ligne.value(QStringLiteral("actif")).toLongLong() == 1;
        const QString cle = nouvelles.value(id, ligne.value(QStringLiteral("codeNormalise")).toString());
        bool desactiver = false;
        if (actif) {
            const QString k = cleContexte(ligne, cle);
            if (gardes.contains(k))
                desactiver = true;
            else
                gardes.insert(k, id);
        }
        if (nouvelles.contains(id) || desactiver)
            changements.append({id, cle, desactiver});
    }
    return changements;
}

const QStringList colonnesPaiementsAjoutees{QStringLiteral("canalPaiement"), QStringLiteral("devise"),
                                            QStringLiteral("observation")};

bool colonnesPaiementsAFaire(DatabaseExecutor& db) {
    const QString table = QStringLiteral("paiements_electroniques");
    if (!db.hasTable(table))
        return false;
    for (const auto& colonne : colonnesPaiementsAjoutees)
        if (!db.hasColumn(table, colonne))
            return true;
    return false;
}

const QString outbox = QStringLiteral("sync_outbox");
const QString colonneReglement = QStringLiteral("settledAtUtc");

bool reglementsAFaire(DatabaseExecutor& db) {
    return db.hasTable(outbox) && (!db.hasColumn(outbox, colonneReglement) ||
                                   indexAFaire(db, QStringLiteral("idx_sync_outbox_unsettled")));
}

void appliquerReglements(DatabaseExecutor& db) {
    if (!db.hasColumn(outbox, colonneReglement)) {
        SchemaCreation::ajouterColonneSiAbsente(db, outbox, colonneReglement);
        // What a file held before: an event marked "synced" was taken as held by the server's
        // figures, so it stays out of the pending quantities as it was.
        db.rawUpdate(
            QStringLiteral("UPDATE sync_outbox SET settledAtUtc = COALESCE(syncedAtUtc, updatedAtUtc) "
                           "WHERE status = 'synced'"));
    }
    SchemaCreation::creerIndex(db, QStringLiteral("idx_sync_outbox_unsettled"));
}

} // namespace

const QList<SchemaProjectSteps::Etape>& SchemaProjectSteps::etapes() {
    static const QList<Etape> liste{
        // The newest sales and purchases of a context, and pages of them, are read by
        // date: without these the reads scan every sale or purchase of the file.
        {QStringLiteral("index des ventes par contexte et date"),
         [](DatabaseExecutor& db) {
             return indexAFaire(db, QStringLiteral("idx_ventes_groupes_contexte_date"));
         },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_ventes_groupes_contexte_date"));
         }},
        {QStringLiteral("index des achats par contexte et date"),
         [](DatabaseExecutor& db) {
             return indexAFaire(db, QStringLiteral("idx_achats_groupes_contexte_date"));
         },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_achats_groupes_contexte_date"));
         }},
        // The cash movements and the expenses of a context over a range of days: the financial
        // dashboard's totals and series read them by date, which without these read every
        // movement or expense of the shop.
        {QStringLiteral("index des mouvements de caisse par contexte et date"),
         [](DatabaseExecutor& db) {
             return indexAFaire(db, QStringLiteral("idx_mouvements_caisse_contexte_date"));
         },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_mouvements_caisse_contexte_date"));
         }},
        {QStringLiteral("index des dépenses par contexte et date"),
         [](DatabaseExecutor& db) { return indexAFaire(db, QStringLiteral("idx_depenses_contexte_date")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_depenses_contexte_date"));
         }},
        // One customer's sales: the customer list's figures, the customer's detail and its
        // deletion read them, which without it scanned the context's whole history.
        {QStringLiteral("index des ventes par client"),
         [](DatabaseExecutor& db) { return indexAFaire(db, QStringLiteral("idx_ventes_groupes_client")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_ventes_groupes_client"));
         }},
        // The stock value of a context: the financial dashboard reads it for any range, one
        // day as three years, which without it read every product row of the file.
        {QStringLiteral("index de la valeur du stock"),
         [](DatabaseExecutor& db) { return indexAFaire(db, QStringLiteral("idx_produits_valeur_stock")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_produits_valeur_stock"));
         }},
        {QStringLiteral("noms d’utilisateur dans leur forme comparée"),
         [](DatabaseExecutor& db) { return !nomsARenormaliser(db).isEmpty(); },
         [](DatabaseExecutor& db) {
             for (const auto& [id, forme] : nomsARenormaliser(db))
                 db.rawUpdate(
                     QStringLiteral("UPDATE utilisateurs SET nomUtilisateurNormalise = ? WHERE id = ?"),
                     {forme, id});
         }},
        // The lines of one sale or purchase: the home page reads those of the five newest,
        // which without these scanned every line of the history.
        {QStringLiteral("index des lignes de vente par vente"),
         [](DatabaseExecutor& db) { return indexAFaire(db, QStringLiteral("idx_details_ventes_vente_id")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_details_ventes_vente_id"));
         }},
        {QStringLiteral("index des lignes d’achat par achat"),
         [](DatabaseExecutor& db) {
             return indexAFaire(db, QStringLiteral("idx_details_achats_achat_groupe_id"));
         },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_details_achats_achat_groupe_id"));
         }},
        // One product's sale and purchase lines: its statistics read them through their
        // headers of the range, which without these scanned every line of the history.
        {QStringLiteral("index des lignes de vente par produit"),
         [](DatabaseExecutor& db) { return indexAFaire(db, QStringLiteral("idx_details_ventes_produit")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_details_ventes_produit"));
         }},
        {QStringLiteral("index des lignes d’achat par produit"),
         [](DatabaseExecutor& db) { return indexAFaire(db, QStringLiteral("idx_details_achats_produit")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_details_achats_produit"));
         }},
        // Product codes are looked up by the key the catalogue computes: a key stored in
        // another form would never be found, and its code could be given to a second
        // product.
        {QStringLiteral("clés des codes produits"),
         [](DatabaseExecutor& db) { return !clesCodesARefaire(db).isEmpty(); },
         [](DatabaseExecutor& db) {
             const auto changements = clesCodesARefaire(db);
             const QString maintenant = DateIso::maintenantLocal();
             // The rows that give way first, so that no new key meets an active twin.
             for (const auto& c : changements)
                 if (c.desactiver)
                     db.rawUpdate(QStringLiteral("UPDATE codes_produits SET actif = 0, estPrincipal = 0, "
                                                 "dateModification = ? WHERE id = ?"),
                                  {maintenant, c.id});
             for (const auto& c : changements)
                 db.rawUpdate(QStringLiteral("UPDATE codes_produits SET codeNormalise = ?, "
                                             "dateModification = ? WHERE id = ? AND codeNormalise <> ?"),
                              {c.cle, maintenant, c.id, c.cle});
         }},
        // The reference counters: numbers of expenses, cash receipts and documents that a
        // deleted row can no longer hand back.
        {QStringLiteral("compteurs de références"),
         [](DatabaseExecutor& db) { return !db.hasTable(QStringLiteral("compteurs_references")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerTable(db, QStringLiteral("compteurs_references"));
         }},
        // The proofs of writes of money in flight, which the attempt journal no longer
        // flushes.
        {QStringLiteral("preuves des tentatives"),
         [](DatabaseExecutor& db) { return !db.hasTable(QStringLiteral("tentatives_enregistrees")); },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerTable(db, QStringLiteral("tentatives_enregistrees"));
         }},
        // System roles are locked, so a code or grant added to their definitions reaches
        // an existing file only by seeding it again; replicated grants are left alone.
        {QStringLiteral("autorisations système"), &autorisationsAFaire,
         [](DatabaseExecutor& db) { AutorisationsSysteme::initialiser(db, porteeOuverture); }},
        // The channel and currency of an electronic payment, and the note that says why a
        // payment is pending (received while its sale could not be saved).
        {QStringLiteral("colonnes des paiements électroniques"), &colonnesPaiementsAFaire,
         [](DatabaseExecutor& db) {
             for (const auto& colonne : colonnesPaiementsAjoutees)
                 SchemaCreation::ajouterColonneSiAbsente(db, QStringLiteral("paiements_electroniques"),
                                                         colonne);
         }},
        // When this device's own event is held by the server's figures it applies: a sale
        // acknowledged by the server still counts on top of the figures pulled before its own
        // copy comes back, which the acknowledgement alone does not say.
        {QStringLiteral("règlement des événements de la file"), &reglementsAFaire, &appliquerReglements},
    };
    return liste;
}

bool SchemaProjectSteps::restentAFaire(DatabaseExecutor& db) {
    for (const auto& etape : etapes())
        if (etape.aFaire(db))
            return true;
    return false;
}

void SchemaProjectSteps::appliquer(DatabaseExecutor& db) {
    for (const auto& etape : etapes()) {
        try {
            if (etape.aFaire(db))
                etape.appliquer(db);
        } catch (const std::exception&) {
            // The opening fails with the step's own error; the console says which step.
            qWarning().noquote() << "[SchemaProjectSteps] Étape impossible :" << etape.nom;
            throw;
        }
    }
}

} // namespace zelvan
