/*
 * Turns one typed question into a verdict: nothing recognised, a question to put back, one
 * procedure, or several in order. understand() normalises the text, draws business concepts from
 * it, may append words kept from earlier turns, then passes it through gates that can each end the
 * work: figures, foreign subjects, clarifications, multi-part requests and finally the ranking.
 * The gates depend on their order, as the early ones keep questions away from a ranking that would
 * answer them wrongly. The conversation lives in four members (concepts, pending clarification,
 * last procedure, turns left), so the same words can get another verdict later on. The phrases
 * ranked against are built once and shared by all instances.
 */
#include "assistant/assistant_zelvan_comprehension_service.h"

#include "assistant/assistant_zelvan_normalizer.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zelvan {

namespace {

using ComprehensionMots = QSet<QString>;

// Latin-1 reads one byte as one character, so the words must be plain ASCII: an accented letter
// saved as UTF-8 would become two characters and match nothing.
ComprehensionMots comprehensionMots(std::initializer_list<const char*> mots) {
    ComprehensionMots ensemble;
    for (const char* mot : mots) {
        ensemble.insert(QString::fromLatin1(mot));
    }
    return ensemble;
}

// Words without weight, removed from catalogue phrases and questions alike so that both sides are
// counted the same way. Words of one or two letters need no entry, since the length test already
// drops them.
const ComprehensionMots& comprehensionMotsVides() {
    // clang-format off
    static const ComprehensionMots mots = comprehensionMots({
        "avec", "avoir", "comment", "dans", "des", "faire", "les", "pour", "puis", "que", "qui", "sur", "une",
        "veux", "dois", "nouveau", "nouvelle"});
    // clang-format on
    return mots;
}

// The vocabulary the ranking stands on: a phrase that shares none of these words with the question
// is not scored at all, and concepts() starts from them. A new business word in a procedure's
// keywords has little effect until it is added here.
const ComprehensionMots& comprehensionMotsMetier() {
    // clang-format off
    static const ComprehensionMots mots = comprehensionMots({
        "achat", "appareil", "benefice", "boutique", "caisse", "client", "code", "commande", "conflit",
        "creance", "dette", "devis", "document", "electronique", "entreprise", "etablissement", "etiquette",
        "facture", "financier", "fournisseur", "historique", "horsligne", "impression", "imprimante",
        "inventaire", "lot", "marge", "mouvement", "motdepasse", "operation", "orange", "outbox", "paiement",
        "peremption", "perte", "produit", "proforma", "rapport", "reapprovisionnement", "reception",
        "reglement", "releve", "restauration", "scanner", "serveur", "lan", "role", "sauvegarde", "stock",
        "statistique", "synchronisation", "tableau", "ticket", "utilisateur", "valorisation", "vente", "mtn",
        "permission"});
    // clang-format on
    return mots;
}

// Verbs that raise a phrase holding the action asked for, and lower one that holds only another
// action. "paiement" is here as well as among the business words, so a question about a payment
// counts as asking for an action.
const ComprehensionMots& comprehensionMotsAction() {
    static const ComprehensionMots mots =
        comprehensionMots({"ajouter", "creer", "faire", "modifier", "supprimer", "enregistrer", "imprimer",
                           "valider", "preparer", "consulter", "ouvrir", "paiement"});
    return mots;
}

// The action words plus other signs of a real request. One of them in the question is enough for
// hasDominantUnknownObject() to leave the best procedure alone. The union is made on a copy, so
// the action set used for scoring stays as it is.
const ComprehensionMots& comprehensionMotsDemande() {
    static const ComprehensionMots mots = [] {
        ComprehensionMots m = comprehensionMotsAction();
        m.unite(
            comprehensionMots({"commande", "connecter", "configurer", "gerer", "initialiser", "rechercher",
                               "recevoir", "reglement", "rejoindre", "travailler", "vente"}));
        return m;
    }();
    return mots;
}

// Filler that hasDominantUnknownObject() does not count as unknown. These words still count in the
// length of the question when rank() scores it.
const ComprehensionMots& comprehensionMotsRemplissage() {
    // clang-format off
    static const ComprehensionMots mots = comprehensionMots({
        "besoin", "bloque", "correctement", "doit", "etape", "fonction", "informations", "ensuite", "ses",
        "son", "objectif", "operation", "parcours", "zelvan", "procedure", "resultat", "souhaite", "suivre",
        "travail", "viens", "quotidien", "cadre", "applicatif", "permet", "aller"});
    // clang-format on
    return mots;
}

// Subjects the catalogue does not deal with. A single one makes understand() answer "aucune",
// however many business words stand beside it, so a word that a procedure legitimately uses must
// not be added.
const ComprehensionMots& comprehensionMotsHorsSujet() {
    // clang-format off
    static const ComprehensionMots mots = comprehensionMots({
        "biometrique", "blockchain", "camera", "chatbot", "contrat", "crm", "cryptomonnaie", "drone", "email",
        "hebergeur", "hotel", "internet", "japonais", "marketplace", "montre", "musique", "paie", "repas",
        "publicitaire", "reseau", "salaire", "satellite", "site", "signature", "electroniquement", "sms",
        "taxi", "telephonique", "standard", "visioconference", "web"});
    // clang-format on
    return mots;
}

// The concepts that name a subject, as opposed to a detail such as "ticket" or "code". They decide
// whether the conversation changed topic, and they are what each part of a multi-part request
// receives from the whole.
const ComprehensionMots& comprehensionDomainesSujet() {
    // clang-format off
    static const ComprehensionMots mots = comprehensionMots({
        "achat", "caisse", "client", "creance", "dette", "entreprise", "etablissement", "fournisseur",
        "document", "facture", "produit", "reapprovisionnement", "stock", "synchronisation", "utilisateur",
        "vente"});
    // clang-format on
    return mots;
}

// Domains close enough that a question moving from one to the other keeps the context.
const QList<ComprehensionMots>& comprehensionGroupesDomaines() {
    // Groups do not chain: "fournisseur" and "stock" share none, so going from one to the other
    // drops the context although both are close to purchasing. "caisse" and "utilisateur" are in
    // no group and keep the context only when the same word comes back.
    static const QList<ComprehensionMots> groupes = {
        comprehensionMots({"commande", "fournisseur", "reapprovisionnement", "achat"}),
        comprehensionMots({"client", "creance", "vente", "document", "facture"}),
        comprehensionMots({"stock", "inventaire", "produit"}),
    };
    return groupes;
}

// relationBonus() stops at the first entry with the procedure's id, so an id can have one relation
// only; a second entry for it would not be read.
struct ComprehensionRelation {
    const char* procedureId;
    const char* premier;
    const char* second;
};

// Procedures whose two concept words together make them the obvious answer.
constexpr ComprehensionRelation comprehensionRelations[] = {
    {"stock.inventaire", "inventaire", "stock"}, {"ventes.paiement_electronique", "paiement", "electronique"},
    {"clients.documents", "client", "document"}, {"fournisseurs.reception", "fournisseur", "reception"},
    {"sync.serveur", "serveur", "lan"},
};

// Callers keep the result in a function static, so a pattern is compiled once; optimize() does the
// costly part at that moment rather than during a later match.
QRegularExpression comprehensionMotif(const char* motif) {
    QRegularExpression re(QString::fromLatin1(motif));
    re.optimize();
    return re;
}

// The match may start anywhere in the text, so a pattern has to carry its own word boundaries or
// "^".
bool comprehensionTrouve(const QRegularExpression& re, const QString& texte) {
    return re.match(texte).hasMatch();
}

// A list used as a set: it refuses duplicates but keeps the order of first arrival, which a QSet
// would lose. That order shows in the words appended to a follow-up.
void comprehensionAjouter(QStringList& ensemble, const QString& mot) {
    if (!ensemble.contains(mot)) {
        ensemble << mot;
    }
}

void comprehensionAjouter(QStringList& ensemble, std::initializer_list<const char*> mots) {
    for (const char* mot : mots) {
        comprehensionAjouter(ensemble, QString::fromLatin1(mot));
    }
}

bool comprehensionContient(const QStringList& ensemble, const char* mot) {
    return ensemble.contains(QLatin1String(mot));
}

// True when every word of the set is one of `permis` (the empty set included).
bool comprehensionRienDautre(const QStringList& ensemble, std::initializer_list<const char*> permis) {
    return std::all_of(ensemble.cbegin(), ensemble.cend(), [&](const QString& mot) {
        return std::any_of(permis.begin(), permis.end(),
                           [&](const char* p) { return mot == QLatin1String(p); });
    });
}

// Order and uniqueness come from the concepts received; nothing is sorted here.
QStringList comprehensionDomaines(const QStringList& concepts) {
    QStringList domaines;
    for (const QString& c : concepts) {
        if (comprehensionDomainesSujet().contains(c)) {
            domaines << c;
        }
    }
    return domaines;
}

bool comprehensionPartagent(const QStringList& a, const ComprehensionMots& b) {
    return std::any_of(a.cbegin(), a.cend(), [&](const QString& mot) { return b.contains(mot); });
}

// Scores are compared at 1e-9, so that a score a sum puts exactly on a bound is decided the
// same way whatever the compiler made of the last bit.
qint64 comprehensionScoreArrondi(double score) {
    return std::llround(score * 1e9);
}

// The bound itself is accepted: a score of 0.57 is an answer, 0.569 is not. The value is in the
// unit of comprehensionScoreArrondi() and must be compared with rounded scores only.
constexpr qint64 comprehensionSeuil = 570'000'000;      // 0.57
// Also inclusive: 0.80 against 0.72 counts as close, 0.80 against 0.71 does not.
constexpr qint64 comprehensionEcartAmbigu = 80'000'000; // 0.08

// Leaving out the second argument is meant for an empty question, the one case where no examined
// text exists.
AssistantZelvanComprehension comprehensionAucune(const QString& normalisee,
                                                 const std::optional<QString>& etendue = std::nullopt) {
    AssistantZelvanComprehension c;
    c.type = AssistantZelvanComprehensionType::aucune;
    c.normalizedQuestion = normalisee;
    c.expandedQuestion = etendue;
    return c;
}

AssistantZelvanComprehension comprehensionClarification(const QString& normalisee, const QString& etendue,
                                                        const QString& question) {
    AssistantZelvanComprehension c;
    c.type = AssistantZelvanComprehensionType::clarification;
    c.normalizedQuestion = normalisee;
    c.expandedQuestion = etendue;
    c.clarificationQuestion = question;
    return c;
}

// The clarification questions. They are French whatever the interface language, as the
// rest of the assistant's understanding.
const QString& comprehensionQuestionPaiement() {
    // The order of the options is a contract with resolveClarificationAnswer(), which reads
    // "premier" as the sale, "deuxieme" as the customer's debt, "troisieme" as the supplier's and
    // "quatrieme" or "dernier" as electronic payment. Reordering the sentence means reordering
    // that code.
    static const QString q =
        QStringLiteral("S’agit-il du paiement d’une vente, d’une créance client, d’une dette "
                       "fournisseur ou d’un paiement électronique ?");
    return q;
}

const QString& comprehensionQuestionReglement() {
    // Same four options in the same order as the payment question, because the answers to both are
    // read by the same branch.
    static const QString q = QStringLiteral("S’agit-il d’une vente, d’une créance client, d’une dette "
                                            "fournisseur ou d’un paiement électronique ?");
    return q;
}

const QString& comprehensionQuestionVenteOuCreance() {
    static const QString q =
        QStringLiteral("S’agit-il du paiement immédiat d’une vente ou du règlement d’une créance client ?");
    return q;
}

const QString& comprehensionQuestionAchatOuDette() {
    static const QString q =
        QStringLiteral("S’agit-il du paiement d’un achat ou du règlement d’une dette fournisseur ?");
    return q;
}

const QString& comprehensionQuestionImpression() {
    // "premier" is read as the ticket, "deuxieme" as the labels and "troisieme" or "dernier" as
    // the document, so this order too must follow resolveClarificationAnswer().
    static const QString q = QStringLiteral(
        "Que souhaitez-vous imprimer : un ticket de vente, des étiquettes produit ou un document client ?");
    return q;
}

const QString& comprehensionRappelImpression() {
    static const QString q = QStringLiteral(
        "Que souhaitez-vous imprimer : un ticket de vente, des étiquettes produits ou un document client ?");
    return q;
}

const QString& comprehensionQuestionOperation() {
    static const QString q = QStringLiteral("Quelle opération souhaitez-vous traiter : une vente, un achat, "
                                            "un document ou une opération de caisse ?");
    return q;
}

const QString& comprehensionQuestionHistorique() {
    static const QString q = QStringLiteral("Quel historique souhaitez-vous consulter : ventes, achats, "
                                            "mouvements de stock ou opérations client ?");
    return q;
}

const QString& comprehensionQuestionModification() {
    static const QString q = QStringLiteral(
        "Que souhaitez-vous modifier : un produit, un client, un fournisseur ou un paramètre ?");
    return q;
}

const QString& comprehensionQuestionValidation() {
    static const QString q = QStringLiteral(
        "Quelle opération souhaitez-vous valider : une vente, un achat, un paiement ou un document ?");
    return q;
}

const QString& comprehensionQuestionEncaissement() {
    static const QString q =
        QStringLiteral("S’agit-il d’encaisser une vente, une créance client ou un reçu de caisse ?");
    return q;
}

const QString& comprehensionQuestionCloture() {
    static const QString q =
        QStringLiteral("Que souhaitez-vous clôturer : une session de caisse ou un inventaire ?");
    return q;
}

// The verb comes from the normalised text and reaches the screen as it is, which works because the
// verbs captured by the caller are infinitives written without accents.
QString comprehensionQuestionAjoutSuppression(const QString& verbe) {
    return QStringLiteral("Que souhaitez-vous ") + verbe +
           QStringLiteral(" : un produit, un client, un fournisseur ou un document ?");
}

const QString& comprehensionQuestionDocument() {
    static const QString q = QStringLiteral(
        "Quel document souhaitez-vous préparer : un devis, une facture client ou une facture pro forma ?");
    return q;
}

} // namespace

// Both lists come from function statics, so only the first instance pays for folding the
// catalogue.
AssistantZelvanComprehensionService::AssistantZelvanComprehensionService()
    : m_normalizer(AssistantZelvanNormalizer::instance()), m_signatures(signaturesCatalogue()),
      m_knownPhrases(phrasesConnues()) {}

const QList<AssistantZelvanComprehensionService::Signature>&
AssistantZelvanComprehensionService::signaturesCatalogue() {
    // The catalogue and the normaliser are fixed for the whole run: a conversation opened
    // later shares the phrases the first one folded, rather than folding them again on the
    // window's thread.
    static const QList<Signature> signatures = buildSignatures(AssistantZelvanNormalizer::instance());
    return signatures;
}

const QStringList& AssistantZelvanComprehensionService::phrasesConnues() {
    // The phrases are searched as plain substrings, without word boundaries, so very short ones
    // are left out: they would turn up inside unrelated words. Several procedures may share a
    // keyword, hence the test for duplicates.
    static const QStringList phrases = [] {
        QStringList p;
        for (const Signature& s : signaturesCatalogue()) {
            for (const Phrase& phrase : s.phrases) {
                if (phrase.text.size() >= 5 && !p.contains(phrase.text)) {
                    p << phrase.text;
                }
            }
        }
        return p;
    }();
    return phrases;
}

// Builds one signature per procedure, with one phrase for the title and one for each keyword.
// rank() keeps a procedure's best phrase, so another keyword can raise its score but never dilutes
// the others.
QList<AssistantZelvanComprehensionService::Signature>
AssistantZelvanComprehensionService::buildSignatures(const AssistantZelvanNormalizer& normalizer) {
    QList<Signature> signatures;
    const QList<AssistantZelvanProcedure>& procedures = assistantZelvanProcedures();
    signatures.reserve(procedures.size());
    for (const AssistantZelvanProcedure& procedure : procedures) {
        Signature signature;
        // A pointer into the catalogue, not a copy: the list returned by
        // assistantZelvanProcedures() must last as long as the signatures and must not be changed
        // or reallocated.
        signature.procedure = &procedure;
        QStringList textes = {procedure.title};
        textes << procedure.keywords;
        for (const QString& texte : textes) {
            Phrase phrase;
            phrase.text = normalizer.normalize(texte);
            for (const QString& jeton : normalizer.tokens(phrase.text)) {
                // The filter must stay the same as in significantTokens(): a word kept on one side
                // only would distort the shares computed in rank().
                if (jeton.size() >= 3 && !comprehensionMotsVides().contains(jeton)) {
                    comprehensionAjouter(phrase.tokens, jeton);
                }
            }
            // Counted over the distinct words, so a business word repeated in a phrase weighs
            // once, as it does in the question.
            for (const QString& jeton : phrase.tokens) {
                if (comprehensionMotsMetier().contains(jeton)) {
                    ++phrase.businessCount;
                }
                if (comprehensionMotsAction().contains(jeton)) {
                    phrase.holdsActionToken = true;
                }
            }
            signature.phrases << phrase;
        }
        signatures << signature;
    }
    return signatures;
}

// Reduces a text to its distinct weighty words, in order: "comment ajouter un produit" keeps
// "ajouter" and "produit", as "comment" is an empty word and "un" is too short.
QStringList AssistantZelvanComprehensionService::significantTokens(const QString& text) const {
    QStringList significatifs;
    for (const QString& jeton : m_normalizer.tokens(text)) {
        if (jeton.size() >= 3 && !comprehensionMotsVides().contains(jeton)) {
            comprehensionAjouter(significatifs, jeton);
        }
    }
    return significatifs;
}

// Collects the business words of the text, then adds those it implies without naming them. The
// rules test for "client", "fournisseur" and "facture", none of which a rule adds, so no rule sets
// off another and their order changes only the order of the list.
QStringList AssistantZelvanComprehensionService::concepts(const QString& text) const {
    static const QRegularExpression doit = comprehensionMotif("\\b(doit|doivent|donne|verse|partie)\\b");
    // The counting words must come before the object in the first form and after it in the second;
    // "difference", "ecart" and "affiche" are the words the second one accepts.
    static const QRegularExpression comptage = comprehensionMotif(
        "\\b(compte|compter|comptage|ecart|difference)\\b.*\\b(stock|article|produit|affiche)\\b"
        "|\\b(stock|article|produit)\\b.*\\b(ecart|difference|affiche)\\b");
    static const QRegularExpression ecarts = comprehensionMotif("\\b(ecart|ecarts|corriger les ecarts)\\b");
    static const QRegularExpression manque =
        comprehensionMotif("\\b(detecter|identifier|voir) ce qui manque\\b");
    static const QRegularExpression livre = comprehensionMotif("\\b(livre|livraison|marchandise|recu)\\b");
    static const QRegularExpression prix = comprehensionMotif("\\b(prix|avant|achete|acheter)\\b");

    QStringList c;
    for (const QString& jeton : m_normalizer.tokens(text)) {
        if (comprehensionMotsMetier().contains(jeton)) {
            comprehensionAjouter(c, jeton);
        }
    }
    // "le client me doit 5000" gives "client", "creance" and "paiement". Having "creance" there
    // also stops paymentClarification() from asking which payment is meant.
    if (comprehensionContient(c, "client") && comprehensionTrouve(doit, text)) {
        comprehensionAjouter(c, {"creance", "paiement"});
    }
    if (comprehensionTrouve(comptage, text)) {
        comprehensionAjouter(c, {"inventaire", "stock"});
    }
    // A discrepancy points to stocktaking even when neither stock nor a product is named.
    if (comprehensionTrouve(ecarts, text)) {
        comprehensionAjouter(c, {"inventaire", "stock"});
    }
    if (comprehensionTrouve(manque, text)) {
        comprehensionAjouter(c, {"stock"});
    }
    // Delivery words mean a goods reception only beside a supplier; "recu" alone may be a receipt,
    // and genericClarification() treats it as something to print.
    if (comprehensionContient(c, "fournisseur") && comprehensionTrouve(livre, text)) {
        comprehensionAjouter(c, {"reception"});
    }
    if (comprehensionContient(c, "client") && comprehensionTrouve(prix, text)) {
        comprehensionAjouter(c, {"document"});
    }
    // Together with "client", the added "document" completes the pair that earns the
    // "clients.documents" procedure its bonus.
    if (comprehensionContient(c, "client") && comprehensionContient(c, "facture")) {
        comprehensionAjouter(c, {"document"});
    }
    return c;
}

// Tells whether the text asks how to do something. "paiement" is not a cue, so a question that
// merely mentions a payment does not get paymentClarification()'s question.
bool AssistantZelvanComprehensionService::procedureCue(const QString& text) const {
    static const QRegularExpression indice =
        comprehensionMotif("\\b(comment|faire|creer|ajouter|modifier|supprimer|enregistrer|imprimer|valider|"
                           "preparer|ouvrir|consulter"
                           "|connecter|configurer|rechercher|recevoir|reception|lancer|je veux|je dois)\\b");
    return comprehensionTrouve(indice, text);
}

bool AssistantZelvanComprehensionService::containsKnownPhrase(const QString& text) const {
    return std::any_of(m_knownPhrases.cbegin(), m_knownPhrases.cend(),
                       [&](const QString& phrase) { return text.contains(phrase); });
}

// Cuts a request into its successive steps and returns the whole text as the one part when no cut
// is convincing, so the result is never empty. Sequence words are tried first, then a plain "et"
// under stricter conditions.
QStringList AssistantZelvanComprehensionService::segments(const QString& text) const {
    // The connector needs a space on both sides, so a leading "puis" does not cut. Whatever it
    // matches is removed, including the words between "une fois" and "terminee"; understand()
    // makes up for that by adding the whole question's subjects to each part.
    static const QRegularExpression suite = comprehensionMotif(
        "\\s+(?:puis|ensuite|apres cela|avant de|une fois.{0,32}(?:finie|terminee)|lorsque.{0,24}fait"
        "|et par la suite)\\s+");
    // In "puis je" (may I), "puis" is a verb and not a sequence word, and its presence rules out
    // this first way of cutting.
    static const QRegularExpression puisJe = comprehensionMotif("\\bpuis je\\b");
    static const QRegularExpression et = comprehensionMotif("\\s+et\\s+");
    static const QRegularExpression droits =
        comprehensionMotif("\\b(permission|autorisation|role|permettre|autoriser)\\b");
    static const ComprehensionMots conceptsDeSuite =
        comprehensionMots({"reception", "synchronisation", "ticket", "vente", "commande"});

    const QStringList parties = text.split(suite);
    if (parties.size() >= 2 && !comprehensionTrouve(puisJe, text)) {
        QStringList restantes;
        for (const QString& partie : parties) {
            if (!partie.trimmed().isEmpty()) {
                restantes << partie;
            }
        }
        if (!restantes.isEmpty()) {
            const QString& derniere = restantes.constLast();
            const QStringList c = concepts(derniere);
            // The last part must look like a step of its own: a cue, two concepts, or one concept
            // that naturally follows another step. "creer une vente puis imprimer le ticket" is
            // cut because "imprimer" is a cue; a closing remark without any of these leaves the
            // sentence whole.
            if (procedureCue(derniere) || c.size() > 1 ||
                (c.size() == 1 && conceptsDeSuite.contains(c.first()))) {
                return restantes;
            }
        }
    }
    const QStringList deux = text.split(et);
    // "et" often joins two objects of one action, so both sides must stand as requests. "ajouter
    // un client et un produit" stays whole because "un produit" has no cue; a right or a role on
    // the second side is accepted without one.
    if (deux.size() == 2 && procedureCue(deux.at(0)) &&
        (procedureCue(deux.at(1)) || comprehensionTrouve(droits, deux.at(1)))) {
        return deux;
    }
    return {text};
}

// Gives 0.12 when both words of the procedure's relation are among the concepts, else exactly 0.0.
// Callers rely on that exact zero to test whether a relation applies.
double AssistantZelvanComprehensionService::relationBonus(const QString& procedureId,
                                                          const QStringList& concepts) const {
    for (const ComprehensionRelation& r : comprehensionRelations) {
        if (procedureId == QLatin1String(r.procedureId)) {
            return comprehensionContient(concepts, r.premier) && comprehensionContient(concepts, r.second)
                       ? 0.12
                       : 0.0;
        }
    }
    return 0.0;
}

// Scores each procedure by its best phrase and returns those above zero, best first. The score
// adds the share of the phrase covered, the share of the question covered and the share of the
// phrase's business words covered, then corrects for the action, a literal match and the relation.
QList<AssistantZelvanProcedureCandidate>
AssistantZelvanComprehensionService::rank(const QString& text, const QStringList& concepts) const {
    QStringList requete = significantTokens(text);
    // Implied concepts join the question's words, so a phrase can match on "creance" although the
    // user wrote only that a client owes money.
    for (const QString& c : concepts) {
        comprehensionAjouter(requete, c);
    }
    QStringList actionsDemandees;
    for (const QString& jeton : requete) {
        if (comprehensionMotsAction().contains(jeton)) {
            actionsDemandees << jeton;
        }
    }
    const auto nombreRequete = static_cast<double>(requete.size());

    QList<AssistantZelvanProcedureCandidate> candidats;
    for (const Signature& signature : m_signatures) {
        const double bonus = relationBonus(signature.procedure->id, concepts);
        double meilleur = 0;
        QStringList correspondants;
        for (const Phrase& phrase : signature.phrases) {
            qsizetype partages = 0;
            QStringList partagesMetier;
            for (const QString& jeton : requete) {
                if (phrase.tokens.contains(jeton)) {
                    ++partages;
                    if (comprehensionMotsMetier().contains(jeton)) {
                        partagesMetier << jeton;
                    }
                }
            }
            // Besides leaving out unrelated phrases, this protects the divisions below: one shared
            // word proves that neither the phrase nor the question is empty.
            if (partagesMetier.isEmpty()) {
                continue;
            }
            const auto b = static_cast<double>(std::clamp<qsizetype>(phrase.businessCount, 1, 999));
            // Example: a question of three words shares one business word with a two-word phrase
            // holding no other business word. That gives 0.24 + 0.057 + 0.30, about 0.597, just
            // above the 0.57 threshold. If the phrase names an action other than the one asked,
            // 0.15 is taken off and it falls to 0.447. The weights and the threshold therefore
            // have to be tuned together.
            double score =
                0.48 * (static_cast<double>(partages) / static_cast<double>(phrase.tokens.size())) +
                0.17 * (static_cast<double>(partages) / nombreRequete) +
                0.30 * (static_cast<double>(partagesMetier.size()) / b);
            // A question without an action word leaves this part neutral: phrases that name an
            // action are then neither raised nor lowered.
            if (!actionsDemandees.isEmpty()) {
                const bool demandee =
                    std::any_of(actionsDemandees.cbegin(), actionsDemandees.cend(),
                                [&](const QString& a) { return phrase.tokens.contains(a); });
                if (demandee) {
                    score += 0.08;
                } else if (phrase.holdsActionToken) {
                    score -= 0.15;
                }
            }
            // The whole phrase, small words included, must appear in the text in the same order to
            // earn this.
            if (text.contains(phrase.text)) {
                score += 0.22;
            }
            score += bonus;
            // Strictly greater, so the earlier phrase wins a tie, and the title comes first. As
            // the best starts at zero, a phrase brought down to zero or below is never kept.
            if (comprehensionScoreArrondi(score) > comprehensionScoreArrondi(meilleur)) {
                meilleur = score;
                correspondants = partagesMetier;
            }
        }
        if (comprehensionScoreArrondi(meilleur) > 0) {
            // Sums can pass 1: a full match with its action and literal text makes 0.95 + 0.08 +
            // 0.22 = 1.25. After clamping, two such procedures tie at 1 and their gap is zero for
            // the ambiguity test in understand().
            candidats.append({signature.procedure, std::clamp(meilleur, 0.0, 1.0), correspondants});
        }
    }
    // Stable, so equal scores keep the catalogue's order and the same question gives the same
    // first answer. Comparing rounded integers also keeps the ordering consistent, which a
    // tolerance between doubles would not.
    std::stable_sort(candidats.begin(), candidats.end(), [](const auto& a, const auto& b) {
        return comprehensionScoreArrondi(a.score) > comprehensionScoreArrondi(b.score);
    });
    return candidats;
}

// Compares whole words: "envoyer une facture par email" is refused because of "email", although
// "facture" is known.
bool AssistantZelvanComprehensionService::hasDominantUnknownRequest(const QString& text) const {
    const QStringList jetons = m_normalizer.tokens(text);
    return std::any_of(jetons.cbegin(), jetons.cend(),
                       [](const QString& j) { return comprehensionMotsHorsSujet().contains(j); });
}

// Catches a procedure that won on a single business word while the sentence is really about
// something else. Two shared words, a known phrase or a satisfied relation are each enough to
// trust the match.
bool AssistantZelvanComprehensionService::hasDominantUnknownObject(
    const QString& text, const QStringList& textConcepts,
    const AssistantZelvanProcedureCandidate& first) const {
    if (first.matchedTokens.size() != 1 || containsKnownPhrase(text) ||
        relationBonus(first.procedure->id, textConcepts) != 0.0) {
        return false;
    }
    const QStringList significatifs = significantTokens(text);
    if (std::any_of(significatifs.cbegin(), significatifs.cend(),
                    [](const QString& j) { return comprehensionMotsDemande().contains(j); })) {
        return false;
    }
    const auto inconnus = std::count_if(significatifs.cbegin(), significatifs.cend(), [](const QString& j) {
        return !comprehensionMotsMetier().contains(j) && !comprehensionMotsRemplissage().contains(j);
    });
    // One unknown word is tolerated, since it may be a name or a detail; two or more say the
    // subject is foreign.
    return inconnus > 1;
}

// Recognises requests for figures or advice, which understand() leaves unanswered so that the
// question engine can deal with them. The tests run from the most specific wording to the most
// general, and the first that applies decides.
bool AssistantZelvanComprehensionService::looksLikeAnalysis(const QString& text) const {
    static const QRegularExpression parcours =
        comprehensionMotif("\\b(parcours applicatif|procedure operationnelle)\\b");
    static const QRegularExpression commande =
        comprehensionMotif("\\b(que dois je commande|recommandations? (?:d )?achat|reapprovisionner|preparer "
                           ".{0,24} commande)\\b");
    static const QRegularExpression mesVentes =
        comprehensionMotif("\\b(voir|afficher|consulter) mes? vente\\b");
    static const QRegularExpression debut =
        comprehensionMotif("^(combien|quel|quelle|quels|quelles|mes|ma)\\b");
    static const QRegularExpression periode =
        comprehensionMotif("\\b(chiffre affaires|aujourd hui|ce mois|cette semaine)\\b");
    static const QRegularExpression procedure = comprehensionMotif(
        "\\b(comment|faire|creer|ajouter|modifier|enregistrer|imprimer|valider|preparer|consulter|configurer"
        "|rechercher|recevoir|travailler|rejoindre|gerer|initialiser)\\b");

    if (comprehensionTrouve(parcours, text) && !concepts(text).isEmpty()) {
        return false;
    }
    // This test settles the matter both ways: "preparer la commande" asks what to order, while
    // "preparer la commande fournisseur" asks for the procedure, and neither reaches the tests
    // below.
    if (comprehensionTrouve(commande, text)) {
        return !text.contains(QLatin1String("commande fournisseur"));
    }
    // Must come before the last test, where "consulter" counts as a procedure verb and would turn
    // "consulter mes vente" into a how-to question.
    if (comprehensionTrouve(mesVentes, text)) {
        return true;
    }
    if (!comprehensionTrouve(debut, text) && !comprehensionTrouve(periode, text)) {
        return false;
    }
    // An opening such as "combien" or a period such as "ce mois" suggests figures, but a procedure
    // verb overrides it: "comment enregistrer une vente ce mois" remains a procedure.
    return !comprehensionTrouve(procedure, text);
}

void AssistantZelvanComprehensionService::resetContext() {
    m_contextConcepts.clear();
    m_pendingClarification.clear();
    m_lastProcedureId.reset();
    m_contextTurnsLeft = 0;
}

// Spends one turn per question. With the count set to 3, the next question reads the context at 2
// and the one after at 1; the third brings it to 0 and is read without context, unless something
// renewed the count meanwhile.
void AssistantZelvanComprehensionService::advanceContextLifetime() {
    if (m_contextTurnsLeft > 0) {
        --m_contextTurnsLeft;
        if (m_contextTurnsLeft == 0) {
            resetContext();
        }
    }
}

// An empty list leaves the earlier concepts and their countdown alone, so a vague follow-up does
// not erase the subject. Callers pass the question's own concepts, not the carried ones; otherwise
// the context would keep renewing itself.
void AssistantZelvanComprehensionService::remember(const QStringList& concepts,
                                                   const std::optional<QString>& procedureId) {
    if (!concepts.isEmpty()) {
        m_contextConcepts = concepts;
        m_contextTurnsLeft = 3;
    }
    if (procedureId) {
        m_lastProcedureId = procedureId;
    }
}

// Forgets the conversation when the question names a subject unrelated to the previous one: from
// "stock" to "utilisateur" the context goes, from "vente" to "creance" it stays. A question or a
// context without a subject changes nothing. It has to run before the follow-up test, or old words
// would be appended to the new topic.
void AssistantZelvanComprehensionService::invalidateOnExplicitTopicChange(const QStringList& concepts) {
    const QStringList nouveaux = comprehensionDomaines(concepts);
    const QStringList anciens = comprehensionDomaines(m_contextConcepts);
    if (nouveaux.isEmpty() || anciens.isEmpty()) {
        return;
    }
    for (const ComprehensionMots& groupe : comprehensionGroupesDomaines()) {
        if (comprehensionPartagent(nouveaux, groupe) && comprehensionPartagent(anciens, groupe)) {
            return;
        }
    }
    if (std::any_of(nouveaux.cbegin(), nouveaux.cend(),
                    [&](const QString& d) { return anciens.contains(d); })) {
        return;
    }
    m_contextConcepts.clear();
    m_pendingClarification.clear();
    m_lastProcedureId.reset();
}

// Decides whether remembered words may complete the question. The reference words include plain
// articles, so many short questions qualify; with nothing remembered, understand() then has
// nothing to append.
bool AssistantZelvanComprehensionService::isContextualFollowUp(const QString& normalizedQuestion) const {
    static const QRegularExpression reference = comprehensionMotif(
        "\\b(il|elle|lui|la|le|les|ce|cela|ses|son|partie|hier|facture|commande|commander|celui ci|celle "
        "ci|cette"
        "|ca|versement|paiement|operation|marchandise|reste|difference|informations|premier|premiere|deuxieme"
        "|second|seconde|troisieme)\\b");
    // Checked first, so a sentence of nine words or more stands on its own even while a
    // clarification is pending; eight still pass.
    if (m_normalizer.tokens(normalizedQuestion).size() > 8) {
        return false;
    }
    if (!m_pendingClarification.isEmpty()) {
        return true;
    }
    if (comprehensionTrouve(reference, normalizedQuestion)) {
        return true;
    }
    return m_lastProcedureId && normalizedQuestion.startsWith(QLatin1String("et "));
}

// Translates an answer, by name or by rank, into the concepts of the option chosen. An empty
// result means no option was recognised, which makes understand() ask again.
QStringList
AssistantZelvanComprehensionService::resolveClarificationAnswer(const QString& literalAnswer) const {
    static const QRegularExpression electronique =
        comprehensionMotif("\\b(electronique|orange money|mtn mobile money)\\b");
    static const QRegularExpression quatrieme = comprehensionMotif("\\b(quatrieme|dernier)\\b");
    static const QRegularExpression fournisseur = comprehensionMotif("\\b(fournisseur|dette)\\b");
    static const QRegularExpression troisieme = comprehensionMotif("\\btroisieme\\b");
    static const QRegularExpression client = comprehensionMotif("\\b(client|creance)\\b");
    static const QRegularExpression deuxieme = comprehensionMotif("\\b(deuxieme|second|seconde)\\b");
    static const QRegularExpression vente = comprehensionMotif("\\b(vente|ticket)\\b");
    static const QRegularExpression premier = comprehensionMotif("\\b(premier|premiere)\\b");
    static const QRegularExpression document = comprehensionMotif("\\b(document|facture|client)\\b");
    static const QRegularExpression troisiemeOuDernier = comprehensionMotif("\\b(troisieme|dernier)\\b");
    static const QRegularExpression etiquette = comprehensionMotif("\\b(etiquette|produit)\\b");
    static const QRegularExpression ticket = comprehensionMotif("\\b(ticket|vente)\\b");

    const auto trouve = [&](const QRegularExpression& a, const QRegularExpression& b) {
        return comprehensionTrouve(a, literalAnswer) || comprehensionTrouve(b, literalAnswer);
    };
    const auto mots = [](std::initializer_list<const char*> liste) {
        QStringList l;
        comprehensionAjouter(l, liste);
        return l;
    };
    const bool paiement = comprehensionContient(m_pendingClarification, "paiement");
    const bool impression = comprehensionContient(m_pendingClarification, "impression");
    // The tests are ordered, and an answer naming two options takes the first that matches: "le
    // paiement electronique d'une vente" is electronic. "dernier" belongs here because the payment
    // question has four options.
    if (paiement && trouve(electronique, quatrieme)) {
        return mots({"paiement", "electronique"});
    }
    if (paiement && trouve(fournisseur, troisieme)) {
        return mots({"paiement", "fournisseur", "dette"});
    }
    if (paiement && trouve(client, deuxieme)) {
        return mots({"paiement", "client", "creance"});
    }
    if (paiement && trouve(vente, premier)) {
        return mots({"paiement", "vente"});
    }
    // With printing the list has three options, so "dernier" goes with "troisieme". "client" here
    // means the customer document, not a debt as it does for payments.
    if (impression && trouve(document, troisiemeOuDernier)) {
        return mots({"impression", "document", "client"});
    }
    if (impression && trouve(etiquette, deuxieme)) {
        return mots({"impression", "etiquette", "produit"});
    }
    if (impression && trouve(ticket, premier)) {
        return mots({"impression", "ticket", "vente"});
    }
    return {};
}

// Asks which payment is meant when the request names one without saying of what: "enregistrer un
// paiement" is asked about, "enregistrer un paiement orange" is not. Without a cue it stays
// silent, and a bare "paiement" gets its question from genericClarification().
std::optional<QString>
AssistantZelvanComprehensionService::paymentClarification(const QString& text,
                                                          const QStringList& concepts) const {
    const bool paiement =
        comprehensionContient(concepts, "paiement") || comprehensionContient(concepts, "reglement");
    static const ComprehensionMots precisions =
        comprehensionMots({"vente", "creance", "dette", "electronique", "orange", "mtn"});
    const bool precise = comprehensionPartagent(concepts, precisions);
    if (paiement && !precise && procedureCue(text)) {
        return comprehensionQuestionPaiement();
    }
    return std::nullopt;
}

// Looks for requests too vague to rank and picks the question that would settle them. The order
// matters: combinations of concepts come first, then lone concepts, then bare verbs, and a text
// about documents is handled separately at the end.
std::optional<QString>
AssistantZelvanComprehensionService::genericClarification(const QString& text,
                                                          const QStringList& concepts) const {
    static const QRegularExpression abandon = comprehensionMotif(
        "\\b(abandonner|annuler|enregistrer|valider|validation)\\b.{0,24}\\b(operation|cela|ca|saisie)\\b"
        "|\\b(operation|cela|ca|saisie)\\b.{0,24}\\b(abandonner|annuler|enregistrer|valider|validation)\\b");
    static const QRegularExpression domaine =
        comprehensionMotif("\\b(vente|achat|client|fournisseur|document|caisse|stock|produit)\\b");
    static const QRegularExpression argent = comprehensionMotif("\\b(argent|attend|paiement|reglement)\\b");
    static const QRegularExpression reglement = comprehensionMotif("\\b(reglement|paiement|versement)\\b");
    static const QRegularExpression impression = comprehensionMotif("\\b(impression)\\b");
    static const QRegularExpression saisie = comprehensionMotif("\\b(saisie)\\b");
    static const QRegularExpression annuler = comprehensionMotif("\\b(abandonner|annuler|enregistrer)\\b");
    static const QRegularExpression imprimer = comprehensionMotif("\\b(imprimer|recu)\\b");
    static const QRegularExpression modifier = comprehensionMotif("\\b(corriger|modifier)\\b");
    static const QRegularExpression valider = comprehensionMotif("\\b(validation|valider)\\b");
    static const QRegularExpression encaisser = comprehensionMotif("\\b(encaisser)\\b");
    static const QRegularExpression cloturer = comprehensionMotif("\\b(cloturer)\\b");
    static const QRegularExpression ajouter = comprehensionMotif("\\b(ajouter|modifier|supprimer)\\b");
    static const QRegularExpression confirmer = comprehensionMotif("\\b(valider|confirmer|annuler)\\b");
    static const QRegularExpression avantVente =
        comprehensionMotif("\\b(document|prix)\\b.*\\bavant\\b.*\\bvente\\b");

    // A request in several steps is not questioned as a whole, since its parts are ranked one by
    // one.
    if (segments(text).size() >= 2) {
        return std::nullopt;
    }
    // An action on "cela" or "operation" says nothing of its object, in either word order, unless
    // a domain is named elsewhere in the text.
    if (comprehensionTrouve(abandon, text) && !comprehensionTrouve(domaine, text)) {
        return comprehensionQuestionOperation();
    }
    const auto tient = [&](const char* mot) { return comprehensionContient(concepts, mot); };
    if (!tient("document") && !tient("facture")) {
        // Reached for wording without a cue, such as "paiement client"; with a cue,
        // paymentClarification() has already asked its broader question.
        if (tient("client") && tient("paiement") && !tient("creance") && !tient("vente")) {
            return comprehensionQuestionVenteOuCreance();
        }
        if (tient("fournisseur") && !tient("dette") && !tient("achat") && comprehensionTrouve(argent, text)) {
            return comprehensionQuestionAchatOuDette();
        }
        // The empty set passes this test too, so the pattern does the real work: "versement" is
        // not a business word and gives no concept, yet it gets the question.
        if (comprehensionRienDautre(concepts, {"paiement", "reglement"}) &&
            comprehensionTrouve(reglement, text)) {
            return comprehensionQuestionReglement();
        }
        if (comprehensionRienDautre(concepts, {"impression"}) && comprehensionTrouve(impression, text)) {
            return comprehensionQuestionImpression();
        }
        if (concepts.size() == 1 && tient("historique")) {
            return comprehensionQuestionHistorique();
        }
        if (comprehensionTrouve(saisie, text)) {
            return comprehensionQuestionOperation();
        }
        if (comprehensionRienDautre(concepts, {"operation"}) && comprehensionTrouve(annuler, text)) {
            return comprehensionQuestionOperation();
        }
        // Some business word is present, so the ranking has something to work on. The questions
        // below are for a verb standing alone, and moving them above this line would interrupt
        // requests that can be answered.
        if (!concepts.isEmpty()) {
            return std::nullopt;
        }
        if (comprehensionTrouve(imprimer, text)) {
            return comprehensionQuestionImpression();
        }
        if (comprehensionTrouve(modifier, text)) {
            return comprehensionQuestionModification();
        }
        if (comprehensionTrouve(valider, text)) {
            return comprehensionQuestionValidation();
        }
        if (comprehensionTrouve(encaisser, text)) {
            return comprehensionQuestionEncaissement();
        }
        if (comprehensionTrouve(cloturer, text)) {
            return comprehensionQuestionCloture();
        }
        // "modifier" was taken by its own question above, so the verb captured here is "ajouter"
        // or "supprimer".
        if (const auto verbe = ajouter.match(text); verbe.hasMatch()) {
            return comprehensionQuestionAjoutSuppression(verbe.captured(1));
        }
        if (comprehensionTrouve(confirmer, text)) {
            return comprehensionQuestionOperation();
        }
        return std::nullopt;
    }
    // Enough is known to choose a document: a catalogue phrase, its kind, an invoice for a
    // customer, or a customer named in reply to the printing question. That last test reads the
    // pending clarification, so understand() must not clear it before this call.
    if (containsKnownPhrase(text) || tient("proforma") || tient("devis") ||
        (tient("facture") && tient("client")) ||
        (comprehensionContient(m_pendingClarification, "impression") && tient("client"))) {
        return std::nullopt;
    }
    // A customer document or price wanted before the sale is left to the ranking; other document
    // requests get the question.
    if (!tient("client") || !comprehensionTrouve(avantVente, text)) {
        return comprehensionQuestionDocument();
    }
    return std::nullopt;
}

// Keeps one word saying what the question just asked was about, so that the next short text is
// read as its answer. Printing goes first: "imprimer une facture" is pending as "impression". For
// a bare "ajouter" nothing is kept, and the next text is read as a new question.
QStringList AssistantZelvanComprehensionService::clarificationContext(const QString& text) {
    static const QRegularExpression impression = comprehensionMotif("\\b(imprimer|impression|recu)\\b");
    static const QRegularExpression document = comprehensionMotif("\\b(document|facture)\\b");
    static const QRegularExpression paiement = comprehensionMotif("\\b(encaisser|paiement|reglement)\\b");
    static const QRegularExpression caisse = comprehensionMotif("\\b(cloturer)\\b");
    if (comprehensionTrouve(impression, text)) {
        return {QStringLiteral("impression")};
    }
    if (comprehensionTrouve(document, text)) {
        return {QStringLiteral("document")};
    }
    if (comprehensionTrouve(paiement, text)) {
        return {QStringLiteral("paiement")};
    }
    if (comprehensionTrouve(caisse, text)) {
        return {QStringLiteral("caisse")};
    }
    return {};
}

// Reads one question and updates the conversation, so it must be called once per question and in
// order.
AssistantZelvanComprehension AssistantZelvanComprehensionService::understand(const QString& question) {
    // Before anything else, so that an empty question uses up a turn as well.
    advanceContextLifetime();
    // Two forms are kept: the literal one serves to recognise pronouns and chosen options, the
    // folded one serves for concepts, patterns and ranking.
    const QString l = m_normalizer.normalizeLiteral(AssistantZelvanNormalizer::bornerQuestion(question));
    const QString n = m_normalizer.normalizeFolded(l);
    if (n.isEmpty()) {
        return comprehensionAucune(n);
    }
    const QStringList c = concepts(n);
    invalidateOnExplicitTopicChange(c);

    // "et ça ?" after a payment was mentioned, with no procedure to refer to: which payment.
    static const QRegularExpression cela = comprehensionMotif("\\b(ce|cette|cela|ca|operation)\\b");
    if (!m_lastProcedureId && comprehensionContient(m_contextConcepts, "paiement") &&
        comprehensionRienDautre(c, {"operation"}) && comprehensionTrouve(cela, l)) {
        return comprehensionClarification(n, n, comprehensionQuestionPaiement());
    }

    QString e = n;
    if (isContextualFollowUp(n)) {
        const QStringList reponse = resolveClarificationAnswer(l);
        // This return leaves the pending clarification in place and does not renew the count.
        // Starting from 3, the question is repeated for two unusable answers; the third finds the
        // context expired and is read afresh.
        if (!m_pendingClarification.isEmpty() && reponse.isEmpty()) {
            // An answer that names no option: the same question again. Only payments and
            // printing have options the answer can name; the others get the print reminder.
            return comprehensionClarification(n, n,
                                              comprehensionContient(m_pendingClarification, "paiement")
                                                  ? comprehensionQuestionPaiement()
                                                  : comprehensionRappelImpression());
        }
        // Joins context, pending word and answer without repeats. With "client" in the context,
        // "paiement" pending and the reply "deuxieme", the text examined becomes "deuxieme client
        // paiement creance", which names the payment precisely enough to pass the clarifications.
        QStringList portes;
        const QStringList* const sources[] = {&m_contextConcepts, &m_pendingClarification, &reponse};
        for (const QStringList* source : sources) {
            for (const QString& mot : *source) {
                comprehensionAjouter(portes, mot);
            }
        }
        if (!portes.isEmpty()) {
            e = n + QLatin1Char(' ') + portes.join(QLatin1Char(' '));
        }
    }
    const QStringList ce = concepts(e);

    // Judged on the question alone, as carried words are no sign of what is being asked. A
    // question with its own concepts is handed on as it stands; one without, such as "et ce mois",
    // is handed on with the carried subject.
    if (looksLikeAnalysis(n)) {
        remember(c);
        return comprehensionAucune(n, c.isEmpty() ? e : n);
    }
    // Placed before the clarifications, so that the user is not asked to specify a subject the
    // catalogue cannot answer.
    if (hasDominantUnknownRequest(e)) {
        remember(c);
        return comprehensionAucune(n, e);
    }
    if (const auto q = paymentClarification(e, ce)) {
        remember(c);
        m_pendingClarification = {QStringLiteral("paiement")};
        // Set here because remember() renews the count only when the question had concepts; a
        // clarification needs its turns in either case.
        m_contextTurnsLeft = 3;
        return comprehensionClarification(n, e, *q);
    }
    if (const auto q = genericClarification(e, ce)) {
        remember(c);
        m_pendingClarification = clarificationContext(e);
        m_contextTurnsLeft = 3;
        return comprehensionClarification(n, e, *q);
    }

    // Cuts the question without its carried words, which would otherwise stick to the last part
    // and sway its match.
    const QStringList parties = segments(n);
    if (parties.size() > 1) {
        // Each part receives the subjects of the whole, so a step that leaves its object out still
        // finds it: in "creer une vente puis imprimer" the second part is ranked as "imprimer
        // vente".
        const QString domaines = comprehensionDomaines(c).join(QLatin1Char(' '));
        QList<AssistantZelvanProcedure> procedures;
        for (const QString& partie : parties) {
            const QString texte = domaines.isEmpty() ? partie : partie + QLatin1Char(' ') + domaines;
            const auto classement = rank(texte, concepts(texte));
            // One part without a good enough match gives up the whole composition: a plan with a
            // missing step would mislead. What was remembered before stays as it was.
            if (classement.isEmpty() ||
                comprehensionScoreArrondi(classement.first().score) < comprehensionSeuil) {
                return comprehensionAucune(n, e);
            }
            procedures << *classement.first().procedure;
        }
        // The last step is where the conversation now stands, so a following "et ..." refers to
        // it.
        remember(c, procedures.constLast().id);
        m_pendingClarification.clear();
        AssistantZelvanComprehension resultat;
        resultat.type = AssistantZelvanComprehensionType::composition;
        resultat.normalizedQuestion = n;
        resultat.expandedQuestion = e;
        resultat.procedures = procedures;
        return resultat;
    }

    const auto classement = rank(e, ce);
    if (!classement.isEmpty() && comprehensionScoreArrondi(classement.first().score) >= comprehensionSeuil) {
        const AssistantZelvanProcedureCandidate& f = classement.first();
        if (hasDominantUnknownObject(e, ce, f)) {
            remember(c);
            return comprehensionAucune(n, e);
        }
        if (classement.size() > 1) {
            const AssistantZelvanProcedureCandidate& g = classement.at(1);
            const bool proches = comprehensionScoreArrondi(f.score) - comprehensionScoreArrondi(g.score) <=
                                 comprehensionEcartAmbigu;
            // Asks only when the choice is truly open: close scores, a runner-up sharing at least
            // as many business words, no relation favouring the first, and different modules.
            // Within one module the first is simply taken.
            if (proches && g.matchedTokens.size() >= f.matchedTokens.size() &&
                relationBonus(f.procedure->id, ce) == 0.0 && f.procedure->module != g.procedure->module) {
                return comprehensionClarification(n, e,
                                                  QStringLiteral("Pouvez-vous préciser : ") +
                                                      f.procedure->title.toLower() + QStringLiteral(" ou ") +
                                                      g.procedure->title.toLower() + QStringLiteral(" ?"));
            }
        }
        // The request is settled, so the pending question goes; if it stayed, the next short text
        // would be taken for an answer to it.
        remember(c, f.procedure->id);
        m_pendingClarification.clear();
        AssistantZelvanComprehension resultat;
        resultat.type = AssistantZelvanComprehensionType::procedure;
        resultat.normalizedQuestion = n;
        resultat.expandedQuestion = e;
        resultat.procedures = {*f.procedure};
        return resultat;
    }
    // Even without an answer the concepts are kept, so the user can complete the request in the
    // next question instead of repeating it.
    remember(c);
    return comprehensionAucune(n, e);
}

} // namespace zelvan
