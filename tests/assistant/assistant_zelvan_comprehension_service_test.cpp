/*
 * Drives the comprehension service with French questions and compares the whole answer: its type,
 * procedure ids in order, clarification text and, where a row gives it, the expanded question. A
 * row describes one turn, and one helper runs it through understand() or, for a null question,
 * through resetContext(). The conversation context lives in the service object, so isolated
 * questions get a new service per row while the turns of a conversation share one. The remaining
 * tests call rank(), concepts() and segments() directly to pin the scores behind those answers,
 * and feed oversized input to show where it is cut.
 */
#include "assistant/assistant_zelvan_comprehension_service.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace zelvan;

namespace {

using Type = AssistantZelvanComprehensionType;

// Gives the type as text, so that a failed comparison prints a word rather than a number. A new
// enumerator needs its own case here, or it would be reported as "?".
const char* nomTypeComprehensionTest(Type type) {
    switch (type) {
    case Type::aucune:
        return "aucune";
    case Type::clarification:
        return "clarification";
    case Type::procedure:
        return "procedure";
    case Type::composition:
        return "composition";
    }
    return "?";
}

// Keeps the order of the procedures, so comparing the list checks how many there are and which
// comes first, not only which are present.
QStringList idsComprehensionTest(const AssistantZelvanComprehension& c) {
    QStringList ids;
    for (const AssistantZelvanProcedure& p : c.procedures) {
        ids << p.id;
    }
    return ids;
}

// One turn of a conversation and what must come of it. A question of nullptr resets the
// context instead.
struct TourComprehensionTest {
    const char* question;
    // The default makes a row such as {"merci"} complete: it expects no understanding, no
    // procedure and no clarification.
    Type type = Type::aucune;
    // Compared on every understood turn, so leaving it out is itself an expectation: the answer
    // must carry no procedure at all.
    QStringList ids = {};
    // A null pointer asserts that no clarification is asked; it does not mean that the field goes
    // unchecked, unlike etendue below.
    const char* clarification = nullptr;
    const char* etendue = nullptr; // checked when given
};

// Runs one turn and checks it. A reset turn returns before understand() is called and verifies
// nothing itself; its effect shows in the answer to the turn after it.
void verifierTourComprehension(AssistantZelvanComprehensionService& service,
                               const TourComprehensionTest& tour) {
    if (!tour.question) {
        service.resetContext();
        return;
    }
    SCOPED_TRACE(tour.question);
    const AssistantZelvanComprehension c = service.understand(QString::fromUtf8(tour.question));
    // On a mismatch the message adds the clarification that was asked, if there was one, because
    // an unexpected clarification is best explained by its own text.
    EXPECT_STREQ(nomTypeComprehensionTest(c.type), nomTypeComprehensionTest(tour.type))
        << c.clarificationQuestion.value_or(QString()).toStdString();
    EXPECT_EQ(idsComprehensionTest(c), tour.ids);
    // Presence is compared in both directions, so a question asked without being expected fails as
    // well as a missing one.
    EXPECT_EQ(c.clarificationQuestion.has_value(), tour.clarification != nullptr);
    if (tour.clarification) {
        // The check above does not stop the turn when it fails, so the optional may still be empty
        // here; value_or turns that into a readable text mismatch instead of reading an empty
        // optional.
        EXPECT_EQ(c.clarificationQuestion.value_or(QString()), QString::fromUtf8(tour.clarification));
    }
    if (tour.etendue) {
        EXPECT_EQ(c.expandedQuestion.value_or(QString()), QString::fromUtf8(tour.etendue));
    }
}

// Shared by the tests of single questions and of answers, and compared character by character,
// typographic apostrophes included. The order of the options matters too: "la deuxième" must lead
// to clients.creance and "la troisième" to fournisseurs.dette.
const char* const questionPaiementTest =
    "S’agit-il du paiement d’une vente, d’une créance client, d’une dette "
    "fournisseur ou d’un paiement électronique ?";
// Here "le deuxième" must lead to the labels, etiquettes.imprimer, so moving an option in this
// sentence also changes what an ordinal answer means.
const char* const questionImpressionTest =
    "Que souhaitez-vous imprimer : un ticket de vente, des étiquettes produit ou un document client ?";
const char* const questionModificationTest =
    "Que souhaitez-vous modifier : un produit, un client, un fournisseur ou un paramètre ?";

} // namespace

TEST(AssistantZelvanComprehension, EachQuestionAloneIsDecidedAsTheRulesSay) {
    // Neighbouring rows mark the limits between types. "ajouter un produit et un client" has one
    // verb and asks which is meant, while "créer un produit et créer un client" repeats it and
    // becomes a composition. A part that makes no sense alone does not always spoil the chain:
    // "puis comment danser" repeats produits.ajouter after the product, yet after the LAN server
    // the whole question yields nothing.
    const std::vector<TourComprehensionTest> cas = {
        {"Comment créer un produit ?", Type::procedure, {"produits.ajouter"}},
        {"coment cree un prodiut ?", Type::procedure, {"produits.ajouter"}},
        {"comment faire un inventaire", Type::procedure, {"stock.inventaire"}},
        {"comment configurer le serveur lan", Type::procedure, {"sync.serveur"}},
        // Two procedures of different modules within 0.08 of each other.
        {"comment ajouter un produit et un client",
         Type::clarification,
         {},
         "Pouvez-vous préciser : comment ajouter un produit ou comment ajouter un client ?"},
        // Chains: one procedure per part, in order.
        {"comment créer un produit et créer un client",
         Type::composition,
         {"produits.ajouter", "clients.ajouter"}},
        {"comment faire une vente puis imprimer le ticket",
         Type::composition,
         {"ventes.creer", "ventes.ticket"}},
        {"comment ajouter un utilisateur et lui donner la permission de vendre",
         Type::composition,
         {"utilisateurs.ajouter", "utilisateurs.permissions"}},
        {"comment ajouter un produit puis comment danser",
         Type::composition,
         {"produits.ajouter", "produits.ajouter"}},
        {"comment configurer le serveur lan puis comment danser", Type::aucune},
        // Questions about the data, handed back to the engine.
        {"quel est mon chiffre d’affaires", Type::aucune},
        {"Combien de ventes aujourd hui ?", Type::aucune},
        {"voir mes ventes", Type::aucune},
        {"que dois je commander", Type::aucune},
        // Outside the application, or about something it does not know.
        {"comment gérer mon hôtel et mes repas", Type::aucune},
        {"Comment envoyer un email", Type::aucune},
        {"comment faire un gateau au chocolat pour le produit", Type::aucune},
        // Requests that need a question first.
        {"comment payer", Type::clarification, {}, questionPaiementTest},
        {"comment imprimer", Type::clarification, {}, questionImpressionTest},
        {"comment valider cette operation",
         Type::clarification,
         {},
         "Quelle opération souhaitez-vous traiter : une vente, un achat, un document ou une opération de "
         "caisse ?"},
        {"comment cloturer",
         Type::clarification,
         {},
         "Que souhaitez-vous clôturer : une session de caisse ou un inventaire ?"},
        {"comment encaisser",
         Type::clarification,
         {},
         "S’agit-il d’encaisser une vente, une créance client ou un reçu de caisse ?"},
        {"comment supprimer",
         Type::clarification,
         {},
         "Que souhaitez-vous supprimer : un produit, un client, un fournisseur ou un document ?"},
    };
    for (const TourComprehensionTest& tour : cas) {
        // A new service for each row: with a shared one, the context or a pending clarification of
        // the row before could turn an independent question into a follow-up or an answer.
        AssistantZelvanComprehensionService service;
        verifierTourComprehension(service, tour);
    }
}

TEST(AssistantZelvanComprehension, TheResultCarriesTheNormalisedAndExpandedQuestions) {
    AssistantZelvanComprehensionService service;
    const auto c = service.understand(QStringLiteral("coment cree un prodiut ?"));
    // "cree" has four letters: the correction leaves it as typed.
    EXPECT_EQ(c.normalizedQuestion, QStringLiteral("comment cree un produit"));
    // With no earlier turn there is no subject to add, so the expansion equals the normalised
    // text.
    EXPECT_EQ(c.expandedQuestion, QStringLiteral("comment cree un produit"));

    // An empty text and one made only of punctuation and blanks both normalise to nothing. The
    // expansion is then absent rather than an empty string, and this holds although the same
    // service has just understood a question.
    for (const char* vide : {"", "  ?!… "}) {
        const auto rien = service.understand(QString::fromUtf8(vide));
        EXPECT_EQ(rien.type, Type::aucune);
        EXPECT_TRUE(rien.normalizedQuestion.isEmpty());
        EXPECT_FALSE(rien.expandedQuestion.has_value());
        EXPECT_TRUE(rien.procedures.isEmpty());
    }
}

TEST(AssistantZelvanComprehension, RankingScoresFollowTheWeights) {
    // The service is const: ranking, finding concepts and splitting into segments can be called
    // without touching the conversation context.
    const AssistantZelvanComprehensionService service;
    // The texts in this test are already lower case, without accents or punctuation, so the scores
    // depend on the weights alone and not on spelling correction.
    const QString question = QStringLiteral("comment ajouter un produit");
    const auto classement = service.rank(question, service.concepts(question));
    // Stops the test here when fewer than two entries come back, since the lines below read
    // positions 0 and 1.
    ASSERT_GE(classement.size(), 2);
    // The title phrase: 0.48 + 0.17 + 0.30 + 0.08 + 0.22, limited to 1.
    EXPECT_EQ(classement.at(0).procedure->id, QStringLiteral("produits.ajouter"));
    // The five weights add up to 1.25, so this value is the cap itself and can be compared
    // exactly.
    EXPECT_DOUBLE_EQ(classement.at(0).score, 1.0);
    EXPECT_EQ(classement.at(0).matchedTokens, QStringList{QStringLiteral("produit")});
    // "qr produit": 0.48 + 0.17 / 2 + 0.30.
    EXPECT_EQ(classement.at(1).procedure->id, QStringLiteral("produits.codes"));
    // 0.48 + 0.085 + 0.30 gives 0.865; the small tolerance absorbs the rounding of the
    // floating-point sum.
    EXPECT_NEAR(classement.at(1).score, 0.865, 1e-12);
    // Scores may be equal but must not rise along the list.
    for (qsizetype i = 1; i < classement.size(); ++i) {
        EXPECT_GE(classement.at(i - 1).score, classement.at(i).score);
    }

    // "produit et client": both adding procedures, 1 and 0.48 + 0.17 × 2/3 + 0.30 + 0.08.
    const QString deux = QStringLiteral("comment ajouter un produit et un client");
    const auto ambigu = service.rank(deux, service.concepts(deux));
    ASSERT_GE(ambigu.size(), 2);
    EXPECT_EQ(ambigu.at(1).procedure->id, QStringLiteral("clients.ajouter"));
    // About 0.973, only 0.027 behind the first score of 1. That is within the 0.08 under which two
    // procedures of different modules lead to a clarification, as the same question does in the
    // first test.
    EXPECT_NEAR(ambigu.at(1).score, 0.48 + 0.17 * 2.0 / 3.0 + 0.30 + 0.08, 1e-12);

    // Concepts: business words, then those the wording implies.
    EXPECT_EQ(service.concepts(QStringLiteral("le client doit de l argent")),
              (QStringList{"client", "creance", "paiement"}));
    EXPECT_EQ(service.concepts(QStringLiteral("corriger les ecarts du stock")),
              (QStringList{"stock", "inventaire"}));
    // The linking word "puis" separates the two parts and belongs to neither.
    EXPECT_EQ(service.segments(QStringLiteral("comment faire une vente puis imprimer le ticket")),
              (QStringList{"comment faire une vente", "imprimer le ticket"}));
    // A leading "puis je" is a way of asking permission, not a link, and here the whole question
    // stays in one piece even though a second "puis" follows.
    EXPECT_EQ(service.segments(QStringLiteral("puis je faire une vente puis imprimer le ticket")).size(), 1);
}

TEST(AssistantZelvanComprehension, AConversationKeepsItsContextThreeTurns) {
    // The follow-ups are judged by their expansion as much as by their procedure: "et le modifier"
    // gains "client" from the turn before, while "et un client" gains nothing from the product.
    // The last conversation has eleven words in its second turn, over the limit of eight, so it
    // receives no subject and has to ask.
    const std::vector<std::vector<TourComprehensionTest>> conversations = {
        // A follow-up reuses the subject of the question before.
        {{"comment ajouter un client", Type::procedure, {"clients.ajouter"}},
         {"et le modifier", Type::procedure, {"clients.modifier"}, nullptr, "et le modifier client"}},
        {{"comment ajouter un produit", Type::procedure, {"produits.ajouter"}},
         {"et le modifier", Type::procedure, {"produits.modifier"}}},
        // Three turns without a concept, and the subject is gone at the start of the third.
        {{"comment ajouter un client", Type::procedure, {"clients.ajouter"}},
         {"merci"},
         {"super"},
         {"ok"},
         {"et le modifier", Type::clarification, {}, questionModificationTest, "et le modifier"}},
        // Asked to forget.
        {{"comment ajouter un client", Type::procedure, {"clients.ajouter"}},
         {nullptr},
         {"et le modifier", Type::clarification, {}, questionModificationTest}},
        // A domain unrelated to the last one drops the context.
        {{"comment ajouter un produit", Type::procedure, {"produits.ajouter"}},
         {"et un client", Type::procedure, {"clients.ajouter"}, nullptr, "et un client"}},
        // A related one keeps it, but a question that is no follow-up stands on its own words.
        {{"comment créer une commande fournisseur", Type::procedure, {"fournisseurs.commande"}},
         {"comment faire un achat", Type::procedure, {"achats.creer"}, nullptr, "comment faire un achat"}},
        // More than eight words is a question of its own.
        {{"comment ajouter un client", Type::procedure, {"clients.ajouter"}},
         {"et le modifier avec le nom et le numero de telephone",
          Type::clarification,
          {},
          questionModificationTest,
          "et le modifier avec le nom et le numero de telephone"}},
    };
    for (const auto& conversation : conversations) {
        SCOPED_TRACE(conversation.front().question);
        // Built inside the loop, so the turns of one conversation share their context and the next
        // conversation starts without it.
        AssistantZelvanComprehensionService service;
        for (const TourComprehensionTest& tour : conversation) {
            verifierTourComprehension(service, tour);
        }
    }
}

TEST(AssistantZelvanComprehension, AShortAnswerToAClarificationPicksItsOption) {
    // An answer may be the option's words, its rank, or something that leads to a procedure by
    // another way, as the reply to "comment encaisser" does. After a reply that fits no option the
    // question stays open, so "le premier" still picks ventes.creer one turn later. The last
    // expected text is written out because it says "étiquettes produits" where the shared constant
    // has the singular.
    const std::vector<std::vector<TourComprehensionTest>> conversations = {
        {{"comment payer", Type::clarification, {}, questionPaiementTest},
         {"une créance client",
          Type::procedure,
          {"clients.creance"},
          nullptr,
          "une creance client paiement client creance"}},
        {{"comment payer", Type::clarification, {}, questionPaiementTest},
         {"la deuxième", Type::procedure, {"clients.creance"}}},
        {{"comment payer", Type::clarification, {}, questionPaiementTest},
         {"la troisième", Type::procedure, {"fournisseurs.dette"}}},
        {{"comment imprimer", Type::clarification, {}, questionImpressionTest},
         {"le deuxième", Type::procedure, {"etiquettes.imprimer"}}},
        {{"comment encaisser",
          Type::clarification,
          {},
          "S’agit-il d’encaisser une vente, une créance client ou un reçu de caisse ?"},
         {"orange money", Type::procedure, {"ventes.paiement_electronique"}}},
        // An answer that names no option gets the question again ("ventes" is plural as typed).
        {{"comment payer", Type::clarification, {}, questionPaiementTest},
         {"Combien de ventes aujourd hui ?", Type::clarification, {}, questionPaiementTest},
         {"le premier", Type::procedure, {"ventes.creer"}}},
        {{"comment imprimer", Type::clarification, {}, questionImpressionTest},
         {"les factures",
          Type::clarification,
          {},
          "Que souhaitez-vous imprimer : un ticket de vente, des étiquettes produits ou un document client "
          "?"}},
    };
    for (const auto& conversation : conversations) {
        // Several conversations open with the same question, so the second turn is needed to tell
        // them apart in a failure. Each conversation must therefore have at least two turns, and
        // the first two must have a question.
        SCOPED_TRACE(std::string(conversation.front().question) + " / " + conversation.at(1).question);
        AssistantZelvanComprehensionService service;
        for (const TourComprehensionTest& tour : conversation) {
            verifierTourComprehension(service, tour);
        }
    }
}

TEST(AssistantZelvanComprehension, APastedPageIsCutBeforeItIsRead) {
    AssistantZelvanComprehensionService service;
    // The real question comes after 20000 letters, far beyond the limit, so only the run of z is
    // read and nothing is understood.
    const QString page = QString(20000, QLatin1Char('z')) + QStringLiteral(" comment ajouter un produit");
    const auto c = service.understand(page);
    EXPECT_EQ(c.type, Type::aucune);
    EXPECT_EQ(c.normalizedQuestion.size(), 500);
    // The question now comes first: its 27 characters, blank included, fit within the 500 kept,
    // and the 473 letters after them do not prevent it from being recognised.
    const auto debut =
        service.understand(QStringLiteral("comment ajouter un produit ") + QString(20000, QLatin1Char('z')));
    EXPECT_EQ(debut.type, Type::procedure);
    EXPECT_LE(debut.normalizedQuestion.size(), 500);
}
