/*
 * Turns what an interrupted run left behind into sentences for the user. It works from two
 * sources, the journal's entries and the proofs kept in the database, and checks both against the
 * stored rows by key. The entries are walked first, then the proofs that no entry accounted for;
 * two sets of keys carry the state between the walks, one for what has been told and one for the
 * proofs that may go. An entry is removed as soon as its sentence is made, while the proofs are
 * removed together at the end. A look-up that throws leaves its entry or proof in place.
 */
#include "finance/reprise_tentatives_service.h"

#include "core/database_helper.h"
#include "core/journal_tentatives.h"
#include "core/preuves_tentatives.h"
#include "core/statistique_format.h"

#include <QDebug>
#include <QSet>
#include <optional>

namespace zelvan {

namespace {

// Where each kind of attempt is stored: the table, its key column, its total and its
// article count (none for a payment).
struct LieuTentative {
    QString operation;
    QString table;
    QString total;
    QString articles;
};

const QList<LieuTentative>& lieuxTentatives() {
    // Built once and never changed, so the pointers lieuTentative gives into it stay valid after
    // it returns. A new kind of attempt needs a line here: without one its entries are removed as
    // unreadable and its proofs are dropped without a sentence.
    static const QList<LieuTentative> lieux{
        {TentativeEnVol::vente, QStringLiteral("ventes_groupes"), QStringLiteral("montantTotal"),
         QStringLiteral("nombreArticles")},
        {TentativeEnVol::achat, QStringLiteral("achats_groupes"), QStringLiteral("montantTotal"),
         QStringLiteral("nombreArticles")},
        {TentativeEnVol::paiementCreance,
         QStringLiteral("paiements_creances"),
         QStringLiteral("montant"),
         {}},
        {TentativeEnVol::acompte,
         QStringLiteral("paiements_documents_clients"),
         QStringLiteral("montant"),
         {}},
        {TentativeEnVol::remboursement,
         QStringLiteral("remboursements_paiements"),
         QStringLiteral("montant"),
         {}},
    };
    return lieux;
}

// Gives nullptr for an operation the list does not know; rapporter relies on that to tell an entry
// it can look up from one it can only discard.
const LieuTentative* lieuTentative(const QString& operation) {
    for (const auto& lieu : lieuxTentatives())
        if (lieu.operation == operation)
            return &lieu;
    return nullptr;
}

// The two languages differ at zero: French keeps the singular up to 1 ("0 article", "2 articles"),
// while English uses it for exactly 1 ("0 items", "1 item").
QString articlesTentative(qint64 articles, bool francais) {
    if (francais)
        return QStringLiteral("%1 %2").arg(articles).arg(articles > 1 ? QStringLiteral("articles")
                                                                      : QStringLiteral("article"));
    return QStringLiteral("%1 %2").arg(articles).arg(articles == 1 ? QStringLiteral("item")
                                                                   : QStringLiteral("items"));
}

} // namespace

RepriseTentativesService::RepriseTentativesService(DatabaseHelper& databaseHelper)
    : m_databaseHelper(databaseHelper) {}

// The values go through one arg call with several arguments, which fills the places in a single
// pass, so a key that itself held "%2" would not be filled again. With 3 articles and a total of
// 12000, a sale's brackets read "3 items, 12 000 FCFA" in English.
QString RepriseTentativesService::phraseEnregistree(const TentativeEnVol& t, bool francais) {
    const QString montant = formatMontant(t.total);
    if (t.operation == TentativeEnVol::vente)
        return francais ? QStringLiteral("La vente %1 (%2, %3) a bien été enregistrée avant l’arrêt.")
                              .arg(t.cle, articlesTentative(t.articles, true), montant)
                        : QStringLiteral("The sale %1 (%2, %3) was recorded before the shutdown.")
                              .arg(t.cle, articlesTentative(t.articles, false), montant);
    if (t.operation == TentativeEnVol::achat)
        return francais ? QStringLiteral("L’achat %1 (%2, %3) a bien été enregistré avant l’arrêt.")
                              .arg(t.cle, articlesTentative(t.articles, true), montant)
                        : QStringLiteral("The purchase %1 (%2, %3) was recorded before the shutdown.")
                              .arg(t.cle, articlesTentative(t.articles, false), montant);
    // Every other operation ends here, so a debt payment, a deposit and a refund share the same
    // wording, without an article count.
    return francais
               ? QStringLiteral("Le paiement %1 (%2) a bien été enregistré avant l’arrêt.")
                     .arg(t.cle, montant)
               : QStringLiteral("The payment %1 (%2) was recorded before the shutdown.").arg(t.cle, montant);
}

// Takes the operation alone: with neither row nor proof there are no stored figures to quote. As
// above, what is neither a sale nor a purchase is worded as a payment.
QString RepriseTentativesService::phrasePerdue(const QString& operation, bool francais) {
    if (operation == TentativeEnVol::vente)
        return francais ? QStringLiteral("La vente en cours avant l’arrêt n’a pas été enregistrée.")
                        : QStringLiteral("The sale in progress before the shutdown was not recorded.");
    if (operation == TentativeEnVol::achat)
        return francais ? QStringLiteral("L’achat en cours avant l’arrêt n’a pas été enregistré.")
                        : QStringLiteral("The purchase in progress before the shutdown was not recorded.");
    return francais ? QStringLiteral("Le paiement en cours avant l’arrêt n’a pas été enregistré.")
                    : QStringLiteral("The payment in progress before the shutdown was not recorded.");
}

QStringList RepriseTentativesService::rapporter(bool francais) {
    QStringList phrases;
    auto db = m_databaseHelper.database();
    JournalTentatives journal = JournalTentatives::pourBase(db->path());
    // A local copy of the list, so that removing entries from the journal in the loop below does
    // not disturb the walk.
    const QList<JournalTentatives::Entree> entrees = journal.entrees();

    // The stored row of an attempt, by its key; nothing when it is not stored. Throws when the
    // look-up cannot run.
    const auto chercher = [&](const TentativeEnVol& tentative,
                              const LieuTentative& lieu) -> std::optional<TentativeEnVol> {
        std::optional<TentativeEnVol> stockee;
        // Table and column names cannot be bound, so they come from the fixed list above; the key,
        // which comes from the journal or a proof, is bound. A payment selects a literal 0 in
        // place of the article count, which keeps column 2 present for the reader below.
        db->rawQueryEach(
            QStringLiteral("SELECT reference, %1, %2 FROM %3 WHERE reference = ? LIMIT 1")
                .arg(lieu.total, lieu.articles.isEmpty() ? QStringLiteral("0") : lieu.articles, lieu.table),
            {tentative.cle}, [&](const SqlRowView& ligne) {
                // A NULL total or count is read as zero. If no row matches, this never runs and
                // the optional stays empty, which means "not stored".
                stockee =
                    TentativeEnVol{tentative.operation, ligne.text(0), ligne.isNull(1) ? 0.0 : ligne.real(1),
                                   ligne.isNull(2) ? 0 : ligne.integer(2)};
            });
        return stockee;
    };

    // Attempts of this run still under way are not an earlier run's: neither their entries nor
    // the proofs of their keys are told.
    QSet<QString> enVolIci;
    for (const JournalTentatives::Entree& entree : entrees)
        if (journal.enVolIci(entree.emplacement) && entree.tentative)
            enVolIci.insert(entree.tentative->cle);
    QList<TentativeEnVol> preuves;
    try {
        preuves = PreuvesTentatives::lire(*db);
    } catch (const std::exception& erreur) {
        // Told at the next start; the journal's entries are told now.
        qWarning().noquote() << "[RepriseTentatives] Preuves illisibles :" << erreur.what();
    }
    // Keys that already have their sentence: two entries with the same key give one sentence, yet
    // both are removed.
    QSet<QString> dites;
    // Keys whose proof can be deleted at the end. A key enters only once its attempt has been
    // dealt with, so a failed look-up keeps its proof.
    QStringList preuvesDites;
    const auto preuveDe = [&](const QString& cle) -> std::optional<TentativeEnVol> {
        for (const TentativeEnVol& preuve : preuves)
            if (preuve.cle == cle)
                return preuve;
        return std::nullopt;
    };

    for (const JournalTentatives::Entree& entree : entrees) {
        if (journal.enVolIci(entree.emplacement))
            continue;
        // An entry without a readable attempt and one with an unknown operation both end as a null
        // place: there is no table to ask, so keeping the entry would only repeat the warning at
        // each start.
        const LieuTentative* lieu = entree.tentative ? lieuTentative(entree.tentative->operation) : nullptr;
        if (!lieu) {
            qWarning().noquote() << "[RepriseTentatives] Entrée illisible retirée : emplacement"
                                 << entree.emplacement << "de" << journal.fichier();
            journal.retirer(entree.emplacement);
            continue;
        }
        const TentativeEnVol& tentative = *entree.tentative;
        std::optional<TentativeEnVol> stockee;
        try {
            stockee = chercher(tentative, *lieu);
        } catch (const std::exception& erreur) {
            // Nothing is known yet: the next start asks again.
            qWarning().noquote() << "[RepriseTentatives] Recherche de" << tentative.cle
                                 << "impossible :" << erreur.what();
            // The key is not marked as told, so if it also has a proof, the second loop tries the
            // look-up once more.
            continue;
        }
        // The proof goes with the write: a stored write the look-up missed is stored still.
        const std::optional<TentativeEnVol> preuve = preuveDe(tentative.cle);
        // The row comes first because it holds the stored figures; the proof only fills in when no
        // row was found. An attempt is called lost when both are empty.
        if (!stockee)
            stockee = preuve;
        if (!dites.contains(tentative.cle))
            phrases << (stockee ? phraseEnregistree(*stockee, francais)
                                : phrasePerdue(tentative.operation, francais));
        dites.insert(tentative.cle);
        if (preuve)
            preuvesDites << tentative.cle;
        // Comes after the sentence is made. The proof outlives the entry until the end of the
        // method, so a stop in between leaves the proof to tell the write as stored next time.
        journal.retirer(entree.emplacement);
    }

    // A proof without its journal entry: a stored write whose entry the disk did not keep (a
    // power cut), or whose process died between the two removals. It is told as stored, with
    // the stored row's figures when it can still be read.
    for (const TentativeEnVol& preuve : preuves) {
        // Skips the proofs of attempts still running here, whose entries were passed over above,
        // and those already settled with their entry.
        if (enVolIci.contains(preuve.cle) || preuvesDites.contains(preuve.cle))
            continue;
        if (!dites.contains(preuve.cle)) {
            std::optional<TentativeEnVol> stockee;
            if (const LieuTentative* lieu = lieuTentative(preuve.operation)) {
                try {
                    stockee = chercher(preuve, *lieu);
                } catch (const std::exception& erreur) {
                    qWarning().noquote() << "[RepriseTentatives] Recherche de" << preuve.cle
                                         << "impossible :" << erreur.what();
                    // Leaves before the key is listed below, so the proof survives for the next
                    // start.
                    continue;
                }
            } else {
                qWarning().noquote() << "[RepriseTentatives] Preuve d’une opération inconnue retirée :"
                                     << preuve.operation << preuve.cle;
            }
            // An unknown operation gets no sentence, since the fallback wording would call it a
            // payment, but its proof is still listed for removal.
            if (lieuTentative(preuve.operation))
                phrases << phraseEnregistree(stockee.value_or(preuve), francais);
            dites.insert(preuve.cle);
        }
        preuvesDites << preuve.cle;
    }
    try {
        // Done last, once all the sentences exist; a failure here is logged and the sentences are
        // still returned.
        PreuvesTentatives::retirer(*db, preuvesDites);
    } catch (const std::exception& erreur) {
        // Told again at the next start, which is true still.
        qWarning().noquote() << "[RepriseTentatives] Preuves non retirées :" << erreur.what();
    }
    return phrases;
}

} // namespace zelvan
