#include "stock/mouvement_stock_service.h"

#include "core/sql_liste.h"

#include "core/argument_invalide_error.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/texte_recherche.h"

namespace zelvan {

namespace {

const QString colonnes = QStringLiteral(
    "id, produitId, produitNom, typeMouvement, sens, quantite, stockAvant, stockApres, quantiteX2, "
    "stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, sourceId, motif, observation, "
    "utilisateur, annule, mouvementLieId, dateCreation");

QStringList typesDuGroupe(FiltreTypeMouvement type) {
    switch (type) {
    case FiltreTypeMouvement::Tous:
        return {};
    case FiltreTypeMouvement::Achats:
        return {QStringLiteral("achat")};
    case FiltreTypeMouvement::Ventes:
        return {QStringLiteral("vente")};
    case FiltreTypeMouvement::Inventaires:
        return {QStringLiteral("inventaire")};
    case FiltreTypeMouvement::Retours:
        return {QStringLiteral("retour_client"), QStringLiteral("retour_fournisseur")};
    case FiltreTypeMouvement::Transferts:
        return {QStringLiteral("transfert_entree"), QStringLiteral("transfert_sortie")};
    case FiltreTypeMouvement::Ajustements:
        return {QStringLiteral("ajustement_entree"), QStringLiteral("ajustement_sortie")};
    case FiltreTypeMouvement::Production:
        return {QStringLiteral("production_entree"), QStringLiteral("production_sortie")};
    }
    return {};
}

// The row of `colonnes` read by position, with the defaults of MouvementStock::fromMap:
// a page of the journal never builds a map per row.
MouvementStock depuisLigne(const SqlRowView& ligne) {
    const auto entier = [&](int c) {
        return ligne.isNull(c) ? std::nullopt : std::optional<qint64>(ligne.integer(c));
    };
    const auto decimal = [&](int c) { return ligne.real(c); };
    const auto texte = [&](int c, const QString& defaut = {}) {
        return ligne.isNull(c) ? defaut : ligne.text(c);
    };
    MouvementStock m;
    m.id = entier(0);
    m.produitId = entier(1).value_or(0);
    m.produitNom = texte(2);
    m.typeMouvement = texte(3, QStringLiteral("autre"));
    m.sens = texte(4, QStringLiteral("neutre"));
    m.quantite = decimal(5);
    m.stockAvant = decimal(6);
    m.stockApres = decimal(7);
    m.quantiteX2 = entier(8);
    m.stockAvantX2 = entier(9);
    m.stockApresX2 = entier(10);
    m.dateMouvement = texte(11);
    m.reference = texte(12);
    m.sourceType = texte(13);
    m.sourceId = entier(14);
    m.motif = texte(15);
    m.observation = texte(16);
    m.utilisateur = texte(17);
    m.annule = entier(18) == 1;
    m.mouvementLieId = entier(19);
    m.dateCreation = texte(20);
    return m;
}

// The first local day of the period; none for the whole history.
std::optional<QDate> debutPeriode(PeriodeMouvement periode, const QDateTime& maintenant) {
    const QDate jour = maintenant.toLocalTime().date();
    switch (periode) {
    case PeriodeMouvement::AujourdHui:
        return jour;
    case PeriodeMouvement::Semaine:
        return jour.addDays(-(jour.dayOfWeek() - 1));
    case PeriodeMouvement::Mois:
        return QDate(jour.year(), jour.month(), 1);
    case PeriodeMouvement::Tout:
        return std::nullopt;
    }
    return std::nullopt;
}

// True when the text reads as a date. The movements of one document carry the same two
// dates, so the last text of each found readable (`derniere`, kept per thread) is not read
// again.
bool dateLisible(const QString& texte, QString& derniere) {
    if (!derniere.isEmpty() && texte == derniere)
        return true;
    if (!DateIso::lire(texte))
        return false;
    derniere = texte;
    return true;
}

} // namespace

MouvementStockService::MouvementStockService(DatabaseHelper& databaseHelper,
                                             EnterpriseContextService& contexte,
                                             PermissionAuthorizer& autorisations, Horloge& horloge)
    : m_db(databaseHelper), m_contexte(contexte), m_autorisations(autorisations), m_horloge(horloge) {}

void MouvementStockService::validerMouvement(const MouvementStock& m) {
    if (m.produitId < 1) {
        throw ArgumentInvalideError(QStringLiteral("Le produit est obligatoire."),
                                    QStringLiteral("produitId"), m.produitId);
    }
    if (!MouvementStock::typesMouvement().contains(m.typeMouvement)) {
        throw ArgumentInvalideError(QStringLiteral("Type de mouvement inconnu."),
                                    QStringLiteral("typeMouvement"), m.typeMouvement);
    }
    if (!MouvementStock::sensValides().contains(m.sens)) {
        throw ArgumentInvalideError(QStringLiteral("Sens de mouvement inconnu."), QStringLiteral("sens"),
                                    m.sens);
    }
    // Written as a negated comparison so that a quantity that is not a number is refused too.
    if (!(m.quantite >= 0)) {
        throw ArgumentInvalideError(QStringLiteral("La quantité ne peut pas être négative."),
                                    QStringLiteral("quantite"), m.quantite);
    }
    thread_local QString derniereDateMouvement;
    thread_local QString derniereDateCreation;
    if (!dateLisible(m.dateMouvement, derniereDateMouvement)) {
        throw ArgumentInvalideError(QStringLiteral("La date du mouvement est invalide."),
                                    QStringLiteral("dateMouvement"), m.dateMouvement);
    }
    if (!dateLisible(m.dateCreation, derniereDateCreation)) {
        throw ArgumentInvalideError(QStringLiteral("La date de création est invalide."),
                                    QStringLiteral("dateCreation"), m.dateCreation);
    }
}

MouvementStock MouvementStockService::insererMouvementDansTransaction(DatabaseExecutor& transaction,
                                                                      const MouvementStock& mouvement) {
    const auto contexte = m_contexte.exigerAvecExecutor(transaction);
    return insererMouvementDansTransactionPourContexte(transaction, mouvement, contexte.entrepriseId(),
                                                       contexte.etablissementId());
}

MouvementStock MouvementStockService::insererMouvementDansTransactionPourContexte(
    DatabaseExecutor& transaction, const MouvementStock& mouvement, qint64 entrepriseId,
    qint64 etablissementId) {
    validerMouvement(mouvement);
    if (entrepriseId < 1 || etablissementId < 1) {
        throw ArgumentError(QStringLiteral("Le contexte du mouvement est invalide."));
    }
    // One statement text for every movement, the values bound as the record holds them: a
    // document writes hundreds of movements in one transaction, and building a map and its
    // statement for each cost as much as the insert itself.
    static const QString insertion = QStringLiteral(
        "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, stockAvant, "
        "stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, sourceId, "
        "motif, observation, utilisateur, annule, mouvementLieId, dateCreation, entrepriseId, "
        "etablissementId) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const auto ouNull = [](const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); };
    const qint64 id = transaction.rawInsert(insertion, {mouvement.produitId,
                                                        mouvement.produitNom,
                                                        mouvement.typeMouvement,
                                                        mouvement.sens,
                                                        mouvement.quantite,
                                                        mouvement.stockAvant,
                                                        mouvement.stockApres,
                                                        ouNull(mouvement.quantiteX2),
                                                        ouNull(mouvement.stockAvantX2),
                                                        ouNull(mouvement.stockApresX2),
                                                        mouvement.dateMouvement,
                                                        mouvement.reference,
                                                        mouvement.sourceType,
                                                        ouNull(mouvement.sourceId),
                                                        mouvement.motif,
                                                        mouvement.observation,
                                                        mouvement.utilisateur,
                                                        mouvement.annule ? 1 : 0,
                                                        ouNull(mouvement.mouvementLieId),
                                                        mouvement.dateCreation,
                                                        entrepriseId,
                                                        etablissementId});
    return mouvement.copyWith(id);
}

namespace {

// The conditions of the filters in the active context, with their bound values; the periods
// count back from `maintenant` when the filters give no moment of their own.
void conditionsDesFiltres(const FiltresMouvementsStock& filtres, const EnterpriseContext& contexte,
                          const QDateTime& maintenant, QStringList& conditions, QVariantList& arguments) {
    conditions << QStringLiteral("entrepriseId = ?") << QStringLiteral("etablissementId = ?");
    arguments << contexte.entrepriseId() << contexte.etablissementId();

    if (filtres.sens == FiltreSensMouvement::Entrees) {
        conditions << QStringLiteral("sens = 'entree'");
    } else if (filtres.sens == FiltreSensMouvement::Sorties) {
        conditions << QStringLiteral("sens = 'sortie'");
    }
    if (const QStringList types = typesDuGroupe(filtres.type); !types.isEmpty()) {
        conditions << QStringLiteral("typeMouvement IN (%1)").arg(marqueursIn(types.size()));
        for (const auto& t : types)
            arguments << t;
    }
    if (const auto debut = debutPeriode(filtres.periode, filtres.maintenant.value_or(maintenant))) {
        // Filed by the local day the stored text names, a zone suffix read; a text that is
        // no date names no day and stays out. The text bound before it only narrows the
        // rows read through the date index: a zone moves a date by less than a day, and a
        // text that starts with a blank sorts before "0".
        conditions << QStringLiteral(
            "(dateMouvement >= ? OR dateMouvement < '0') AND jour_local(dateMouvement) >= ?");
        arguments << DateIso::date(debut->addDays(-1)) << DateIso::date(*debut);
    }
    if (const QString requete = TexteRecherche::plier(filtres.recherche.trimmed()); !requete.isEmpty()) {
        // The type label is the page's text, not a column: the types whose label holds the
        // query are matched by value.
        QStringList typesTrouves;
        for (const auto& t : MouvementStock::typesMouvement())
            if (t != QLatin1String("autre") &&
                TexteRecherche::plier(libelleTypeMouvement(t, filtres.francais)).contains(requete))
                typesTrouves << t;
        QStringList alternatives{QStringLiteral("instr(plier_recherche(produitNom || ' ' || reference || ' ' "
                                                "|| motif || ' ' || observation || ' ' "
                                                "|| utilisateur), ?) > 0")};
        arguments << requete;
        if (!typesTrouves.isEmpty()) {
            alternatives << QStringLiteral("typeMouvement IN (%1)").arg(marqueursIn(typesTrouves.size()));
            for (const auto& t : typesTrouves)
                arguments << t;
        }
        if (TexteRecherche::plier(libelleTypeMouvement(QStringLiteral("autre"), filtres.francais))
                .contains(requete)) {
            QStringList connus = MouvementStock::typesMouvement();
            connus.removeAll(QStringLiteral("autre"));
            alternatives << QStringLiteral("typeMouvement NOT IN (%1)").arg(marqueursIn(connus.size()));
            for (const auto& t : connus)
                arguments << t;
        }
        conditions << QStringLiteral("(%1)").arg(alternatives.join(QStringLiteral(" OR ")));
    }
}

} // namespace

QList<MouvementStock> MouvementStockService::lire(const FiltresMouvementsStock& filtres,
                                                  std::optional<int> limite,
                                                  const std::optional<CurseurMouvementStock>& apres) {
    m_autorisations.exiger(permissionLecture());
    const auto connexion = m_db.database();
    // One transaction for the resolution and the page: the file is locked and checked once
    // rather than once per statement, and the page belongs to the context it was read in.
    return connexion->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contexte.exigerAvecExecutor(txn);
        QStringList conditions;
        QVariantList arguments;
        conditionsDesFiltres(filtres, contexte, m_horloge.maintenant(), conditions, arguments);
        if (apres) {
            // The first half lets the date index bound the scan; the second breaks ties by id.
            conditions << QStringLiteral("dateMouvement <= ? AND (dateMouvement < ? OR id < ?)");
            arguments << apres->dateMouvement << apres->dateMouvement << apres->id;
        }
        QString sql =
            QStringLiteral("SELECT %1 FROM mouvements_stock WHERE %2 ORDER BY dateMouvement DESC, id DESC")
                .arg(colonnes, conditions.join(QStringLiteral(" AND ")));
        if (limite) {
            sql += QStringLiteral(" LIMIT ?");
            arguments << *limite;
        }
        QList<MouvementStock> mouvements;
        if (limite) {
            mouvements.reserve(*limite);
        }
        txn.rawQueryEach(sql, arguments, [&](const SqlRowView& ligne) { mouvements << depuisLigne(ligne); });
        return mouvements;
    });
}

qint64 MouvementStockService::compterMouvements(const FiltresMouvementsStock& filtres) {
    m_autorisations.exiger(permissionLecture());
    const auto connexion = m_db.database();
    return connexion->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contexte.exigerAvecExecutor(txn);
        QStringList conditions;
        QVariantList arguments;
        conditionsDesFiltres(filtres, contexte, m_horloge.maintenant(), conditions, arguments);
        return txn
            .scalar(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE %1")
                        .arg(conditions.join(QStringLiteral(" AND "))),
                    arguments)
            .value_or(0)
            .toLongLong();
    });
}

QList<MouvementStock> MouvementStockService::recupererMouvements() {
    return lire({}, std::nullopt, std::nullopt);
}

PageMouvementsStock
MouvementStockService::recupererPageMouvements(const FiltresMouvementsStock& filtres, int taille,
                                               const std::optional<CurseurMouvementStock>& apres) {
    if (taille <= 0) {
        throw ArgumentError(QStringLiteral("Taille de page invalide."));
    }
    // One row more than asked tells whether another page follows.
    PageMouvementsStock page;
    page.mouvements = lire(filtres, taille + 1, apres);
    const bool suite = page.mouvements.size() > taille;
    if (suite) {
        page.mouvements.removeLast();
    }
    if (suite) {
        const auto& derniere = page.mouvements.last();
        page.suivant = CurseurMouvementStock{derniere.dateMouvement, derniere.id.value_or(0)};
    }
    return page;
}

} // namespace zelvan
