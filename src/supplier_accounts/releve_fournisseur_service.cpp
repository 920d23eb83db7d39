/*
 * Rebuilds a supplier's account from validated bills, settlement vouchers and direct debt
 * payments. genererReleve checks the rights and the period, reads the rows, sorts them into one
 * sequence of operations and walks it once for the balances. It then goes back over the bills to
 * work out what each still owes, and ends with the anomalies. Rows are read up to the end date but
 * not from the start date, because the earlier ones form the opening balance. The closing balance
 * and the open debts are reached by separate paths, so comparing them checks the account.
 */
#include "supplier_accounts/releve_fournisseur_service.h"

#include "core/argument_invalide_error.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

using P = PermissionsApplication;
// One cent of tolerance absorbs the residue of sums in double. The comparisons are strict, so a
// remainder of exactly 0.01 counts as settled.
constexpr double kSeuil = 0.01;

// A stored date as its wall-clock fields: rows written on another device may carry an
// offset, but the shop reads the time its documents show.
QString sansDecalage(const QString& texte) {
    static const QRegularExpression decalage(QStringLiteral(R"((Z|[+-]\d{2}:?\d{2})\s*$)"));
    QString t = texte.trimmed();
    const auto m = decalage.match(t);
    // The date part takes 10 characters, so a match must start after it; otherwise the date's own
    // hyphens could pass for the sign of an offset. In "yyyy-MM-ddTHH:mm:ss+01:00" the match
    // starts at 19 and is cut there.
    if (m.hasMatch() && m.capturedStart() > 10)
        t.truncate(m.capturedStart());
    return t;
}

// One moment in two forms: QDateTime stops at the millisecond, so micros keeps the finer value for
// sorting and for comparing with the bounds.
struct Instant {
    QDateTime date;
    qint64 micros = 0;
};

// Gives nothing for a NULL or a text that cannot be read. Bills and vouchers without a readable
// date are then skipped, since they have no place in the sequence.
std::optional<Instant> instant(const QVariant& valeur) {
    if (valeur.isNull())
        return std::nullopt;
    const QString texte = sansDecalage(valeur.toString());
    const auto date = DateIso::lire(texte);
    const auto micros = DateIso::lireMicrosecondes(texte);
    if (!date || !micros)
        return std::nullopt;
    return Instant{QDateTime(date->date(), date->time(), Qt::LocalTime), *micros};
}

// startOfDay finds the first valid instant of the day, even where a clock change removes midnight.
qint64 debutDuJourMicros(const QDate& jour) {
    return jour.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

// The last microsecond of a calendar day, wherever the clock changes that day.
qint64 finDuJourMicros(const QDate& jour) {
    return debutDuJourMicros(jour.addDays(1)) - 1;
}

// Keeps NULL apart from 0, which toLongLong alone would merge.
std::optional<qint64> identifiant(const QVariant& valeur) {
    if (valeur.isNull())
        return std::nullopt;
    return valeur.toLongLong();
}

QString texte(const SqlRow& ligne, const char* colonne) {
    return ligne.value(QString::fromLatin1(colonne)).toString();
}

// A validated bill as read. detteId comes from the joined debt, so it is empty when the bill names
// none or when that debt is not found in the same company and establishment.
struct Bon {
    qint64 id = 0;
    QString reference;
    Instant dateAchat;
    std::optional<QDate> echeance;
    QString etatReglement;
    double total = 0;
    double montantPaye = 0;
    QString modePaiement;
    QString observations;
    std::optional<qint64> detteId;
};

struct Reglement {
    qint64 id = 0;
    QString reference;
    std::optional<qint64> detteId;
    std::optional<qint64> bonId;
    Instant date;
    double montant = 0;
    QString modePaiement;
    QString referencePaiement;
    QString statut;
    QString observations;
    // Its payment was cancelled (by a synchronised cancellation): the voucher pays nothing.
    bool paiementAnnule = false;
};

// The payments of one debt that no voucher produced, summed: the one made at validation,
// and any received from another device.
struct PaiementsDette {
    double montant = 0;
    QString modePaiement;
    QString reference;
};

// A statement line with its sort keys. rang orders the kinds at one instant: 1 for a bill, 2 for
// its initial payment, 3 for a voucher.
struct Operation {
    LigneReleveFournisseur ligne;
    qint64 micros = 0;
    int rang = 0;
};

// Adds the condition and its argument together, so that placeholders and arguments stay equal in
// number; without an end date it adds neither. Its "?" must be the last one in the query, because
// the value goes to the end of the list.
QString bornage(const QString& colonne, const std::optional<QString>& borneFin, QVariantList& arguments) {
    if (!borneFin)
        return QString();
    arguments << *borneFin;
    return QStringLiteral(" AND %1 <= ?").arg(colonne);
}

bool passe(const LigneReleveFournisseur& l, FiltreTypeReleveFournisseur filtre) {
    switch (filtre) {
    case FiltreTypeReleveFournisseur::achats:
        return l.debit > kSeuil;
    case FiltreTypeReleveFournisseur::paiements:
        return l.credit > kSeuil;
    case FiltreTypeReleveFournisseur::toutes:
        break;
    }
    return true;
}

// The upper limits are inclusive: 30 days stay in the first band, 31 go to the second, 91 to the
// last. A bill overdue for less than one full day counts 0 and also lands in the first.
QString anciennete(int jours) {
    using D = DetteFournisseurOuverteResume;
    if (jours <= 30)
        return D::de1A30Jours;
    if (jours <= 60)
        return D::de31A60Jours;
    if (jours <= 90)
        return D::de61A90Jours;
    return D::plusDe90Jours;
}

// Whole calendar days from the end of `echeance` to `reference`, truncated: counted on
// dates, so a day of 23 or 25 hours is still one day.
int joursDepuisFin(const QDate& echeance, qint64 reference) {
    const QDate jourReference = QDateTime::fromMSecsSinceEpoch(reference / 1000, Qt::LocalTime).date();
    // With a due date on the 10th and a reference on the 12th at 15:00, the dates give 2; the 12th
    // is not over, so the loop goes down to 1. At the last instant of the 12th the result stays 2.
    qint64 jours = echeance.daysTo(jourReference);
    while (jours > 0 && finDuJourMicros(echeance.addDays(jours)) > reference)
        --jours;
    return static_cast<int>(jours);
}

} // namespace

ReleveFournisseurService::ReleveFournisseurService(DatabaseHelper& databaseHelper,
                                                   EnterpriseContextService& contexte,
                                                   PermissionAuthorizer& autorisations, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_horloge(horloge) {}

double ReleveFournisseurService::arrondir(double valeur) {
    return std::round(valeur * 100.0) / 100.0;
}

ReleveCompteFournisseur ReleveFournisseurService::genererReleve(std::optional<QDate> dateDebut,
                                                                std::optional<QDate> dateFin,
                                                                FiltreTypeReleveFournisseur filtre,
                                                                qint64 fournisseurId) {
    // All six rights are needed, and the first one missing stops the call before anything is read.
    for (const QString* droit :
         {&P::relevesFournisseursVoir, &P::relevesFournisseursVoirSoldes, &P::fournisseursVoir,
          &P::dettesFournisseursVoir, &P::reglementsFournisseursVoir, &P::financesPrixAchat})
        m_autorisations.exiger(*droit);

    // The end exists twice: in microseconds for comparisons in memory, and as text for SQL, where
    // it is compared with the stored ISO dates. The text form works on the wall clock, as
    // sansDecalage does.
    std::optional<qint64> borneDebut;
    std::optional<qint64> borneFinMicros;
    std::optional<QString> borneFin;
    if (dateDebut)
        borneDebut = debutDuJourMicros(*dateDebut);
    if (dateFin) {
        borneFinMicros = finDuJourMicros(*dateFin);
        borneFin = dateFin->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T23:59:59.999999");
    }
    // A period of a single day passes, since its start is before its last microsecond.
    if (borneDebut && borneFinMicros && *borneDebut > *borneFinMicros)
        throw ArgumentInvalideError(messagePeriode(), QStringLiteral("dateDebut"), *dateDebut);

    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);

    const auto fournisseur = db->firstRow(
        QStringLiteral(
            "SELECT id, nom, telephone, adresse FROM fournisseurs WHERE id = ? AND entrepriseId = ? "
            "AND etablissementId = ? LIMIT 1"),
        {fournisseurId, entrepriseId, etablissementId});
    // A supplier of another company or establishment gives the same error as one that does not
    // exist.
    if (!fournisseur)
        throw StateError(messageFournisseurIntrouvable());

    ReleveCompteFournisseur releve;
    releve.fournisseurNom = texte(*fournisseur, "nom");
    releve.fournisseurTelephone = texte(*fournisseur, "telephone");
    releve.fournisseurAdresse = texte(*fournisseur, "adresse");
    if (borneDebut)
        releve.dateDebut = QDateTime::fromMSecsSinceEpoch(*borneDebut / 1000, Qt::LocalTime);
    if (borneFinMicros)
        releve.dateFin = QDateTime::fromMSecsSinceEpoch(*borneFinMicros / 1000, Qt::LocalTime);

    // The order must match the first three placeholders of the queries that copy this list;
    // bornage then adds the end date as a fourth.
    const QVariantList portee{fournisseurId, entrepriseId, etablissementId};

    QList<Bon> bons;
    {
        QVariantList arguments = portee;
        // The LEFT JOIN keeps bills that have no debt, such as one paid in full. The columns are
        // read by index below, so their order here and the numbers there must change together.
        const QString sql =
            QStringLiteral(
                "SELECT b.id, b.reference, b.dateAchat, b.dateEcheance, b.etatReglement, b.total, "
                "b.montantPaye, b.modePaiement, b.observations, d.id AS detteId FROM bons_achat_fournisseurs "
                "b "
                "LEFT JOIN dettes_fournisseurs d ON d.id = b.detteFournisseurId AND d.entrepriseId = "
                "b.entrepriseId AND d.etablissementId = b.etablissementId WHERE b.fournisseurId = ? AND "
                "b.entrepriseId = ? AND b.etablissementId = ? AND b.statutDocumentaire = 'VALIDE'") +
            bornage(QStringLiteral("b.dateAchat"), borneFin, arguments) +
            QStringLiteral(" ORDER BY b.dateAchat, b.id");
        // Read by position: a long account's thousands of rows are never built as maps.
        db->rawQueryEach(sql, arguments, [&](const SqlRowView& l) {
            const auto date = instant(l.value(2));
            if (!date)
                return;
            Bon b;
            b.id = l.integer(0);
            b.reference = l.text(1);
            b.dateAchat = *date;
            // An unreadable due date counts as none, and the bill can then never become overdue.
            if (const auto e = instant(l.value(3)))
                b.echeance = e->date.date();
            b.etatReglement = l.text(4);
            b.total = l.real(5);
            b.montantPaye = l.real(6);
            b.modePaiement = l.text(7);
            b.observations = l.text(8);
            b.detteId = identifiant(l.value(9));
            bons.append(std::move(b));
        });
    }

    QList<Reglement> reglements;
    {
        QVariantList arguments = portee;
        // The LEFT JOIN also keeps vouchers without a payment row. Their cancellation date reads
        // as NULL, so they count as not cancelled.
        const QString sql =
            QStringLiteral(
                "SELECT r.id, r.reference, r.detteFournisseurId, r.bonAchatFournisseurId, r.dateReglement, "
                "r.montant, r.modePaiement, r.referencePaiement, r.statut, r.observations, p.dateAnnulation "
                "AS paiementAnnulation FROM reglements_fournisseurs r LEFT JOIN "
                "paiements_dettes_fournisseurs p "
                "ON p.id = r.paiementDetteId WHERE r.fournisseurId = ? AND r.entrepriseId = ? AND "
                "r.etablissementId = ? AND r.statut = 'VALIDE'") +
            bornage(QStringLiteral("r.dateReglement"), borneFin, arguments) +
            QStringLiteral(" ORDER BY r.dateReglement, r.id");
        db->rawQueryEach(sql, arguments, [&](const SqlRowView& l) {
            const auto date = instant(l.value(4));
            if (!date)
                return;
            Reglement r;
            r.id = l.integer(0);
            r.reference = l.text(1);
            r.detteId = identifiant(l.value(2));
            r.bonId = identifiant(l.value(3));
            r.date = *date;
            r.montant = l.real(5);
            r.modePaiement = l.text(6);
            r.referencePaiement = l.text(7);
            r.statut = l.text(8);
            r.observations = l.text(9);
            r.paiementAnnule = !l.isNull(10);
            reglements.append(std::move(r));
        });
    }

    QHash<qint64, PaiementsDette> paiements;
    {
        QVariantList arguments{fournisseurId, entrepriseId, etablissementId, entrepriseId, etablissementId};
        // NOT EXISTS leaves out the payments a voucher produced, which are already counted as
        // vouchers. For a debt with 30 paid at validation and 20 by voucher, this sum is 30 and
        // the voucher brings the other 20.
        const QString sql =
            QStringLiteral(
                "SELECT p.detteFournisseurId, p.montant, p.modePaiement, p.reference FROM "
                "paiements_dettes_fournisseurs p JOIN dettes_fournisseurs d ON d.id = p.detteFournisseurId "
                "WHERE d.fournisseurId = ? AND d.entrepriseId = ? AND d.etablissementId = ? AND "
                "p.entrepriseId = ? AND p.etablissementId = ? AND p.dateAnnulation IS NULL AND NOT EXISTS "
                "(SELECT 1 FROM reglements_fournisseurs r WHERE r.paiementDetteId = p.id)") +
            bornage(QStringLiteral("p.datePaiement"), borneFin, arguments) +
            QStringLiteral(" ORDER BY p.datePaiement, p.id");
        db->rawQueryEach(sql, arguments, [&](const SqlRowView& l) {
            // The brackets create an entry at zero for a debt met for the first time, so the sum
            // needs no special first case.
            PaiementsDette& p = paiements[l.integer(0)];
            // The first payment is the one made at validation: its mode and reference stand.
            if (p.modePaiement.isEmpty() && p.reference.isEmpty()) {
                p.modePaiement = l.text(2);
                p.reference = l.text(3);
            }
            p.montant += l.real(1);
        });
    }

    QStringList dettesSansBon;
    {
        QVariantList arguments = portee;
        // These debts have no bill pointing to them. They enter no balance or total and serve just
        // for the warnings at the end.
        const QString sql =
            QStringLiteral(
                "SELECT d.reference FROM dettes_fournisseurs d WHERE d.fournisseurId = ? AND d.entrepriseId "
                "= ? "
                "AND d.etablissementId = ? AND d.dateAnnulation IS NULL AND d.statut <> 'ANNULEE' AND NOT "
                "EXISTS (SELECT 1 FROM bons_achat_fournisseurs b WHERE b.detteFournisseurId = d.id AND "
                "b.entrepriseId = d.entrepriseId AND b.etablissementId = d.etablissementId)") +
            bornage(QStringLiteral("d.dateCreation"), borneFin, arguments) +
            QStringLiteral(" ORDER BY d.dateCreation, d.id");
        for (const auto& l : db->rawQuery(sql, arguments))
            dettesSansBon << texte(l, "reference");
    }

    // What was paid on a bill outside vouchers. With a debt, the payments read above decide, and
    // none means 0; without one, the bill's own paid amount is used. The pointer leads into
    // paiements, so that table must not change while it is in use.
    const auto paiementInitial = [&](const Bon& b) -> std::pair<double, const PaiementsDette*> {
        if (!b.detteId)
            return {b.montantPaye, nullptr};
        const auto it = paiements.constFind(*b.detteId);
        if (it == paiements.cend())
            return {0.0, nullptr};
        return {it->montant, &*it};
    };

    QList<Operation> operations;
    operations.reserve(bons.size() * 2 + reglements.size());
    for (const Bon& b : bons) {
        Operation achat;
        achat.micros = b.dateAchat.micros;
        achat.rang = 1;
        LigneReleveFournisseur& l = achat.ligne;
        l.date = b.dateAchat.date;
        l.type = LigneReleveFournisseur::typeAchat;
        l.reference = b.reference;
        l.libelle = QStringLiteral("Bon d’achat fournisseur");
        l.bonAchatFournisseurId = b.id;
        l.detteFournisseurId = b.detteId;
        l.debit = b.total;
        l.statut = b.etatReglement;
        l.observations = b.observations;
        l.ordre = b.id;
        operations.append(std::move(achat));

        const auto [initial, paiement] = paiementInitial(b);
        // The payments summed for a bill appear as one credit at the bill's own date, including
        // any made later.
        if (initial > kSeuil) {
            Operation op;
            op.micros = b.dateAchat.micros;
            op.rang = 2;
            LigneReleveFournisseur& p = op.ligne;
            p.date = b.dateAchat.date;
            p.type = LigneReleveFournisseur::typePaiementInitial;
            p.reference = b.reference;
            p.libelle = QStringLiteral("Paiement initial du bon d’achat");
            p.bonAchatFournisseurId = b.id;
            p.detteFournisseurId = b.detteId;
            p.credit = initial;
            p.statut = b.etatReglement;
            p.modePaiement =
                paiement && !paiement->modePaiement.isEmpty() ? paiement->modePaiement : b.modePaiement;
            p.referencePaiement = paiement ? paiement->reference : QString();
            p.ordre = b.id;
            operations.append(std::move(op));
        }
    }
    for (const Reglement& r : reglements) {
        // A cancelled voucher pays nothing, so it gets no line; it stays in the list for its
        // warning.
        if (r.paiementAnnule)
            continue;
        Operation op;
        op.micros = r.date.micros;
        op.rang = 3;
        LigneReleveFournisseur& l = op.ligne;
        l.date = r.date.date;
        l.type = LigneReleveFournisseur::typeReglement;
        l.reference = r.reference;
        l.libelle = QStringLiteral("Règlement fournisseur");
        l.bonAchatFournisseurId = r.bonId;
        l.reglementFournisseurId = r.id;
        l.detteFournisseurId = r.detteId;
        l.credit = r.montant;
        l.modePaiement = r.modePaiement;
        l.referencePaiement = r.referencePaiement;
        l.statut = r.statut;
        l.observations = r.observations;
        l.ordre = r.id;
        operations.append(std::move(op));
    }
    // The kind breaks ties in time so that a bill comes before its payment: 100 bought and 40 paid
    // at one instant give balances of 100 then 60, not −40 then 60. The id makes the order
    // repeatable.
    std::stable_sort(operations.begin(), operations.end(), [](const Operation& a, const Operation& b) {
        if (a.micros != b.micros)
            return a.micros < b.micros;
        if (a.rang != b.rang)
            return a.rang < b.rang;
        return a.ligne.ordre < b.ligne.ordre;
    });

    double ouverture = 0;
    double achats = 0;
    double payes = 0;
    double courant = 0;
    bool periodeCommencee = false;
    releve.lignes.reserve(operations.size());
    // The operations are not read again: each listed line moves into the statement.
    for (Operation& op : operations) {
        const double mouvement = op.ligne.debit - op.ligne.credit;
        // The sort puts these earlier operations first, so the opening balance is complete when
        // the first one of the period arrives.
        if (borneDebut && op.micros < *borneDebut) {
            ouverture += mouvement;
            continue;
        }
        if (!periodeCommencee) {
            courant = ouverture;
            periodeCommencee = true;
        }
        courant += mouvement;
        achats += op.ligne.debit;
        payes += op.ligne.credit;
        // The filter comes after the sums, so a hidden operation still moves the balance and the
        // totals. Rounding touches the displayed value alone, and courant carries no rounding
        // error forward.
        if (passe(op.ligne, filtre)) {
            op.ligne.solde = arrondir(courant);
            releve.lignes.append(std::move(op.ligne));
        }
    }
    // Taken from the sums because courant stays at 0 when the period has no operation: an opening
    // balance of 100 must then close at 100.
    const double cloture = ouverture + achats - payes;

    // Ages are measured at the end of the period, so an old statement shows the debts as they were
    // aged on that day; without an end date they are measured now.
    const qint64 reference = borneFinMicros ? *borneFinMicros : m_horloge.maintenantMicros();
    // Vouchers dated before the period count too, since a bill's remainder depends on all it
    // received up to the end date. One without a bill lowers the balance but no bill's remainder.
    QHash<qint64, double> reglementsParBon;
    for (const Reglement& r : reglements) {
        if (!r.paiementAnnule && r.bonId)
            reglementsParBon[*r.bonId] += r.montant;
    }
    double totalOuvertes = 0;
    double totalEchues = 0;
    for (const Bon& b : bons) {
        const double paye = paiementInitial(b).first + reglementsParBon.value(b.id);
        // Rounded before the test: 100 − 99.99 leaves slightly more than 0.01 in double and would
        // pass for an open debt. An overpaid bill gives a negative remainder and is skipped.
        const double reste = arrondir(b.total - paye);
        if (!(reste > kSeuil))
            continue;
        DetteFournisseurOuverteResume d;
        d.reference = b.reference;
        d.dateAchat = b.dateAchat.date;
        if (b.echeance)
            d.dateEcheance = b.echeance->startOfDay(Qt::LocalTime);
        d.montantInitial = b.total;
        d.montantPaye = arrondir(paye);
        d.resteDu = reste;
        // A bill is still on time throughout its due day. When the period ends on that very day
        // the two instants are equal, so it is not overdue.
        d.echue = b.echeance && finDuJourMicros(*b.echeance) < reference;
        d.anciennete = d.echue ? anciennete(joursDepuisFin(*b.echeance, reference))
                               : DetteFournisseurOuverteResume::nonEchue;
        totalOuvertes += reste;
        if (d.echue)
            totalEchues += reste;
        releve.dettesOuvertes << d;
    }

    ResumeReleveFournisseur& resume = releve.resume;
    resume.soldeOuverture = arrondir(ouverture);
    resume.totalAchats = arrondir(achats);
    resume.totalPaiements = arrondir(payes);
    resume.soldeCloture = arrondir(cloture);
    resume.totalDettesOuvertes = arrondir(totalOuvertes);
    resume.totalDettesEchues = arrondir(totalEchues);
    resume.nombreDettesOuvertes = static_cast<int>(releve.dettesOuvertes.size());

    for (const Bon& b : bons) {
        // These two tests use the paid amount stored on the bill, not the one recomputed above. A
        // remainder is normal when a debt carries it, hence the test on detteId.
        if (b.montantPaye - b.total > kSeuil)
            releve.anomalies << messageTropPaye(b.reference);
        else if (b.total - b.montantPaye > kSeuil && !b.detteId)
            releve.anomalies << messageSoldeSansDette(b.reference);
    }
    for (const Reglement& r : reglements) {
        if (!r.detteId || *r.detteId <= 0)
            releve.anomalies << messageReglementSansDette(r.reference);
    }
    // A separate pass keeps the warnings grouped by kind.
    for (const Reglement& r : reglements) {
        if (r.paiementAnnule)
            releve.anomalies << messageReglementAnnule(r.reference);
    }
    for (const QString& dette : dettesSansBon)
        releve.anomalies << messageDetteSansBon(dette);
    // The sign is kept for the message. A bill of 100 and a voucher of 30 tied to no bill give a
    // balance of 70 against 100 of open debts, hence −30.
    const double ecart = cloture - totalOuvertes;
    if (std::abs(ecart) > kSeuil)
        releve.anomalies << messageEcart(ecart);
    return releve;
}

} // namespace zelvan
