/*
 * Checks the French and English interface texts: plural forms, inserted arguments, language
 * selection, labels for customer documents and the steps of the assistant's procedures. Most tests
 * fetch both sets directly and compare them with tables of expected texts; one changes the shared
 * language notifier and checks that the current set follows. The last tests work on the keys
 * themselves, so a text added to one language only, or a procedure step without its text, makes
 * them fail. Expected texts are compared exactly, including accents and typographic apostrophes.
 */
#include "core/l10n/app_localizations.h"
#include "core/langue_active.h"
#include "core/zelvan_exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Compares the content of the C string, not its address. Whatever is not "en" gives the French
// set, so a mistyped language in a table would silently be tested as French.
AppLocalizations set(const char* langue) {
    return QByteArray(langue) == "en" ? AppLocalizations::en() : AppLocalizations::fr();
}

// For tests that change the active language, which is shared by the whole process. Tests that do
// so should use this fixture rather than a plain TEST.
class LanguageSetting : public ::testing::Test {
protected:
    // Puts French back even when an assertion has ended the test early, so the next tests do not
    // inherit English.
    void TearDown() override { LangueActive::notifier().setValue(QStringLiteral("fr")); }
};

} // namespace

// The two texts differ in whether they have a form of their own for zero. Without one, zero
// follows the language's rule: French uses the singular, "0 élément en attente", and English the
// plural, "0 pending items". With one, zero gets its own wording, "Aucun utilisateur" or "No
// users".
TEST(AppLocalizations, PluralFormsFollowEachLanguagesRule) {
    struct Case {
        const char* langue;
        int count;
        QString utilisateurs; // has a zero form
        QString enAttente;    // has none
    };
    const Case cases[] = {
        {"fr", 0, "Aucun utilisateur", "0 élément en attente"},
        {"fr", 1, "1 utilisateur", "1 élément en attente"},
        {"fr", 2, "2 utilisateurs", "2 éléments en attente"},
        {"fr", 125, "125 utilisateurs", "125 éléments en attente"},
        {"en", 0, "No users", "0 pending items"},
        {"en", 1, "1 user", "1 pending item"},
        {"en", 2, "2 users", "2 pending items"},
        {"en", 125, "125 users", "125 pending items"},
    };
    for (const Case& c : cases) {
        const AppLocalizations l10n = set(c.langue);
        EXPECT_EQ(l10n.utilisateursCount(c.count), c.utilisateurs) << c.langue << " " << c.count;
        EXPECT_EQ(l10n.pendingItemsCount(c.count), c.enAttente) << c.langue << " " << c.count;
    }
}

// The second argument tells whether the text has a zero form. For 0 it gives "zero" when true;
// when false, French answers "one" and English "other". For 1 the flag changes nothing.
TEST(AppLocalizations, PluralRuleNamesTheForm) {
    EXPECT_EQ(AppLocalizations::fr().pluralForm(0, false), QStringLiteral("one"));
    EXPECT_EQ(AppLocalizations::en().pluralForm(0, false), QStringLiteral("other"));
    EXPECT_EQ(AppLocalizations::fr().pluralForm(0, true), QStringLiteral("zero"));
    EXPECT_EQ(AppLocalizations::en().pluralForm(1, true), QStringLiteral("one"));
    // A negative count is neither zero nor singular: -1 gives "other" in French, so the French
    // singular covers 0 and 1 and not everything below 2.
    EXPECT_EQ(AppLocalizations::fr().pluralForm(-1, true), QStringLiteral("other"));
}

TEST(AppLocalizations, TrendMessagesInsertTheArgumentAsGiven) {
    struct Case {
        // A pointer to the member function that builds the message, so one loop can call each of
        // the six on both language sets.
        QString (AppLocalizations::*message)(const QString&) const;
        QString francais;
        QString anglais;
    };
    const Case cases[] = {
        {&AppLocalizations::revenueIncreases, "Le chiffre d’affaires progresse de 12.5 %.",
         "Revenue increases by 12.5%."},
        {&AppLocalizations::revenueDecreases, "Le chiffre d’affaires recule de 12.5 %.",
         "Revenue decreases by 12.5%."},
        {&AppLocalizations::netProfitIncreases, "Le bénéfice net augmente de 12.5 %.",
         "Net profit increases by 12.5%."},
        {&AppLocalizations::netProfitDecreases, "Le bénéfice net diminue de 12.5 %.",
         "Net profit decreases by 12.5%."},
        {&AppLocalizations::expensesIncrease, "Les dépenses augmentent de 12.5 %.",
         "Expenses increase by 12.5%."},
        {&AppLocalizations::expensesDecrease, "Les dépenses diminuent de 12.5 %.",
         "Expenses decrease by 12.5%."},
    };
    for (const Case& c : cases) {
        // The parentheses around the member selection are needed because a call binds more tightly
        // than the .* operator. The argument is text already, so "12.5" keeps its point in French
        // too: the message does no number formatting.
        EXPECT_EQ((AppLocalizations::fr().*c.message)(QStringLiteral("12.5")), c.francais);
        EXPECT_EQ((AppLocalizations::en().*c.message)(QStringLiteral("12.5")), c.anglais);
    }
    // A value that looks like a placeholder is still inserted as it is, not expanded.
    EXPECT_EQ(AppLocalizations::en().revenueIncreases(QStringLiteral("{p}")),
              QStringLiteral("Revenue increases by {p}%."));
    // A grouped number with a decimal comma also passes through untouched; formatting it for the
    // language is up to the caller.
    EXPECT_EQ(AppLocalizations::fr().revenueIncreases(QStringLiteral("1 234,5")),
              QStringLiteral("Le chiffre d’affaires progresse de 1 234,5 %."));
}

TEST_F(LanguageSetting, CurrentSetFollowsTheLanguageNotifier) {
    auto& langue = LangueActive::notifier();
    // Sets French explicitly instead of relying on the state left by earlier tests.
    langue.setValue(QStringLiteral("fr"));
    EXPECT_TRUE(AppLocalizations::current().isFrench());
    EXPECT_EQ(documentL10n().back(), QStringLiteral("Retour"));

    // documentL10n() is called again after each change, so these checks cover what a new call
    // returns, not a set obtained before the change.
    langue.setValue(QStringLiteral("en"));
    EXPECT_FALSE(AppLocalizations::current().isFrench());
    EXPECT_EQ(AppLocalizations::current().localeName(), QStringLiteral("en"));
    EXPECT_EQ(documentL10n().back(), QStringLiteral("Back"));
    EXPECT_EQ(documentL10n().assistantProcedureVentesCreerStep1(),
              QStringLiteral("Open Sales then select New Sale."));

    // Switching back must work as well, which shows that the English texts do not stay in place
    // after their first use.
    langue.setValue(QStringLiteral("fr"));
    EXPECT_EQ(documentL10n().assistantProcedureVentesCreerStep1(),
              QStringLiteral("Ouvrez Ventes puis sélectionnez Nouvelle vente."));
}

// Two ways to choose a set that differ on unknown languages: of falls back to French, while lookup
// and lookupAppLocalizations throw ArgumentError.
TEST(AppLocalizations, LanguageCodesAndLocales) {
    EXPECT_TRUE(AppLocalizations::of(QStringLiteral("en")).localeName() == QStringLiteral("en"));
    EXPECT_TRUE(AppLocalizations::of(QStringLiteral("fr")).isFrench());
    // An empty code is treated like an unsupported one such as "de": French, with no exception.
    EXPECT_TRUE(AppLocalizations::of(QString()).isFrench()) << "French when nothing else is known";
    EXPECT_TRUE(AppLocalizations::of(QStringLiteral("de")).isFrench());

    // The region is ignored and both separators are accepted, so "en_US" and "en-GB" give the same
    // set, whose localeName is plain "en".
    EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("en_US")).localeName(), QStringLiteral("en"));
    EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("en-GB")).localeName(), QStringLiteral("en"));
    EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("fr_CA")).localeName(), QStringLiteral("fr"));
    EXPECT_EQ(AppLocalizations::lookup(QLocale(QLocale::French, QLocale::Belgium)).localeName(),
              QStringLiteral("fr"));
    // A well-formed locale in an unsupported language is an error here and does not fall back to
    // French as it does with of.
    EXPECT_THROW(AppLocalizations::lookup(QStringLiteral("de_DE")), ArgumentError);
    EXPECT_THROW(lookupAppLocalizations(QLocale(QLocale::Spanish)), ArgumentError);
    EXPECT_TRUE(lookupAppLocalizations(QLocale(QLocale::French, QLocale::Canada)).isFrench());
    // Support depends on the language alone: en_NG is accepted although the list of supported
    // locales holds only "en" and "fr".
    EXPECT_TRUE(AppLocalizations::isSupported(QLocale(QStringLiteral("en_NG"))));
    EXPECT_FALSE(AppLocalizations::isSupported(QLocale(QStringLiteral("es"))));
    // Lists compare element by element, so the order, English first, is checked too.
    EXPECT_EQ(AppLocalizations::supportedLocales(),
              (QStringList{QStringLiteral("en"), QStringLiteral("fr")}));
}

TEST(AppLocalizations, EveryCustomerDocumentTypeIsLabelled) {
    // Both lists are matched to the document types by position, so an entry must keep the same
    // place here, in the English list and in kTypesDocumentClient.
    const QStringList francais = {"Facture client",
                                  "Facture pro forma",
                                  "Reçu de paiement",
                                  "Reçu d’acompte",
                                  "Reçu de règlement de créance",
                                  "Relevé de compte",
                                  "Bon de livraison",
                                  "Bon de commande client"};
    const QStringList anglais = {
        "Customer invoice",           "Pro forma invoice", "Payment receipt", "Deposit receipt",
        "Receivable payment receipt", "Account statement", "Delivery note",   "Customer order"};
    // Ends the test when the number of types changes, because the loop below uses the same index
    // in the two lists of eight labels.
    ASSERT_EQ(kTypesDocumentClient.size(), 8u);
    EXPECT_EQ(kTypesDocumentClient.front(), TypeDocumentClient::facture);
    EXPECT_EQ(kTypesDocumentClient.back(), TypeDocumentClient::bonCommande);
    for (std::size_t i = 0; i < kTypesDocumentClient.size(); ++i) {
        // The numeric value of each type must equal its position in the array, so inserting or
        // moving an enumerator without updating the array fails here.
        EXPECT_EQ(static_cast<std::size_t>(kTypesDocumentClient[i]), i) << "declared in the fixed order";
        EXPECT_EQ(localizedCustomerDocumentType(kTypesDocumentClient[i], AppLocalizations::fr()),
                  francais[int(i)]);
        EXPECT_EQ(localizedCustomerDocumentType(kTypesDocumentClient[i], AppLocalizations::en()),
                  anglais[int(i)]);
    }
}

// A known status code is translated; another one comes back unchanged in both languages, with no
// error. The match takes case and blanks into account: "VALIDE" gives "Validated", but " VALIDE"
// with a leading blank stays as it is, and an empty code stays empty.
TEST(AppLocalizations, EveryCustomerDocumentStatusIsLabelledAndOthersShownUnchanged) {
    struct Case {
        QString code;
        QString francais;
        QString anglais;
    };
    const Case cases[] = {
        {"BROUILLON", "Brouillon", "Draft"},
        {"VALIDE", "Validé", "Validated"},
        {"ENVOYE", "Envoyé", "Sent"},
        {"ACCEPTE", "Accepté", "Accepted"},
        {"REFUSE", "Refusé", "Refused"},
        {"EXPIRE", "Expiré", "Expired"},
        {"CONVERTI", "Converti", "Converted"},
        {"PREPARE", "Préparé", "Prepared"},
        {"PARTIELLEMENT_LIVRE", "Partiellement livré", "Partially delivered"},
        {"LIVRE", "Livré", "Delivered"},
        {"ANNULE", "Annulé", "Cancelled"},
        // Compared exactly: anything else is shown as stored.
        {"ARCHIVE", "ARCHIVE", "ARCHIVE"},
        {"brouillon", "brouillon", "brouillon"},
        {" VALIDE", " VALIDE", " VALIDE"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The code is added to the failure message because the loop runs over many cases and the
        // two texts alone may not tell which one failed.
        EXPECT_EQ(localizedCustomerDocumentStatus(c.code, AppLocalizations::fr()), c.francais)
            << c.code.toStdString();
        EXPECT_EQ(localizedCustomerDocumentStatus(c.code, AppLocalizations::en()), c.anglais)
            << c.code.toStdString();
    }
}

// Full wording of three procedures, looked up by key. The next test covers the presence of the
// steps of all the listed procedures, without comparing their wording.
TEST(AppLocalizations, ProcedureStepsOfTheModelProcedures) {
    struct Case {
        QString key;
        QString francais;
        QString anglais;
    };
    const Case cases[] = {
        {"assistantProcedureVentesCreerStep1", "Ouvrez Ventes puis sélectionnez Nouvelle vente.",
         "Open Sales then select New Sale."},
        {"assistantProcedureVentesCreerStep2", "Ajoutez les produits au panier, par recherche ou scan.",
         "Add the products to the cart, by search or scan."},
        {"assistantProcedureVentesCreerStep3", "Sélectionnez le client et les lots lorsqu’ils sont requis.",
         "Select the customer and batches when required."},
        {"assistantProcedureVentesCreerStep4", "Choisissez le mode de paiement.",
         "Choose the payment method."},
        {"assistantProcedureVentesCreerStep5", "Vérifiez le total puis confirmez la vente.",
         "Check the total then confirm the sale."},
        {"assistantProcedureCaisseRecusStep1", "Ouvrez Reçus de caisse.", "Open Cash Receipts."},
        {"assistantProcedureCaisseRecusStep2", "Sélectionnez Nouveau reçu.", "Select New receipt."},
        {"assistantProcedureCaisseRecusStep3", "Choisissez Entrée ou Sortie et renseignez les informations.",
         "Choose Input or Output and fill in the information."},
        {"assistantProcedureCaisseRecusStep4",
         "Enregistrez le brouillon puis utilisez l’action de validation autorisée.",
         "Save the draft then use the validate action allowed."},
        {"assistantProcedureSyncInitialiserStep1", "Ouvrez Paramètres puis Synchronisation en mode Hybride.",
         "Open Settings then Synchronization in Hybrid mode."},
        {"assistantProcedureSyncInitialiserStep2",
         "Utilisez Initialiser le serveur uniquement pour un serveur vide.",
         "Use Initialize Server only for an empty server."},
        {"assistantProcedureSyncInitialiserStep3",
         "Lisez l’avertissement sur le snapshot Produits et Clients.",
         "Read the warning on the Products and Customers snapshot."},
        {"assistantProcedureSyncInitialiserStep4",
         "Confirmez ; l’application refuse l’opération si le serveur contient déjà des données.",
         "Confirm; the application refuses the operation if the server already contains data."},
    };
    for (const Case& c : cases) {
        // text takes the key as a string, so a key that does not exist would show up here as the
        // key itself in place of the sentence.
        EXPECT_EQ(AppLocalizations::fr().text(c.key), c.francais) << c.key.toStdString();
        EXPECT_EQ(AppLocalizations::en().text(c.key), c.anglais) << c.key.toStdString();
    }
    // One step is also read through its named method, which must reach the same kind of text as a
    // lookup by key.
    EXPECT_EQ(AppLocalizations::fr().assistantProcedureAchatsReceptionRapideStep3(),
              QStringLiteral("Scannez ou sélectionnez les produits."));
}

TEST(AppLocalizations, ProcedureStepsCoverEveryProcedure) {
    // Procedure word and number of steps, as the assistant's catalogue reads them.
    const QList<QPair<QString, int>> procedures = {
        {"ProduitsAjouter", 4},
        {"ProduitsModifier", 4},
        {"ProduitsSupprimer", 4},
        {"ProduitsRechercher", 3},
        {"ProduitsCodes", 4},
        {"StockLots", 4},
        {"StockPeremptions", 3},
        {"StockMouvements", 3},
        {"StockPertes", 4},
        {"StockInventaire", 4},
        {"StockValorisation", 3},
        {"VentesCreer", 5},
        {"VentesTicket", 3},
        {"VentesHistorique", 3},
        {"CaisseGerer", 4},
        {"CaisseRecus", 4},
        {"VentesPaiementElectronique", 4},
        {"AchatsCreer", 5},
        {"AchatsReceptionRapide", 4},
        {"AchatsImprimerCodes", 4},
        {"ClientsAjouter", 4},
        {"ClientsModifier", 4},
        {"ClientsDocuments", 4},
        {"ClientsProforma", 4},
        {"ClientsCreance", 4},
        {"FournisseursAjouter", 4},
        {"FournisseursModifier", 4},
        {"FournisseursCommande", 4},
        {"FournisseursReception", 4},
        {"FournisseursBonAchat", 4},
        {"FournisseursDette", 4},
        {"FournisseursReleve", 4},
        {"AnalyseStatistiques", 4},
        {"AnalyseRapports", 4},
        {"AnalyseTableauFinancier", 4},
        {"UtilisateursAjouter", 4},
        {"UtilisateursPermissions", 4},
        {"EntrepriseEtablissement", 3},
        {"UtilisateursMotDePasse", 4},
        {"ParametresBoutique", 4},
        {"ParametresImprimante", 4},
        {"ParametresTicket", 4},
        {"ParametresPaiements", 4},
        {"ParametresCodes", 4},
        {"SauvegardeCreer", 4},
        {"SauvegardeRestaurer", 4},
        {"EtiquettesImprimer", 4},
        {"SyncConfigurer", 4},
        {"SyncServeur", 4},
        {"SyncAppareil", 4},
        {"SyncLancer", 4},
        {"SyncOutbox", 4},
        {"SyncConflits", 4},
        {"SyncHorsLigne", 4},
        {"SyncInitialiser", 4},
    };
    // Builds the keys from the table: the word VentesCreer with 5 steps gives
    // assistantProcedureVentesCreerStep1 to assistantProcedureVentesCreerStep5. Steps are numbered
    // from 1 without gaps.
    QStringList expected;
    for (const auto& [word, steps] : procedures) {
        for (int n = 1; n <= steps; ++n) {
            expected << QStringLiteral("assistantProcedure%1Step%2").arg(word).arg(n);
        }
    }
    // 215 is the sum of the step counts in the table. When a procedure or a step is added, both
    // this total and the table have to change.
    ASSERT_EQ(expected.size(), 215);
    // Recognises step keys by their shape and not by the table, so a step the table does not list
    // is picked up as well.
    static const QRegularExpression stepKey(QStringLiteral("^assistantProcedure.+Step\\d+$"));
    const QStringList actual = AppLocalizations::fr().keys().filter(stepKey);
    // Comparing sets finds differences both ways, a listed step without a text and a text for an
    // unlisted step, while the order of the keys does not matter.
    EXPECT_EQ(QSet<QString>(actual.begin(), actual.end()), QSet<QString>(expected.begin(), expected.end()));
    for (const QString& key : expected) {
        // Needed for English because the key comparison above used the French set only.
        EXPECT_TRUE(AppLocalizations::en().contains(key)) << key.toStdString();
        EXPECT_TRUE(AppLocalizations::fr().text(key).endsWith(QLatin1Char('.'))) << key.toStdString();
    }
}

TEST(AppLocalizations, BothLanguageFilesHoldTheSameTexts) {
    const AppLocalizations fr = AppLocalizations::fr();
    const AppLocalizations en = AppLocalizations::en();
    const QStringList frKeys = fr.keys();
    const QStringList enKeys = en.keys();
    // Checked apart from the sets because a set drops repeated keys: a key present twice in one
    // language would go unnoticed in the comparison that follows.
    EXPECT_EQ(frKeys.size(), enKeys.size());
    EXPECT_EQ(QSet<QString>(frKeys.begin(), frKeys.end()), QSet<QString>(enKeys.begin(), enKeys.end()));
    for (const QString& key : frKeys) {
        SCOPED_TRACE(key.toStdString());
        // A key has to be plural in both languages or in neither, and take the same placeholders,
        // so that a caller can use it without knowing which language is active.
        EXPECT_EQ(fr.isPlural(key), en.isPlural(key));
        EXPECT_EQ(fr.placeholders(key), en.placeholders(key));
        // Trimmed first, so a text made only of blanks counts as missing.
        EXPECT_FALSE(fr.text(key).trimmed().isEmpty());
        EXPECT_FALSE(en.text(key).trimmed().isEmpty());
        // French texts use the typographic apostrophe.
        EXPECT_FALSE(fr.text(key).contains(QLatin1Char('\''))) << fr.text(key).toStdString();
        // plural is tried for plural keys only. The counts 0, 1 and 2 are enough to reach the
        // zero, one and other forms: 2 gives "other" in both languages, and 0 gives "zero" where
        // the text has that form.
        if (fr.isPlural(key)) {
            for (int count : {0, 1, 2}) {
                EXPECT_FALSE(fr.plural(key, count).isEmpty());
                EXPECT_FALSE(en.plural(key, count).isEmpty());
            }
        }
    }
}

// A missing text is shown as its key and raises no error. The same holds for plural, where the
// count, 3 here, leaves no trace in the result. Use contains to tell a missing key from a real
// text.
TEST(AppLocalizations, UnknownKeysShowThemselves) {
    EXPECT_FALSE(AppLocalizations::fr().contains(QStringLiteral("noSuchText")));
    EXPECT_EQ(AppLocalizations::fr().text(QStringLiteral("noSuchText")), QStringLiteral("noSuchText"));
    EXPECT_EQ(AppLocalizations::en().plural(QStringLiteral("noSuchText"), 3), QStringLiteral("noSuchText"));
}
