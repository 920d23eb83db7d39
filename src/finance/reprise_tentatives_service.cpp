#include "finance/reprise_tentatives_service.h"

#include "core/database_helper.h"
#include "core/journal_tentatives.h"
#include "core/statistique_format.h"

#include <QDebug>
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

const LieuTentative* lieuTentative(const QString& operation) {
    for (const auto& lieu : lieuxTentatives())
        if (lieu.operation == operation)
            return &lieu;
    return nullptr;
}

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
    return francais
               ? QStringLiteral("Le paiement %1 (%2) a bien été enregistré avant l’arrêt.")
                     .arg(t.cle, montant)
               : QStringLiteral("The payment %1 (%2) was recorded before the shutdown.").arg(t.cle, montant);
}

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
    for (const JournalTentatives::Entree& entree : journal.entrees()) {
        if (journal.enVolIci(entree.emplacement))
            continue;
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
            db->rawQueryEach(QStringLiteral("SELECT reference, %1, %2 FROM %3 WHERE reference = ? LIMIT 1")
                                 .arg(lieu->total,
                                      lieu->articles.isEmpty() ? QStringLiteral("0") : lieu->articles,
                                      lieu->table),
                             {tentative.cle}, [&](const SqlRowView& ligne) {
                                 stockee = TentativeEnVol{tentative.operation, ligne.text(0),
                                                          ligne.isNull(1) ? 0.0 : ligne.real(1),
                                                          ligne.isNull(2) ? 0 : ligne.integer(2)};
                             });
        } catch (const std::exception& erreur) {
            // Nothing is known yet: the next start asks again.
            qWarning().noquote() << "[RepriseTentatives] Recherche de" << tentative.cle
                                 << "impossible :" << erreur.what();
            continue;
        }
        phrases << (stockee ? phraseEnregistree(*stockee, francais)
                            : phrasePerdue(tentative.operation, francais));
        journal.retirer(entree.emplacement);
    }
    return phrases;
}

} // namespace zelvan
