/*
 * Answers a shop user's typed question with a sentence, and sometimes a page to open or an order
 * to prepare. analyserQuestion() first lets the comprehension object look for a clarification or a
 * procedure, and otherwise passes the question to analyserDonnees(), which normalises it, finds an
 * intent, checks permissions and then reads figures. Some intents are answered by SQL in
 * reponseSql(), others by statistics in texteDonnees(). The comprehension object lives as long as
 * the service and has its context reset on request. Standard exceptions thrown while data is read
 * become a fixed failure sentence.
 */
#include "assistant/zelvan_ia_service.h"

#include "assistant/assistant_procedure_l10n.h"
#include "assistant/assistant_zelvan_procedures_service.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"
#include "core/statistique_format.h"
#include "reports/statistiques_data.h"
#include "reports/statistiques_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// The literals hold accents, typographic apostrophes and bullets encoded as UTF-8, which a Latin-1
// conversion would garble. Texts made only of ASCII characters can do without this helper.
QString fr(const char* texte) {
    return QString::fromUtf8(texte);
}

// Plain substring search: "depense" also matches "depenses" and "depenser". The words must be
// written as normaliser() leaves text, in lower case with no accent and a blank for each
// apostrophe ("chiffre d affaires"), otherwise they can never match.
bool contient(const QString& texte, std::initializer_list<const char*> mots) {
    for (const char* mot : mots) {
        if (texte.contains(QLatin1String(mot))) {
            return true;
        }
    }
    return false;
}

// A word of the normalised text standing alone: "hier" as a period, never inside "fichier".
bool contientMot(const QString& texte, const char* mot) {
    // The word must not be empty, because the search moves forward by its length and would
    // otherwise stay in place.
    const QLatin1String m(mot);
    qsizetype depuis = 0;
    while ((depuis = texte.indexOf(m, depuis)) >= 0) {
        const qsizetype fin = depuis + m.size();
        const bool debutMot = depuis == 0 || texte.at(depuis - 1) == QLatin1Char(' ');
        const bool finMot = fin == texte.size() || texte.at(fin) == QLatin1Char(' ');
        if (debutMot && finMot) {
            return true;
        }
        // A hit inside a longer word does not end the search. In "fichier hier" the first hit is
        // at 3, after a "c", so the search resumes at 7 and finds the second at 8, between a blank
        // and the end of the text.
        depuis = fin;
    }
    return false;
}

// A decimal as the database gave it: a whole stock of twelve reads "12.0", a half "2.5".
QString decimalLu(double valeur) {
    // Below 1e15 a whole double converts exactly to qint64, so the integer path prints every digit
    // and never an exponent. Larger, fractional and non-finite values take the shortest text that
    // reads back as the same double.
    if (std::isfinite(valeur) && valeur == std::trunc(valeur) && std::fabs(valeur) < 1e15) {
        return QString::number(static_cast<qint64>(valeur)) + QStringLiteral(".0");
    }
    return QString::number(valeur, 'g', QLocale::FloatingPointShortest);
}

// Thresholds of the advice compare percentages rounded to 1e-9, so that a change of exactly
// 10 % computed from amounts decides the same way on every build.
double arrondiSeuil(double valeur) {
    return std::round(valeur * 1e9) / 1e9;
}

// The whole units of a sum of half units, fractions dropped toward zero.
// Whole units of a count in half units, as every reader of the twins gives them: a half
// counts as a whole one.
qint64 unitesEntieres(qint64 demiUnites) {
    // Add one, then divide as integers: 2 half units give 1, 3 give 2, and 0 stays 0. Callers sum
    // the half units first and convert once, since two sales of one half each are 1 unit, while
    // converting each sale first would say 2.
    return (demiUnites + 1) / 2;
}

QString refusAnglais() {
    return fr("You don’t have permission to view this information.");
}

// A key rather than a display text: it is compared with partner names from the statistics in
// meilleurPartenaire() and genererConseils(). Translating or rewording it here alone would let
// counter sales be announced as the best customer.
QString ventesComptoir() {
    return QStringLiteral("Ventes comptoir");
}

// The sales that count: those of the context not cancelled, for "ventes_groupes v".
const QString& ventesValides() {
    // The two placeholders come first, so each statement that embeds this must bind entrepriseId
    // and etablissementId at that position, before its dates, and must name the table "v". A sale
    // with a null status counts as valid through the COALESCE.
    static const QString f = QStringLiteral(
        "v.entrepriseId = ? AND v.etablissementId = ? AND COALESCE(v.statut, 'VALIDE') <> 'ANNULEE'");
    return f;
}

} // namespace

ZelvanIaService::ZelvanIaService(Collaborateurs collaborateurs) : m_c(std::move(collaborateurs)) {}

QString ZelvanIaService::texteRefus() {
    return LangueActive::selon(fr("Vous n’avez pas l’autorisation de consulter cette information."),
                               refusAnglais());
}

QString ZelvanIaService::texteEchec() {
    return LangueActive::selon(fr("Je n’ai pas pu analyser cette information pour le moment."),
                               fr("I couldn’t analyze this information right now."));
}

// Reduces text to lower-case a-z, digits and single blanks, with no blank at either end. "Combien
// ai-je vendu aujourd’hui ?" becomes "combien ai je vendu aujourd hui", the form that the word
// lists of this class are written in. Letters outside the table and outside a-z act as separators.
QString ZelvanIaService::normaliser(const QString& texte) {
    // Built on the first call and shared by the later ones. A replacement may be longer than one
    // letter, as "œ" gives "oe", which is why the values are strings.
    static const QHash<QChar, QString> remplacements = [] {
        QHash<QChar, QString> r;
        const auto ajouter = [&r](const char* lettres, const char* par) {
            for (const QChar c : QString::fromUtf8(lettres)) {
                r.insert(c, QString::fromLatin1(par));
            }
        };
        ajouter("àâäáã", "a");
        ajouter("ç", "c");
        ajouter("éèêë", "e");
        ajouter("îï", "i");
        ajouter("ôö", "o");
        ajouter("ùûü", "u");
        ajouter("œ", "oe");
        return r;
    }();
    QString sortie;
    sortie.reserve(texte.size());
    // True while the output is empty or ends in a blank. Starting at true swallows leading
    // separators, and a run such as " ?" adds one blank at most.
    bool blanc = true; // no leading blank
    for (const QChar brut : texte.toLower()) {
        QString piece;
        if (const auto it = remplacements.constFind(brut); it != remplacements.cend()) {
            piece = *it;
        } else if ((brut >= QLatin1Char('a') && brut <= QLatin1Char('z')) ||
                   (brut >= QLatin1Char('0') && brut <= QLatin1Char('9'))) {
            piece = brut;
        }
        if (piece.isEmpty()) {
            if (!blanc) {
                sortie += QLatin1Char(' ');
                blanc = true;
            }
            continue;
        }
        sortie += piece;
        blanc = false;
    }
    // At most one trailing blank can exist, because runs were already collapsed, so removing one
    // character is enough.
    if (sortie.endsWith(QLatin1Char(' '))) {
        sortie.chop(1);
    }
    return sortie;
}

// Expects text already passed through normaliser(). The first list that matches wins, so the order
// is part of the result: "produits sans vente" must meet "sans vente" before the broad "vente"
// near the end, and "resume des ventes" is a summary, not a sales count. A new broad word belongs
// after the narrower phrases that contain it.
ZelvanIaIntent ZelvanIaService::intention(const QString& t) {
    if (contient(t, {"conseil", "analyse", "recommandation generale"}))
        return ZelvanIaIntent::conseils;
    if (contient(t, {"resume", "bilan"}))
        return ZelvanIaIntent::resume;
    if (contient(t, {"recommandation d achat", "recommandations d achat", "que dois je commander",
                     "quoi commander", "produits a recommander", "reapprovisionner"}))
        return ZelvanIaIntent::recommandationsAchat;
    if (contient(t, {"rupture"}))
        return ZelvanIaIntent::ruptures;
    if (contient(t, {"stock faible", "stocks faibles"}))
        return ZelvanIaIntent::stocksFaibles;
    if (contient(t, {"ne se vend", "peu vendus", "sans vente", "immobile"}))
        return ZelvanIaIntent::produitsPeuVendus;
    if (contient(t, {"meilleurs produits", "plus vendu", "se vend le plus"}))
        return ZelvanIaIntent::meilleursProduits;
    if (contient(t, {"meilleur client", "principal client"}))
        return ZelvanIaIntent::meilleurClient;
    if (contient(t, {"meilleur fournisseur", "principal fournisseur"}))
        return ZelvanIaIntent::meilleurFournisseur;
    if (contient(t, {"valeur du stock", "vaut mon stock"}))
        return ZelvanIaIntent::valeurStock;
    if (contient(t, {"benefice", "gagne", "marge"}))
        return ZelvanIaIntent::benefice;
    if (contient(t, {"depense", "achats combien", "combien ai je achete", "combien ai je depense",
                     "derniers achats"}))
        return ZelvanIaIntent::depenses;
    if (contient(t, {"chiffre d affaires", "combien ai je vendu", "montant vendu"}))
        return ZelvanIaIntent::chiffreAffaires;
    if (contient(t, {"vente", "ventes"}))
        return ZelvanIaIntent::ventes;
    if (contient(t, {"aide", "que peux tu"}))
        return ZelvanIaIntent::aide;
    return ZelvanIaIntent::inconnue;
}

// Finer classification for the public answers. It tests its own lists first and falls back on
// intention() for the rest, so a word placed here overrides the coarser one: "marge" gives marge
// here, while intention() files it under benefice. Unlike intention(), it takes the raw question
// and normalises it itself.
AssistantZelvanIntent ZelvanIaService::identifierIntention(const QString& question) const {
    using I = AssistantZelvanIntent;
    const QString t = normaliser(question);
    if (contient(t, {"meilleure journee", "meilleur jour"}))
        return I::meilleureJournee;
    if (contient(t, {"plus stocke", "davantage en stock"}))
        return I::produitsPlusStockes;
    // "Qui me doit le plus" contains "me doit" and "plus", so it asks for the largest claim.
    // Without "plus" or "davantage" the answer is the total of the open claims.
    if (contient(t, {"creance", "me doivent", "me doit"}))
        return contient(t, {"plus", "davantage"}) ? I::plusGrosseCreance : I::creancesClients;
    if (contient(t, {"dois aux fournisseurs", "dois je aux fournisseurs", "dette fournisseur",
                     "fournisseur dois payer", "fournisseurs dois je payer", "fournisseur dois je le plus",
                     "reglement fournisseur"}))
        return I::dettesFournisseurs;
    if (contient(t, {"caisse", "encaisse", "paiement aujourd"}))
        return I::caisse;
    if (contient(t, {"inventaire", "non compte", "ecart inventaire"}))
        return I::inventaire;
    if (contient(t, {"combien de clients", "combien ai je de clients", "clients ai je"}))
        return I::clients;
    // Has to stay ahead of the purchase words: "quels clients n ont pas achete" also contains
    // "achete" and would otherwise be read as a question about the shop's own purchases.
    if (contient(t, {"clients n ont pas achete", "clients inactifs", "clients sans achat"}))
        return I::clientsInactifs;
    if (contient(t, {"marge"}))
        return I::marge;
    // Tested before the general "achat" below, which is contained in "recommandation d achat" and
    // would take the question.
    if (contient(t, {"recommandation d achat", "recommandations d achat", "que dois je commander",
                     "quoi commander", "produits a recommander", "reapprovisionner"}))
        return I::recommandationsAchat;
    if (contient(t, {"achat", "achete", "depense"}))
        return I::achats;
    if (contient(t, {"se vend le mieux", "meilleur produit"}))
        return I::meilleursProduits;
    switch (intention(t)) {
    case ZelvanIaIntent::resume:
        return I::resume;
    case ZelvanIaIntent::chiffreAffaires:
        return I::chiffreAffaires;
    case ZelvanIaIntent::ventes:
        return I::ventes;
    case ZelvanIaIntent::benefice:
        return I::benefice;
    case ZelvanIaIntent::meilleursProduits:
        return I::meilleursProduits;
    case ZelvanIaIntent::produitsPeuVendus:
        return I::produitsPeuVendus;
    case ZelvanIaIntent::ruptures:
        return I::stockRupture;
    case ZelvanIaIntent::stocksFaibles:
        return I::stockFaible;
    case ZelvanIaIntent::valeurStock:
        return I::valeurStock;
    case ZelvanIaIntent::meilleurClient:
        return I::meilleurClient;
    case ZelvanIaIntent::meilleurFournisseur:
        return I::meilleurFournisseur;
    case ZelvanIaIntent::conseils:
        return I::conseils;
    case ZelvanIaIntent::recommandationsAchat:
        return I::recommandationsAchat;
    case ZelvanIaIntent::aide:
        return I::aide;
    case ZelvanIaIntent::depenses:
    case ZelvanIaIntent::inconnue:
        break;
    }
    return I::inconnue;
}

// Works out the coarse intent and the period. plageQuestion() needs the period alone, while
// texteDonnees() uses both, along with the wording that is inserted into its sentences.
ZelvanIaService::ContexteQuestion ZelvanIaService::comprendre(const QString& question) const {
    const QString t = normaliser(question);
    ContexteQuestion c;
    c.intention = intention(t);
    const QDate aujourdhui = m_c.horloge.aujourdhui();
    // Qt numbers the days from 1 for Monday to 7 for Sunday, so on a Wednesday this goes back 2
    // days and on a Monday none.
    const QDate lundi = aujourdhui.addDays(-(aujourdhui.dayOfWeek() - 1));
    const QDate premierDuMois(aujourdhui.year(), aujourdhui.month(), 1);
    // The only place that sets debut and fin, always together with the custom period. plage()
    // dereferences both on the strength of that.
    const auto personnalisee = [&c](QDate debut, QDate fin, const QString& mots) {
        c.periode = PeriodeStatistiques::personnalisee;
        c.debut = debut;
        c.fin = fin;
        c.libellePeriode = mots;
    };
    // The longer phrases are tested before the words they contain: "semaine derniere" before
    // "semaine" and "mois dernier" before "mois". In the other order, last week would be answered
    // with the current week.
    if (contientMot(t, "hier")) {
        personnalisee(aujourdhui.addDays(-1), aujourdhui.addDays(-1), QStringLiteral("hier"));
    } else if (contient(t, {"aujourd hui", "ce jour", "du jour"})) {
        c.periode = PeriodeStatistiques::aujourdHui;
        c.libellePeriode = fr("aujourd’hui");
    } else if (contient(t, {"semaine derniere"})) {
        personnalisee(lundi.addDays(-7), lundi.addDays(-1), fr("la semaine dernière"));
    } else if (contient(t, {"semaine"})) {
        c.periode = PeriodeStatistiques::semaine;
        c.libellePeriode = QStringLiteral("cette semaine");
    } else if (contient(t, {"annee"})) {
        c.periode = PeriodeStatistiques::annee;
        c.libellePeriode = fr("cette année");
    } else if (contient(t, {"mois dernier"})) {
        // Counts from the first day of the current month, so month lengths take care of
        // themselves: at any time in March the range runs from 1 February to the last day of
        // February.
        personnalisee(premierDuMois.addMonths(-1), premierDuMois.addDays(-1),
                      QStringLiteral("le mois dernier"));
    } else if (contient(t, {"mois"})) {
        c.periode = PeriodeStatistiques::mois;
        c.libellePeriode = QStringLiteral("ce mois");
    } else if (c.intention == ZelvanIaIntent::chiffreAffaires || c.intention == ZelvanIaIntent::ventes ||
               c.intention == ZelvanIaIntent::resume) {
        c.periode = PeriodeStatistiques::aujourdHui;
        c.libellePeriode = fr("aujourd’hui");
    } else {
        // With no period in the question, turnover, sales and summary look at today and the other
        // intents look at the current month.
        c.periode = PeriodeStatistiques::mois;
        c.libellePeriode = QStringLiteral("ce mois");
    }
    return c;
}

// Turns the understood period into bounds through the statistics service. A custom period must
// carry both dates, as comprendre() guarantees, and they are passed as local midnight of the first
// and the last day. The other periods need only their kind.
PlageStatistiques ZelvanIaService::plage(const ContexteQuestion& c) const {
    if (c.periode == PeriodeStatistiques::personnalisee) {
        return m_c.statistiques.plage(c.periode, QDateTime(*c.debut, QTime(0, 0), Qt::LocalTime),
                                      QDateTime(*c.fin, QTime(0, 0), Qt::LocalTime));
    }
    return m_c.statistiques.plage(c.periode);
}

// Lets the SQL answers use the same reading of the period, defaults included, as the answers built
// from statistics.
PlageStatistiques ZelvanIaService::plageQuestion(const QString& question) const {
    return plage(comprendre(question));
}

// The returned strings are keys of ciblesConnues. A target added here needs a row there, otherwise
// libelleNavigation() yields no label and peutNaviguerVers() refuses it. Intents that are not
// listed, such as caisse, marge or conseils, answer without a page to open.
std::optional<QString> ZelvanIaService::navigationPour(AssistantZelvanIntent intent) {
    using I = AssistantZelvanIntent;
    switch (intent) {
    case I::ventes:
    case I::meilleureJournee:
    case I::chiffreAffaires:
    case I::benefice:
        return QStringLiteral("ventes");
    case I::stockRupture:
    case I::stockFaible:
    case I::produitsPlusStockes:
    case I::valeurStock:
    case I::meilleursProduits:
    case I::produitsPeuVendus:
        return QStringLiteral("produits");
    case I::creancesClients:
    case I::plusGrosseCreance:
        return QStringLiteral("creances");
    case I::dettesFournisseurs:
        return QStringLiteral("dettes_fournisseurs");
    case I::achats:
        return QStringLiteral("achats");
    case I::clients:
    case I::clientsInactifs:
    case I::meilleurClient:
        return QStringLiteral("clients");
    case I::inventaire:
        return QStringLiteral("inventaires");
    default:
        return std::nullopt;
    }
}

namespace {

// Ties a navigation target to the permission needed to open it and to its button text.
struct CibleConnue {
    const char* cible;
    const char* permission;
    const char* libelle; // French only; none for the order, whose label the answer sets
};

// Small enough for a linear search. The permission concerns opening the page and is checked apart
// from the one for reading the answer: "creances", for example, opens with clients.voir.
const CibleConnue ciblesConnues[] = {
    {"ventes", "ventes.voir", "Voir les ventes"},
    {"produits", "produits.voir", "Voir les produits"},
    {"creances", "clients.voir", "Voir les créances"},
    {"dettes_fournisseurs", "dettes_fournisseurs.voir", "Voir les dettes fournisseurs"},
    {"achats", "achats.voir", "Voir les achats"},
    {"clients", "clients.voir", "Voir les clients"},
    {"inventaires", "inventaires.voir", "Voir les inventaires"},
    {"preparation_commande_fournisseur", "commandes_fournisseurs.creer", nullptr},
};

const CibleConnue* cibleConnue(const QString& cible) {
    for (const CibleConnue& c : ciblesConnues) {
        if (cible == QLatin1String(c.cible)) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace

// Gives nothing in three cases: no target, a target missing from the table, or a row without a
// label. The last is the order preparation, whose label reponseIntention() sets in the active
// language.
std::optional<QString> ZelvanIaService::libelleNavigation(const std::optional<QString>& cible) {
    if (!cible) {
        return std::nullopt;
    }
    const CibleConnue* c = cibleConnue(*cible);
    if (!c || !c->libelle) {
        return std::nullopt;
    }
    return fr(c->libelle);
}

// A target missing from the table is refused before any permission is asked, so a misspelt key
// leads to a refusal rather than to an open page.
bool ZelvanIaService::peutNaviguerVers(const QString& cible) const {
    const CibleConnue* c = cibleConnue(cible);
    return c && m_c.autorisations.peut(QLatin1String(c->permission));
}

// Each text must also be in the list of estSuggestion(), letter for letter, or clicking it would
// go through the comprehension step instead of straight to the data. The conditions repeat what
// estAutorise() asks for the intent of each text, for instance both finance permissions for the
// profit. A change to permissionPour() should be carried over here.
QStringList ZelvanIaService::suggestionsRapides() const {
    const auto peut = [this](const char* code) { return m_c.autorisations.peut(QLatin1String(code)); };
    QStringList s;
    if (peut("ventes.voir"))
        s << fr("Ventes aujourd’hui");
    if (peut("produits.voir"))
        s << QStringLiteral("Produits en rupture");
    if (peut("clients.voir"))
        s << fr("Créances clients");
    if (peut("finances.benefices") && peut("finances.statistiques"))
        s << fr("Bénéfice du mois");
    if (peut("ia.financiere"))
        s << QStringLiteral("Meilleurs produits");
    return s;
}

// All three rights are needed, since the preparation shows products, names suppliers and leads to
// a new order. It decides only whether the preparation is attached: the estimates as text depend
// on the permission of the intent.
bool ZelvanIaService::peutPreparerCommandeFournisseur() const {
    return m_c.autorisations.peut(QStringLiteral("produits.voir")) &&
           m_c.autorisations.peut(QStringLiteral("fournisseurs.voir")) &&
           m_c.autorisations.peut(QStringLiteral("commandes_fournisseurs.creer"));
}

void ZelvanIaService::reinitialiserContexteConversationnel() {
    m_comprehension.resetContext();
}

// An intent without its own case falls under ia.financiere, so a newly added one starts out
// restricted rather than open. That default also covers help and unknown questions, which is why
// analyserDonnees() answers those two before it checks any right.
QString ZelvanIaService::permissionPour(AssistantZelvanIntent intent) const {
    using I = AssistantZelvanIntent;
    switch (intent) {
    case I::chiffreAffaires:
    case I::ventes:
    case I::meilleureJournee:
        return QStringLiteral("ventes.voir");
    case I::benefice:
    case I::marge:
        return QStringLiteral("finances.benefices");
    case I::achats:
        return QStringLiteral("achats.voir");
    case I::valeurStock:
        return QStringLiteral("finances.valeur_stock");
    case I::stockRupture:
    case I::stockFaible:
    case I::produitsPlusStockes:
    case I::produitsPeuVendus:
        return QStringLiteral("produits.voir");
    case I::creancesClients:
    case I::plusGrosseCreance:
    case I::clients:
    case I::clientsInactifs:
    case I::meilleurClient:
        return QStringLiteral("clients.voir");
    case I::dettesFournisseurs:
        return QStringLiteral("dettes_fournisseurs.voir");
    case I::caisse:
        return QStringLiteral("recus_caisse.voir_montants");
    case I::inventaire:
        return QStringLiteral("inventaires.voir");
    case I::meilleurFournisseur:
        return QStringLiteral("fournisseurs.voir");
    default:
        return QStringLiteral("ia.financiere");
    }
}

bool ZelvanIaService::estAutorise(AssistantZelvanIntent intent) const {
    if (!m_c.autorisations.peut(permissionPour(intent))) {
        return false;
    }
    // Profit and margin need a second right on top of finances.benefices, as one permission code
    // per intent cannot express the pair.
    if (intent == AssistantZelvanIntent::benefice || intent == AssistantZelvanIntent::marge) {
        return m_c.autorisations.peut(QStringLiteral("finances.statistiques"));
    }
    return true;
}

// A procedure without a navigation target gives an answer without a label, so target and label are
// either both sought or both left out.
AssistantZelvanResponse ZelvanIaService::reponseProcedure(const AssistantZelvanProcedure& procedure) const {
    AssistantZelvanResponse r;
    r.texte = m_c.procedures.formater(procedure);
    r.cible = procedure.navigationTarget;
    r.libelleCible = procedure.navigationTarget ? assistantProcedureNavigationLabel(procedure) : std::nullopt;
    return r;
}

AssistantZelvanResponse
ZelvanIaService::reponseProcedures(const QList<AssistantZelvanProcedure>& procedures) const {
    // The rights of the whole list are checked before any text is built. One refused step refuses
    // the whole answer, so the user is never shown part of a chain. The list must not be empty,
    // because the code below takes its first or last element.
    for (const AssistantZelvanProcedure& p : procedures) {
        if (!m_c.procedures.estAutorisee(p)) {
            return {texteRefus(), {}, {}, {}};
        }
    }
    if (procedures.size() == 1) {
        return reponseProcedure(procedures.first());
    }
    QStringList parties;
    const QString etape = LangueActive::selon(fr("Étape "), "Step ");
    for (qsizetype i = 0; i < procedures.size(); ++i) {
        // Steps are lettered from their index: 0 gives "A", 1 gives "B". The scheme has letters
        // for 26 steps.
        parties << etape + QChar(static_cast<char16_t>(u'A' + i)) + fr(" — ") +
                       m_c.procedures.formater(procedures.at(i));
    }
    // The page to open comes from the last step, where the chain ends. Its text is then replaced
    // by that of all the steps, separated by an empty line.
    AssistantZelvanResponse r = reponseProcedure(procedures.last());
    r.texte = parties.join(QStringLiteral("\n\n"));
    return r;
}

// An empty optional means that the question is not about synchronisation and the caller should go
// on. Takes normalised text. Exceptions from the readers pass through to analyserDonnees(), which
// turns them into the failure answer.
std::optional<AssistantZelvanResponse> ZelvanIaService::reponseSynchronisation(const QString& t) {
    if (contient(t, {"elements en attente de synchronisation", "operations en attente de synchronisation",
                     "synchronisations en attente"})) {
        if (!m_c.autorisations.peut(QStringLiteral("parametres.modifier"))) {
            return AssistantZelvanResponse{texteRefus(), {}, {}, {}};
        }
        const qint64 enAttente = m_c.synchronisation.enAttente();
        const qint64 conflits = m_c.synchronisation.conflits();
        // Either number alone is enough to report: no pending operation but 2 conflicts still
        // gives the counts, and "up to date" needs both to be zero.
        if (enAttente != 0 || conflits != 0) {
            return AssistantZelvanResponse{
                LangueActive::selon(fr("%1 opération(s) locale(s) en attente, %2 conflit(s) à résoudre."),
                                    fr("%1 local operation(s) pending, %2 conflict(s) to resolve."))
                    .arg(enAttente)
                    .arg(conflits),
                {},
                {},
                {}};
        }
        return AssistantZelvanResponse{
            LangueActive::selon(fr("Synchronisation à jour."), fr("Synchronization is up to date.")),
            {},
            {},
            {}};
    }
    if (contient(t, {"mode de synchronisation", "mode synchronisation", "synchronisation active"})) {
        const QString libelle = m_c.synchronisation.libelleMode();
        return AssistantZelvanResponse{
            LangueActive::selon(QStringLiteral("Mode %1 actif."), QStringLiteral("%1 mode is active."))
                .arg(libelle),
            {},
            {},
            {}};
    }
    return std::nullopt;
}

// Compares the raw text, accents and typographic apostrophe included, ignoring only blanks at the
// ends. A question retyped with a straight apostrophe is therefore not recognised and takes the
// ordinary route through the comprehension step.
bool ZelvanIaService::estSuggestion(const QString& question) {
    static const QStringList suggestions{fr("Ventes aujourd’hui"), QStringLiteral("Produits en rupture"),
                                         fr("Créances clients"), fr("Bénéfice du mois"),
                                         QStringLiteral("Meilleurs produits")};
    return suggestions.contains(question.trimmed());
}

// Entry point for a question. A clarification or a procedure ends here; everything else reaches
// analyserDonnees(), including a question classed as a procedure whose list of procedures is
// empty.
AssistantZelvanResponse ZelvanIaService::analyserQuestion(const QString& question) {
    // The quick questions are the engine's own questions about the data: read as words, a
    // short "Meilleurs produits" ranks as the procedure of adding a product.
    if (estSuggestion(question)) {
        return analyserDonnees(question);
    }
    const AssistantZelvanComprehension c = m_comprehension.understand(question);
    // The expanded form is used only when it adds something to the normalised question. Otherwise
    // the user's own wording goes on, and analyserDonnees() normalises it again.
    const QString travail =
        c.expandedQuestion && *c.expandedQuestion != c.normalizedQuestion ? *c.expandedQuestion : question;
    switch (c.type) {
    case AssistantZelvanComprehensionType::clarification:
        return {c.clarificationQuestion.value_or(QString()), {}, {}, {}};
    case AssistantZelvanComprehensionType::procedure:
    case AssistantZelvanComprehensionType::composition:
        if (!c.procedures.isEmpty()) {
            return reponseProcedures(c.procedures);
        }
        break;
    // With nothing understood, the procedure service gets a last look at the original question
    // before it is treated as a question about data.
    case AssistantZelvanComprehensionType::aucune:
        if (const auto procedure = m_c.procedures.trouver(question)) {
            return reponseProcedures({*procedure});
        }
        break;
    }
    return analyserDonnees(travail);
}

// Runs in a fixed order: synchronisation, intent, the two answers open to everyone (unknown and
// help), then the permission, then the data. The permission check must come before
// reponseIntention(), because reponseSql() reads sales, claims and customers without checking any
// right itself.
AssistantZelvanResponse ZelvanIaService::analyserDonnees(const QString& travail) {
    const QString t = normaliser(travail);
    // A failure of the synchronisation readers is answered like any other failure: the page
    // shows one answer per question.
    try {
        if (auto r = reponseSynchronisation(t)) {
            return *std::move(r);
        }
    } catch (const std::exception&) {
        return {texteEchec(), {}, {}, {}};
    }
    const AssistantZelvanIntent intent = identifierIntention(travail);
    if (intent == AssistantZelvanIntent::inconnue) {
        return {
            LangueActive::selon(
                fr("Je ne peux pas encore répondre à cette question. Essayez par exemple : « Combien ai-je "
                   "vendu aujourd’hui ? »"),
                fr("I can’t answer that question yet. For example, try: “How much did I sell today?”")),
            {},
            {},
            {}};
    }
    if (intent == AssistantZelvanIntent::aide) {
        return {
            LangueActive::selon(fr("Je peux analyser vos ventes, stocks, créances, achats, clients et "
                                   "fournisseurs à partir des données locales."),
                                fr("I can analyze your sales, inventory, receivables, purchases, customers, "
                                   "and suppliers using local data.")),
            {},
            {},
            {}};
    }
    if (!estAutorise(intent)) {
        return {texteRefus(), {}, {}, {}};
    }
    try {
        return reponseIntention(intent, travail);
    } catch (const std::exception&) {
        return {texteEchec(), {}, {}, {}};
    }
}

// Sends an authorised intent to one of three sources: the restocking calculation, a direct SQL
// answer, or the text built from statistics. An intent that reponseSql() can answer must be listed
// here, or it silently takes the default branch.
AssistantZelvanResponse ZelvanIaService::reponseIntention(AssistantZelvanIntent intent,
                                                          const QString& question) {
    using I = AssistantZelvanIntent;
    switch (intent) {
    case I::recommandationsAchat: {
        AssistantZelvanPreparationReapprovisionnement proposition = preparerReapprovisionnement();
        // The text is made first, because the proposal is moved into the response further down and
        // must not be read afterwards.
        AssistantZelvanResponse r{recommandations(proposition), {}, {}, {}};
        // Without the order rights, or with nothing to order, the user still gets the text but
        // neither the button nor the prepared lines.
        if (!proposition.lignes.isEmpty() && peutPreparerCommandeFournisseur()) {
            r.cible = QStringLiteral("preparation_commande_fournisseur");
            r.libelleCible = LangueActive::selon(fr("Préparer la commande"), "Prepare order");
            r.preparation = std::move(proposition);
        }
        return r;
    }
    case I::chiffreAffaires:
    case I::ventes:
    case I::meilleureJournee:
    case I::produitsPlusStockes:
    case I::creancesClients:
    case I::plusGrosseCreance:
    case I::dettesFournisseurs:
    case I::caisse:
    case I::inventaire:
    case I::clients:
    case I::clientsInactifs:
        return reponseSql(intent, question);
    default: {
        const std::optional<QString> cible = navigationPour(intent);
        // Only the question is passed on, not the intent. repondreTexte() reads the words again
        // with intention(), so for these intents the word lists of both classifiers have to agree.
        // The navigation target still comes from the finer intent.
        return {repondreTexte(question), cible, libelleNavigation(cible), {}};
    }
    }
}

// Takes the executor that the caller is already using, so the context is resolved on the same
// connection as the queries that follow.
std::pair<qint64, qint64> ZelvanIaService::ids(DatabaseExecutor& db) const {
    return m_c.contexte.exigerIdsAvecExecutor(db);
}

// Finding nothing still offers the page of the intent, so the user can go and look there.
AssistantZelvanResponse ZelvanIaService::aucune(AssistantZelvanIntent intent) {
    const std::optional<QString> cible = navigationPour(intent);
    return {LangueActive::selon(fr("Je n’ai trouvé aucune donnée correspondante."),
                                fr("I couldn’t find any matching data.")),
            cible,
            libelleNavigation(cible),
            {}};
}

// Every statement is limited to the current company and shop. The bounds are worked out on demand:
// turnover, sales, best day and cash call bornes(), whereas claims, debts, stock, inventory and
// customers describe the present state and ignore any period named in the question.
AssistantZelvanResponse ZelvanIaService::reponseSql(AssistantZelvanIntent intent, const QString& question) {
    using I = AssistantZelvanIntent;
    auto db = m_c.database.database();
    const auto [entrepriseId, etablissementId] = ids(*db);
    const QString devise = m_c.devise();
    const auto montant = [&devise](double v) { return formatMontant(v, devise); };
    const std::optional<QString> cible = navigationPour(intent);
    const auto reponse = [&](const QString& texte) {
        return AssistantZelvanResponse{texte, cible, libelleNavigation(cible), {}};
    };
    // The statements use these bounds as a half-open range, "from debut, before fin". A sale at
    // exactly fin falls outside, so two adjoining periods never count it twice.
    const auto bornes = [this, &question] {
        const PlageStatistiques p = plageQuestion(question);
        return std::pair{DateIso::local(p.debut), DateIso::local(p.fin)};
    };
    const QString aucuneDonnee = fr("Je n’ai trouvé aucune donnée correspondante.");

    switch (intent) {
    case I::chiffreAffaires:
    case I::ventes: {
        const auto [debut, fin] = bornes();
        // An aggregate without GROUP BY returns one row even when no sale matches, so the row is
        // read without a test and an empty period shows up as a count of 0. Articles are summed in
        // half units, with the older whole count doubled where the half-unit column is null: 3
        // halves plus 2 whole articles make 7, announced as 4.
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT COUNT(*) AS n, COALESCE(SUM(v.montantTotal), 0) AS total, "
                "COALESCE(SUM(COALESCE(v.nombreArticlesX2, v.nombreArticles * 2)), 0) AS articlesX2 "
                "FROM ventes_groupes v WHERE ") +
                ventesValides() + QStringLiteral(" AND v.dateVente >= ? AND v.dateVente < ?"),
            {entrepriseId, etablissementId, debut, fin});
        const qint64 nombre = ligne->value(QStringLiteral("n")).toLongLong();
        if (nombre == 0) {
            return reponse(aucuneDonnee);
        }
        const double total = ligne->value(QStringLiteral("total")).toDouble();
        if (intent == I::chiffreAffaires) {
            return reponse(fr("Votre chiffre d’affaires est de %1, réalisé sur %2 vente(s).")
                               .arg(montant(total))
                               .arg(nombre));
        }
        return reponse(QStringLiteral("Vous avez enregistré %1 vente(s), pour %2 article(s) et %3.")
                           .arg(nombre)
                           .arg(unitesEntieres(ligne->value(QStringLiteral("articlesX2")).toLongLong()))
                           .arg(montant(total)));
    }
    case I::meilleureJournee: {
        const auto [debut, fin] = bornes();
        // The first ten characters of the timestamp serve as the day. Of two days with the same
        // total, the earlier wins, so the answer does not vary between runs.
        const auto ligne = db->firstRow(
            QStringLiteral("SELECT substr(v.dateVente, 1, 10) AS jour, SUM(v.montantTotal) AS total "
                           "FROM ventes_groupes v WHERE ") +
                ventesValides() +
                QStringLiteral(" AND v.dateVente >= ? AND v.dateVente < ? GROUP BY jour "
                               "ORDER BY total DESC, jour ASC LIMIT 1"),
            {entrepriseId, etablissementId, debut, fin});
        // This statement does group its rows, so a period without sales returns no row at all and
        // must be tested before reading, unlike the plain aggregates around it.
        if (!ligne) {
            return aucune(intent);
        }
        return reponse(fr("Votre meilleure journée est le %1, avec %2.")
                           .arg(ligne->value(QStringLiteral("jour")).toString(),
                                montant(ligne->value(QStringLiteral("total")).toDouble())));
    }
    case I::produitsPlusStockes: {
        QStringList elements;
        // Equal stocks are ordered by name without regard to ASCII case, which keeps the choice of
        // the five stable when several products share a quantity.
        db->rawQueryEach(QStringLiteral("SELECT nom, stock FROM produits WHERE entrepriseId = ? AND "
                                        "etablissementId = ? AND stock > 0 ORDER BY stock DESC, nom COLLATE "
                                        "NOCASE LIMIT 5"),
                         {entrepriseId, etablissementId}, [&elements](const SqlRowView& r) {
                             // Both values go through a single arg() call, so a product name that
                             // happens to contain "%2" is not taken for a placeholder.
                             elements << QStringLiteral("%1 (%2)").arg(r.text(0), decimalLu(r.real(1)));
                         });
        if (elements.isEmpty()) {
            return aucune(intent);
        }
        return reponse(
            fr("Les produits les plus stockés sont : %1.").arg(elements.join(QStringLiteral(", "))));
    }
    case I::creancesClients:
    case I::plusGrosseCreance: {
        // One pass serves both intents. The rows come largest first, so the first one is kept as
        // the top claim while the others only add to the count and the sum. Claims of 500, 200 and
        // 100 give either "500" for the first customer or "3" and "800".
        QString premier;
        double premierMontant = 0;
        double somme = 0;
        qint64 nombre = 0;
        db->rawQueryEach(
            QStringLiteral(
                "SELECT c.nom, r.resteDu FROM creances_clients r JOIN clients c ON c.id = r.clientId "
                "WHERE r.entrepriseId = ? AND r.etablissementId = ? AND r.statut NOT IN ('SOLDEE', "
                "'ANNULEE') AND r.resteDu > 0 ORDER BY r.resteDu DESC, r.dateCreation ASC, r.id ASC"),
            {entrepriseId, etablissementId}, [&](const SqlRowView& r) {
                // Ranks single claims, not totals per customer: two claims of 300 on one customer
                // do not outrank one claim of 500 on another. Equal amounts go to the oldest
                // claim, then to the lowest id.
                if (nombre == 0) {
                    premier = r.text(0);
                    premierMontant = r.real(1);
                }
                ++nombre;
                somme += r.real(1);
            });
        if (nombre == 0) {
            return aucune(intent);
        }
        if (intent == I::plusGrosseCreance) {
            return reponse(fr("%1 doit actuellement %2. Il s’agit de la créance active la plus élevée.")
                               .arg(premier, montant(premierMontant)));
        }
        return reponse(fr("%1 créance(s) active(s) représentent %2.").arg(nombre).arg(montant(somme)));
    }
    case I::dettesFournisseurs: {
        // Settled and cancelled debts are left out, as are rows with nothing left to pay. The
        // aggregate always yields a row, hence the test on the count rather than on the row.
        const auto ligne = db->firstRow(
            QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(resteDu), 0) AS total FROM "
                           "dettes_fournisseurs WHERE entrepriseId = ? AND etablissementId = ? AND "
                           "statut NOT IN ('SOLDEE', 'ANNULEE') AND resteDu > 0"),
            {entrepriseId, etablissementId});
        const qint64 nombre = ligne->value(QStringLiteral("n")).toLongLong();
        if (nombre == 0) {
            return aucune(intent);
        }
        return reponse(fr("Vous devez %1 à %2 fournisseur(s).")
                           .arg(montant(ligne->value(QStringLiteral("total")).toDouble()))
                           .arg(nombre));
    }
    case I::caisse: {
        const auto [debut, fin] = bornes();
        const QString t = normaliser(question);
        // One of three fixed statements: the question only chooses among them.
        QString sql;
        // Cash and mobile money are read from the sales by payment mode, anything else from the
        // till entries that were not cancelled. The three statements take the same four values in
        // the same order, which lets one call run whichever was chosen. A question naming both
        // modes is answered for cash.
        if (t.contains(QLatin1String("espece"))) {
            sql = QStringLiteral("SELECT COALESCE(SUM(v.montantTotal), 0) FROM ventes_groupes v WHERE ") +
                  ventesValides() +
                  QStringLiteral(" AND v.dateVente >= ? AND v.dateVente < ? AND "
                                 "instr(LOWER(COALESCE(v.modePaiement, '')), 'espece') > 0");
        } else if (t.contains(QLatin1String("mobile money")) || t.contains(QLatin1String("momo"))) {
            sql = QStringLiteral("SELECT COALESCE(SUM(v.montantTotal), 0) FROM ventes_groupes v WHERE ") +
                  ventesValides() +
                  QStringLiteral(" AND v.dateVente >= ? AND v.dateVente < ? AND "
                                 "instr(LOWER(COALESCE(v.modePaiement, '')), 'mobile') > 0");
        } else {
            sql = QStringLiteral(
                "SELECT COALESCE(SUM(montant), 0) FROM mouvements_caisse WHERE entrepriseId = ? "
                "AND etablissementId = ? AND dateMouvement >= ? AND dateMouvement < ? AND "
                "dateAnnulation IS NULL AND type IN ('entree', 'ENTREE')");
        }
        // SUM over no rows is NULL, and the COALESCE turns it into 0. An empty period and a total
        // of exactly zero therefore lead to the same "nothing found" answer.
        const double total = db->scalar(sql, {entrepriseId, etablissementId, debut, fin})->toDouble();
        if (total == 0) {
            return reponse(aucuneDonnee);
        }
        return reponse(fr("Les encaissements sur la période s’élèvent à %1.").arg(montant(total)));
    }
    case I::inventaire: {
        // A line without a physical count is "not counted", and one with a non-zero difference is
        // a discrepancy. The shop comes from the product, as the condition is on "p". With no
        // lines the sums fall back to 0, and the answer says 0 and 0 instead of reporting missing
        // data.
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT COALESCE(SUM(CASE WHEN d.stockPhysique IS NULL THEN 1 ELSE 0 END), 0) AS nc, "
                "COALESCE(SUM(CASE WHEN d.ecart IS NOT NULL AND d.ecart <> 0 THEN 1 ELSE 0 END), 0) AS e "
                "FROM details_inventaire d JOIN produits p ON p.id = d.produitId "
                "WHERE p.entrepriseId = ? AND p.etablissementId = ?"),
            {entrepriseId, etablissementId});
        return reponse(fr("%1 produit(s) non compté(s) et %2 écart(s) d’inventaire ont été trouvés.")
                           .arg(ligne->value(QStringLiteral("nc")).toLongLong())
                           .arg(ligne->value(QStringLiteral("e")).toLongLong()));
    }
    case I::clients: {
        // A customer record lives until it is deleted: every row of the context is a
        // customer of the shop today.
        const qint64 nombre =
            db->scalar(QStringLiteral(
                           "SELECT COUNT(*) FROM clients WHERE entrepriseId = ? AND etablissementId = ?"),
                       {entrepriseId, etablissementId})
                ->toLongLong();
        if (nombre == 0) {
            return reponse(aucuneDonnee);
        }
        return reponse(QStringLiteral("Vous avez %1 client(s) actif(s).").arg(nombre));
    }
    case I::clientsInactifs: {
        // A customer who never bought anything is counted as well, since no sale exists for them
        // inside the window either.
        const QString depuis = DateIso::local(m_c.horloge.maintenant().addDays(-90));
        // A cancelled sale is no purchase. A customer whose latest purchase is older than the
        // window is one with no purchase inside it: the customer-and-date index answers that
        // with the window's few sales, not with every sale the customer ever made. Only the
        // number is said, at most ten, so the order of the ten does not matter.
        const qint64 nombre =
            db->scalar(QStringLiteral(
                           "SELECT COUNT(*) FROM (SELECT c.id FROM clients c WHERE c.entrepriseId = ? AND "
                           "c.etablissementId = ? AND NOT EXISTS (SELECT 1 FROM ventes_groupes v WHERE "
                           "v.entrepriseId = c.entrepriseId AND v.etablissementId = c.etablissementId AND "
                           "v.clientId = c.id AND v.dateVente >= ? AND COALESCE(v.statut, 'VALIDE') <> "
                           "'ANNULEE') LIMIT 10)"),
                       {entrepriseId, etablissementId, depuis})
                ->toLongLong();
        if (nombre == 0) {
            return aucune(intent);
        }
        return reponse(fr("%1 client(s) n’ont pas acheté au cours des 90 derniers jours.").arg(nombre));
    }
    default:
        return aucune(intent);
    }
}

// Handles its own exceptions, so a failure in the statistics gives this sentence while the
// response built by reponseIntention() keeps its navigation target.
QString ZelvanIaService::repondreTexte(const QString& question) {
    try {
        return texteDonnees(comprendre(question));
    } catch (const std::exception&) {
        return fr("Je n’ai pas pu analyser les données pour le moment. Réessayez dans quelques instants.");
    }
}

// Applies a second permission after estAutorise(). Without ia.financiere only the two stock lists
// are answered, from a direct product query; the other figures get a refusal sentence, even where
// the intent's own permission was granted.
QString ZelvanIaService::texteDonnees(const ContexteQuestion& c) {
    const bool financier = m_c.autorisations.peut(QStringLiteral("ia.financiere"));
    if (c.intention == ZelvanIaIntent::inconnue || c.intention == ZelvanIaIntent::aide) {
        return financier
                   ? fr("Je peux vous aider à analyser les ventes, le bénéfice, les achats, les stocks, les "
                        "produits, les clients et les fournisseurs.")
                   : fr("Je peux vous aider à vérifier les ruptures et les stocks faibles. Les analyses "
                        "financières ne sont pas accessibles avec votre profil.");
    }
    if (!financier) {
        if (c.intention == ZelvanIaIntent::ruptures)
            return reponseStockOperationnelle(true);
        if (c.intention == ZelvanIaIntent::stocksFaibles)
            return reponseStockOperationnelle(false);
        return fr("Cette information financière n’est pas accessible avec votre profil.");
    }
    // Loads only the sections that the intent needs. A case below that starts using another field
    // of the statistics must also have its section added in sectionsLues().
    const StatistiquesData s =
        m_c.statistiques.charger(plage(c), c.periode, nullptr, sectionsLues(c.intention));
    const QString devise = m_c.devise();
    const auto montant = [&devise](double v) { return formatMontant(v, devise); };
    const QString& w = c.libellePeriode;
    switch (c.intention) {
    case ZelvanIaIntent::resume:
        // The advice is generated from the same statistics as the summary, so both speak of the
        // same period. genererConseils() adds its own reads for today's sales and for restocking.
        return resume(s, w, devise, genererConseils(s));
    case ZelvanIaIntent::chiffreAffaires:
        if (s.nombreVentes == 0)
            return fr("Je n’ai trouvé aucune vente %1.").arg(w);
        return fr("Votre chiffre d’affaires %1 est de %2, réalisé sur %3 vente(s).")
            .arg(w, montant(s.chiffreAffaires))
            .arg(s.nombreVentes);
    case ZelvanIaIntent::benefice:
        return fr("Votre bénéfice brut estimé %1 est de %2. La marge moyenne est de %3.")
            .arg(w, montant(s.beneficeBrut), pourcentage(s.margeMoyenne));
    case ZelvanIaIntent::depenses:
        return fr("Vos dépenses d’achat %1 s’élèvent à %2.").arg(w, montant(s.depensesAchats));
    case ZelvanIaIntent::ventes:
        if (s.nombreVentes == 0)
            return fr("Je n’ai trouvé aucune vente %1.").arg(w);
        return fr("Vous avez enregistré %1 vente(s) %2, pour %3 article(s) et %4.")
            .arg(s.nombreVentes)
            .arg(w)
            .arg(s.quantiteVendue)
            .arg(montant(s.chiffreAffaires));
    case ZelvanIaIntent::meilleursProduits:
        return listeProduits(s.meilleursProduits, w, devise);
    case ZelvanIaIntent::produitsPeuVendus:
        return peuVendus(s.produitsPeuVendus);
    case ZelvanIaIntent::ruptures:
        return listeStock(s.produitsEnRupture, true);
    case ZelvanIaIntent::stocksFaibles:
        return listeStock(s.produitsStockFaible, false);
    case ZelvanIaIntent::meilleurClient:
        return meilleurPartenaire(s.meilleursClients, true, devise);
    case ZelvanIaIntent::meilleurFournisseur:
        return meilleurPartenaire(s.principauxFournisseurs, false, devise);
    case ZelvanIaIntent::valeurStock:
        return fr("La valeur actuelle de votre stock au prix d’achat est de %1. Sa valeur potentielle au "
                  "prix de "
                  "vente est de %2.")
            .arg(montant(s.valeurStockAchat), montant(s.valeurStockVente));
    case ZelvanIaIntent::conseils:
        return texteConseils(genererConseils(s));
    default:
        return fr("Je n’ai pas pu interpréter cette demande.");
    }
}

// Returns a bit mask of the sections to load. It has to cover each figure that texteDonnees()
// reads for the same intent. An intent without a case loads everything, which costs more but
// leaves nothing out.
unsigned ZelvanIaService::sectionsLues(ZelvanIaIntent intention) {
    switch (intention) {
    case ZelvanIaIntent::chiffreAffaires:
    case ZelvanIaIntent::benefice:
    case ZelvanIaIntent::depenses:
    case ZelvanIaIntent::ventes:
        return sectionResume;
    case ZelvanIaIntent::meilleursProduits:
        return sectionMeilleursProduits;
    case ZelvanIaIntent::produitsPeuVendus:
        return sectionProduitsPeuVendus;
    case ZelvanIaIntent::ruptures:
        return sectionRuptures;
    case ZelvanIaIntent::stocksFaibles:
        return sectionStockFaible;
    case ZelvanIaIntent::meilleurClient:
    case ZelvanIaIntent::meilleurFournisseur:
        return sectionPartenaires;
    case ZelvanIaIntent::valeurStock:
        return sectionValeurStock;
    case ZelvanIaIntent::resume:
    case ZelvanIaIntent::conseils:
        // The summary and the advice read every figure but the chart and the categories.
        return toutesSectionsStatistiques & ~(sectionEvolution | sectionCategories);
    default:
        return toutesSectionsStatistiques;
    }
}

// Builds a fixed list of lines from figures that are already loaded. The advice is expected in
// order of priority, as genererConseils() returns it, because only the first three pieces are
// shown.
QString ZelvanIaService::resume(const StatistiquesData& s, const QString& w, const QString& devise,
                                const QList<ConseilZelvanIa>& conseils) const {
    QString meilleur = QStringLiteral("Aucun");
    // A list made only of products with no sale must not name a best product, so "Aucun" stays
    // unless one quantity is positive. The name is then taken from the head of the list, which
    // relies on the best seller coming first.
    const bool vendu = std::any_of(s.meilleursProduits.cbegin(), s.meilleursProduits.cend(),
                                   [](const StatistiqueProduit& p) { return p.quantite > 0; });
    if (vendu && !s.meilleursProduits.isEmpty()) {
        meilleur = s.meilleursProduits.first().nom;
    }
    QStringList lignes{fr("Résumé de votre activité ") + w,
                       QString(),
                       fr("• Chiffre d’affaires : ") + formatMontant(s.chiffreAffaires, devise),
                       fr("• Bénéfice brut estimé : ") + formatMontant(s.beneficeBrut, devise),
                       fr("• Ventes : ") + QString::number(s.nombreVentes),
                       fr("• Dépenses : ") + formatMontant(s.depensesAchats, devise),
                       fr("• Ruptures : ") + QString::number(s.nombreRuptures),
                       fr("• Stocks faibles : ") + QString::number(s.nombreStockFaible),
                       fr("• Meilleur produit : ") + meilleur,
                       QString(),
                       texteConseils(conseils.mid(0, 3))};
    return lignes.join(QLatin1Char('\n'));
}

QString ZelvanIaService::texteConseils(const QList<ConseilZelvanIa>& conseils) {
    if (conseils.isEmpty()) {
        return LangueActive::selon(
            fr("Tout semble normal pour le moment. Vous pouvez me demander un résumé de votre activité."),
            fr("Everything looks normal for now. You can ask me for a summary of your activity."));
    }
    QStringList lignes;
    for (qsizetype i = 0; i < conseils.size(); ++i) {
        // The number is filled in first and the text last, so a percent sign followed by a digit
        // inside the advice is not taken for a placeholder.
        lignes << QStringLiteral("%1. %2").arg(i + 1).arg(conseils.at(i).texte);
    }
    return LangueActive::selon("Conseils :", "Advice:") + QLatin1Char('\n') + lignes.join(QLatin1Char('\n'));
}

// The list is cut to ten lines but the heading counts all the products: with 14 out of stock it
// says 14 and names 10. Remaining units are shown only for low stock.
QString ZelvanIaService::listeStock(const QList<StatistiqueProduit>& produits, bool rupture) {
    if (produits.isEmpty()) {
        return rupture ? fr("Aucun produit n’est actuellement en rupture.")
                       : fr("Aucun produit n’est actuellement en stock faible.");
    }
    QStringList lignes;
    for (const StatistiqueProduit& p : produits.mid(0, 10)) {
        lignes << (rupture ? fr("• ") + p.nom : fr("• %1 — %2 restante(s)").arg(p.nom).arg(p.stock));
    }
    return QStringLiteral("Vous avez %1 produit(s) %2 :\n")
               .arg(produits.size())
               .arg(rupture ? QStringLiteral("en rupture") : QStringLiteral("en stock faible")) +
           lignes.join(QLatin1Char('\n'));
}

// Stock answer for users without ia.financiere, read straight from the active products. The two
// conditions never overlap: with a minimum of 5, a stock of 0 is out of stock, 0.5 and 5 are low,
// and 6 is neither. The heading counts the lines read, so it never exceeds the limit of ten.
QString ZelvanIaService::reponseStockOperationnelle(bool rupture) {
    auto db = m_c.database.database();
    const auto [entrepriseId, etablissementId] = ids(*db);
    QStringList lignes;
    db->rawQueryEach(
        QStringLiteral("SELECT nom, stock FROM produits WHERE entrepriseId = ? AND etablissementId = ? "
                       "AND actif = 1 AND ") +
            (rupture ? QStringLiteral("stock <= 0") : QStringLiteral("stock > 0 AND stock <= stockMinimum")) +
            QStringLiteral(" ORDER BY stock ASC, nom COLLATE NOCASE LIMIT 10"),
        {entrepriseId, etablissementId}, [&lignes](const SqlRowView& r) {
            lignes << fr("• %1 — stock %2").arg(r.text(0), decimalLu(r.real(1)));
        });
    if (lignes.isEmpty()) {
        // Passing an empty list reuses the "no product" sentence of the statistics version, so
        // both kinds of user read the same words.
        return listeStock({}, rupture);
    }
    return QStringLiteral("%1 produit(s) %2 :\n")
               .arg(lignes.size())
               .arg(rupture ? QStringLiteral("en rupture") : QStringLiteral("en stock faible")) +
           lignes.join(QLatin1Char('\n'));
}

QString ZelvanIaService::listeProduits(const QList<StatistiqueProduit>& produits, const QString& w,
                                       const QString& devise) {
    QStringList lignes;
    for (const StatistiqueProduit& p : produits) {
        // Products with no sale are skipped without using up a rank, because the number comes from
        // the lines kept so far. If the second product sold nothing, the third is shown as number
        // 2.
        if (p.quantite > 0 && lignes.size() < 5) {
            lignes << fr("%1. %2 — %3 unité(s) — %4")
                          .arg(lignes.size() + 1)
                          .arg(p.nom)
                          .arg(p.quantite)
                          .arg(formatMontant(p.chiffreAffaires, devise));
        }
    }
    if (lignes.isEmpty()) {
        return fr("Je n’ai trouvé aucune vente %1.").arg(w);
    }
    return QStringLiteral("Voici vos produits les plus vendus %1 :\n").arg(w) +
           lignes.join(QLatin1Char('\n'));
}

QString ZelvanIaService::peuVendus(const QList<StatistiqueProduit>& produits) {
    QStringList lignes;
    for (const StatistiqueProduit& p : produits) {
        // At least one whole unit must be in stock: a remainder of half a unit or an empty shelf
        // is not reported as unsold. The heading counts the lines displayed, five at most, and its
        // wording says so.
        if (p.stock >= 1 && p.quantite == 0 && lignes.size() < 5) {
            lignes << fr("• %1 — stock %2").arg(p.nom).arg(p.stock);
        }
    }
    if (lignes.isEmpty()) {
        return QStringLiteral("Tous les produits en stock ont enregistré des ventes sur cette période.");
    }
    return fr("%1 produit(s) affiché(s) sans vente sur la période :\n").arg(lignes.size()) +
           lignes.join(QLatin1Char('\n'));
}

// Takes the first partner of the list, so the list must arrive best first. For customers the entry
// that groups counter sales is passed over, since it names no real customer; suppliers are not
// filtered.
QString ZelvanIaService::meilleurPartenaire(const QList<StatistiquePartenaire>& partenaires, bool client,
                                            const QString& devise) {
    const StatistiquePartenaire* premier = nullptr;
    for (const StatistiquePartenaire& p : partenaires) {
        if (!client || p.nom != ventesComptoir()) {
            premier = &p;
            break;
        }
    }
    if (!premier) {
        return fr("Je n’ai trouvé aucun %1 associé de manière fiable pour cette période.")
            .arg(client ? QStringLiteral("client") : QStringLiteral("fournisseur"));
    }
    return QStringLiteral("%1 est votre %2 sur cette période, avec %3 transaction(s) pour %4.")
        .arg(premier->nom,
             client ? QStringLiteral("meilleur client") : QStringLiteral("principal fournisseur"))
        .arg(premier->nombre)
        .arg(formatMontant(premier->montant, devise));
}

// Shows the first five lines of the proposal, which is sorted by quantity, while the proposal
// itself keeps them all for the order.
QString ZelvanIaService::recommandations(const AssistantZelvanPreparationReapprovisionnement& proposition) {
    if (proposition.lignes.isEmpty()) {
        return LangueActive::selon(
            QStringLiteral(
                "Aucune recommandation de commande urgente selon les ventes des 30 derniers jours."),
            QStringLiteral("No urgent order recommendation based on sales from the last 30 days."));
    }
    QStringList lignes;
    for (const auto& l : proposition.lignes.mid(0, 5)) {
        lignes << LangueActive::selon(fr("• %1 — environ %2 unité(s)"), fr("• %1 — approximately %2 unit(s)"))
                      .arg(l.produitNom)
                      .arg(l.quantiteSuggeree);
    }
    return LangueActive::selon(QStringLiteral("Estimations de réapprovisionnement pour environ 14 jours :"),
                               QStringLiteral("Restocking estimates for approximately 14 days:")) +
           QLatin1Char('\n') + lignes.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
           LangueActive::selon(
               fr("Ces quantités sont indicatives et reposent sur le rythme des 30 derniers jours."),
               QStringLiteral(
                   "These quantities are indicative and based on the sales rate over the last 30 days."));
}

// A ratio that is not a number or is infinite is shown as "0 %" instead of reaching the formatter.
QString ZelvanIaService::pourcentage(double valeur) {
    if (!std::isfinite(valeur)) {
        return QStringLiteral("0 %");
    }
    return formatPourcentage(valeur);
}

// Advice for users without ia.financiere: at most four active products at or below their minimum.
// Rising stock order puts empty shelves, with priority 100, ahead of low ones with 90, so the list
// is already in priority order without a sort.
QList<ConseilZelvanIa> ZelvanIaService::conseilsStockOperationnels() {
    auto db = m_c.database.database();
    const auto [entrepriseId, etablissementId] = ids(*db);
    QList<ConseilZelvanIa> conseils;
    db->rawQueryEach(
        QStringLiteral("SELECT nom, stock FROM produits WHERE entrepriseId = ? AND etablissementId = ? "
                       "AND actif = 1 AND stock <= stockMinimum ORDER BY stock ASC, nom COLLATE NOCASE "
                       "LIMIT 4"),
        {entrepriseId, etablissementId}, [&conseils](const SqlRowView& r) {
            const double stock = r.real(1);
            conseils << ConseilZelvanIa{
                LangueActive::selon(fr("%1 : %2 unité(s) disponible(s)."), "%1: %2 unit(s) available.")
                    .arg(r.text(0), decimalLu(stock)),
                stock <= 0 ? 100 : 90};
        });
    return conseils;
}

// Goes through twelve rules, each adding advice with a priority, then sorts. The statistics must
// hold every section that the rules read, which sectionsLues() ensures for the summary and the
// advice. The summary shows only three pieces, so the priorities decide what is seen there: two
// empty shelves at 100 and one low stock at 90 fill it.
QList<ConseilZelvanIa> ZelvanIaService::genererConseils(const StatistiquesData& s) {
    // Leaves before any financial figure is used, so this caller gets stock advice only.
    if (!m_c.autorisations.peut(QStringLiteral("ia.financiere"))) {
        return conseilsStockOperationnels();
    }
    const auto selon = [](const char* f, const char* a) { return LangueActive::selon(f, a); };
    QList<ConseilZelvanIa> c;
    // 1. No sale today.
    const StatistiquesData aujourdhui =
        m_c.statistiques.charger(m_c.statistiques.plage(PeriodeStatistiques::aujourdHui),
                                 PeriodeStatistiques::aujourdHui, nullptr, sectionResume);
    // Uses its own load for today, because the statistics passed in cover the period of the
    // question, which may be a month or a past week.
    if (aujourdhui.nombreVentes == 0) {
        c << ConseilZelvanIa{
            selon("Aucune vente n’a été enregistrée aujourd’hui. Vérifiez que les ventes sont bien "
                  "saisies ou profitez-en pour préparer une action commerciale.",
                  "No sales were recorded today. Check that sales are being entered correctly, or "
                  "use the time to prepare a sales initiative."),
            65};
    }
    // 2. and 3. Empty and low shelves.
    for (const StatistiqueProduit& p : s.produitsEnRupture.mid(0, 3)) {
        c << ConseilZelvanIa{selon("%1 est en rupture. Pensez à le réapprovisionner rapidement.",
                                   "%1 is out of stock. Consider restocking it soon.")
                                 .arg(p.nom),
                             100};
    }
    for (const StatistiqueProduit& p : s.produitsStockFaible.mid(0, 3)) {
        c << ConseilZelvanIa{selon("Le stock de %1 est faible : %2 unité(s) restante(s).",
                                   "Stock is low for %1: %2 unit(s) remaining.")
                                 .arg(p.nom)
                                 .arg(p.stock),
                             90};
    }
    // 4. What to order.
    const AssistantZelvanPreparationReapprovisionnement proposition = preparerReapprovisionnement();
    for (const auto& l : proposition.lignes.mid(0, 2)) {
        c << ConseilZelvanIa{
            selon("Pensez à commander environ %1 unités de %2 pour couvrir près de 14 jours de "
                  "ventes. Il s’agit d’une estimation.",
                  "Consider ordering approximately %1 units of %2 to cover about 14 days of "
                  "sales. This is an estimate.")
                .arg(l.quantiteSuggeree)
                .arg(l.produitNom),
            85};
    }
    // 5. Products in stock that did not sell.
    QStringList immobiles;
    for (const StatistiqueProduit& p : s.produitsPeuVendus) {
        // The same test as in peuVendus(), but here the count covers every matching product and
        // only the examples are limited to five.
        if (p.stock >= 1 && p.quantite == 0) {
            immobiles << p.nom;
        }
    }
    if (!immobiles.isEmpty()) {
        c << ConseilZelvanIa{
            selon("%1 produit(s) n’ont enregistré aucune vente sur la période. Exemples : %2.",
                  "%1 product(s) recorded no sales during the period. Examples: %2.")
                .arg(immobiles.size())
                .arg(immobiles.mid(0, 5).join(QStringLiteral(", "))),
            55};
    }
    // 6. and 7. Changes against the period before.
    if (const auto ca = s.variation(QStringLiteral("ca")); ca && ca->valeur) {
        // The rounded value only decides whether the threshold is reached. A computed 9.9999999999
        // becomes 10 and triggers the advice, while the text shows the value as it was calculated.
        const double v = arrondiSeuil(*ca->valeur);
        // A rise and a fall both count from 10 % onwards. The sentence already says which way it
        // went, so a fall is printed without its minus sign.
        if (std::fabs(v) >= 10) {
            c << ConseilZelvanIa{
                v >= 0
                    ? selon("Votre chiffre d’affaires progresse de %1 par rapport à la période précédente.",
                            "Your sales revenue increased by %1 compared with the previous period.")
                          .arg(pourcentage(*ca->valeur))
                    : selon("Votre chiffre d’affaires a baissé de %1 par rapport à la période précédente.",
                            "Your sales revenue decreased by %1 compared with the previous period.")
                          .arg(pourcentage(std::fabs(*ca->valeur))),
                70};
        }
    }
    // Only a fall of 10 % or more is reported, and the text gives no figure. A variation without a
    // value is skipped.
    if (const auto b = s.variation(QStringLiteral("benefice"));
        b && b->valeur && arrondiSeuil(*b->valeur) <= -10) {
        c << ConseilZelvanIa{
            selon("Votre bénéfice baisse malgré les ventes. Vérifiez les marges, les remises et les "
                  "prix d’achat.",
                  "Your profit is declining despite sales. Check margins, discounts, and purchase "
                  "prices."),
            72};
    }
    // 8. and 9. Margin and purchases.
    if (s.chiffreAffaires > 0 && arrondiSeuil(s.margeMoyenne) < 10) {
        c << ConseilZelvanIa{
            selon("Votre marge moyenne est faible : %1. Vérifiez les prix de vente et les coûts "
                  "d’achat.",
                  "Your average margin is low: %1. Check selling prices and purchase costs.")
                .arg(pourcentage(s.margeMoyenne)),
            75};
    }
    if (s.depensesAchats > s.chiffreAffaires) {
        c << ConseilZelvanIa{
            selon("Vos achats dépassent vos ventes sur cette période. Cela peut être normal en cas "
                  "de réapprovisionnement important, mais surveillez votre trésorerie.",
                  "Your purchases exceed your sales for this period. This may be normal after "
                  "significant restocking, but keep an eye on cash flow."),
            60};
    }
    // 10. One product carries the sales.
    if (!s.meilleursProduits.isEmpty()) {
        qint64 somme = 0;
        // The share is measured against the first 20 products of the list, not against everything
        // sold. With 8, 7 and 5 units the sum is 20 and the first holds 0.4, which is enough, as
        // the limit itself counts.
        for (const StatistiqueProduit& p : s.meilleursProduits.mid(0, 20)) {
            somme += p.quantite;
        }
        if (somme > 0) {
            // Converted to double before dividing, because a division of the two integers would
            // give 0 for any share below the whole.
            const double part =
                static_cast<double>(s.meilleursProduits.first().quantite) / static_cast<double>(somme);
            if (arrondiSeuil(part) >= 0.4) {
                c << ConseilZelvanIa{
                    selon("%1 représente %2 des unités vendues. Pensez à diversifier vos ventes.",
                          "%1 accounts for %2 of units sold. Consider diversifying your sales.")
                        .arg(s.meilleursProduits.first().nom, pourcentage(part * 100)),
                    50};
            }
        }
    }
    // 11. One supplier carries the purchases.
    if (!s.principauxFournisseurs.isEmpty()) {
        double somme = 0;
        for (const StatistiquePartenaire& p : s.principauxFournisseurs.mid(0, 10)) {
            somme += p.montant;
        }
        // Strictly above 0.6: a supplier with 600 out of 1000 is not reported, one with 601 is.
        // The sum covers the first ten suppliers, and a single supplier always has a share of 1.
        // The test on the sum also avoids dividing by zero.
        if (somme > 0 && arrondiSeuil(s.principauxFournisseurs.first().montant / somme) > 0.6) {
            c << ConseilZelvanIa{
                selon("La majorité de vos achats dépend de %1. Il peut être utile de prévoir une "
                      "solution alternative.",
                      "Most of your purchases depend on %1. It may be useful to plan an "
                      "alternative.")
                    .arg(s.principauxFournisseurs.first().nom),
                45};
        }
    }
    // 12. The best customer.
    for (const StatistiquePartenaire& p : s.meilleursClients) {
        if (p.nom != ventesComptoir()) {
            c << ConseilZelvanIa{selon("%1 fait partie de vos meilleurs clients. Pensez à le fidéliser.",
                                       "%1 is one of your best customers. Consider ways to retain them.")
                                     .arg(p.nom),
                                 35};
            // One customer is enough, the first that is not the counter entry.
            break;
        }
    }
    // The stable sort keeps the order of the rules among equal priorities, so products out of
    // stock stay in the order in which the statistics listed them.
    std::stable_sort(c.begin(), c.end(), [](const ConseilZelvanIa& a, const ConseilZelvanIa& b) {
        return a.priorite > b.priorite;
    });
    return c;
}

// Estimates what to order so that stock lasts 14 days at the pace of the last 30. Products sold in
// that window are read with their stock, the need is worked out in whole units, and products that
// lack none are dropped. A supplier is filled in where only one is known, and the result is sorted
// by quantity. The text answer, the advice and the prepared order all use it.
AssistantZelvanPreparationReapprovisionnement ZelvanIaService::preparerReapprovisionnement() {
    auto db = m_c.database.database();
    const auto [entrepriseId, etablissementId] = ids(*db);
    // Calendar days: 30 days before now at the same hour, across a change of summer time too.
    const QString depuis = DateIso::local(m_c.horloge.maintenant().addDays(-30));
    // The window's sales first (the context-and-date index), their lines by sale, summed per
    // product in half units, then the active products they name: the cost follows the sales of
    // the window, not the size of the catalogue.
    struct Vendu {
        qint64 id;
        QString nom;
        double stock;
        double prixAchat;
        // In half units: 3 units sold are held as 6.
        qint64 venduX2;
    };
    QList<Vendu> vendus;
    // The context is bound twice, once for the sales inside the subquery and once for the products
    // outside, so the order of the five values follows the text. Where the half-unit quantity is
    // null, the whole quantity is doubled. A product whose total is not positive is left out.
    db->rawQueryEach(
        QStringLiteral(
            "SELECT p.id, p.nom, p.stock, p.prixAchat, s.x2 FROM (SELECT d.produitId AS produitId, "
            "SUM(COALESCE(d.quantiteX2, d.quantite * 2)) AS x2 FROM ventes_groupes v "
            "JOIN details_ventes d ON d.venteId = v.id WHERE ") +
            ventesValides() +
            QStringLiteral(
                " AND v.dateVente >= ? GROUP BY d.produitId) s JOIN produits p ON p.id = s.produitId "
                "WHERE p.entrepriseId = ? AND p.etablissementId = ? AND p.actif = 1 AND s.x2 > 0"),
        {entrepriseId, etablissementId, depuis, entrepriseId, etablissementId},
        [&vendus](const SqlRowView& r) {
            vendus << Vendu{r.integer(0), r.text(1), r.real(2), r.real(3), r.integer(4)};
        });

    AssistantZelvanPreparationReapprovisionnement proposition;
    QJsonArray retenus;
    for (const Vendu& v : vendus) {
        const qint64 vendu = unitesEntieres(v.venduX2);
        // Only whole units on the shelf count: 2.7 in stock is taken as 2. A negative stock adds
        // to the need, so with 21 to cover and -2 in stock the suggestion is 23.
        const auto stock = static_cast<qint64>(std::trunc(v.stock));
        // Whole units: the rate times 14 days, rounded up, less what is on the shelf. The
        // product of integers is divided once, so 45 sold over 30 days is exactly 21.
        const qint64 couverture = (vendu * 14 + 29) / 30;
        const qint64 besoin = couverture - stock;
        // Stock that already covers the 14 days leaves zero or less, so each line kept asks for at
        // least one unit.
        if (besoin < 1) {
            continue;
        }
        AssistantZelvanPreparationReapprovisionnement::Ligne ligne;
        ligne.produitId = v.id;
        ligne.produitNom = v.nom;
        ligne.quantiteSuggeree = besoin;
        ligne.prixAchat = v.prixAchat;
        proposition.lignes << ligne;
        retenus.append(v.id);
    }
    // With nothing kept there is no supplier to look up, and the statement is not run.
    if (!retenus.isEmpty()) {
        // The only supplier of each kept product in one grouped statement: purchases with a
        // supplier, of the context, not cancelled.
        QHash<qint64, qint64> fournisseurs;
        // The ids travel as one JSON array bound to a single placeholder, so the statement text
        // stays the same however many products there are. HAVING keeps products bought from
        // exactly one supplier, repeat purchases included, and MIN then simply returns that
        // supplier. The cancelled status of purchases is spelled "ANNULE" here, unlike the
        // "ANNULEE" of sales.
        db->rawQueryEach(
            QStringLiteral(
                "SELECT d.produitId, MIN(a.fournisseurId) FROM details_achats d JOIN achats_groupes a "
                "ON a.id = d.achatGroupeId WHERE d.produitId IN (SELECT value FROM json_each(?)) AND "
                "a.entrepriseId = ? AND a.etablissementId = ? AND a.fournisseurId IS NOT NULL AND "
                "COALESCE(a.statut, 'VALIDE') <> 'ANNULE' GROUP BY d.produitId "
                "HAVING COUNT(DISTINCT a.fournisseurId) = 1"),
            {QString::fromUtf8(QJsonDocument(retenus).toJson(QJsonDocument::Compact)), entrepriseId,
             etablissementId},
            [&fournisseurs](const SqlRowView& r) { fournisseurs.insert(r.integer(0), r.integer(1)); });
        for (auto& ligne : proposition.lignes) {
            // Products bought from several suppliers, or from none on record, are missing from the
            // map. Their lines keep fournisseurId unset instead of receiving an arbitrary
            // supplier.
            if (const auto it = fournisseurs.constFind(ligne.produitId); it != fournisseurs.cend()) {
                ligne.fournisseurId = *it;
            }
        }
    }
    // Largest need first, because recommandations() shows only the first five lines and
    // genererConseils() the first two. Equal quantities keep the order in which the products were
    // read.
    std::stable_sort(proposition.lignes.begin(), proposition.lignes.end(),
                     [](const auto& a, const auto& b) { return a.quantiteSuggeree > b.quantiteSuggeree; });
    return proposition;
}

} // namespace zelvan
